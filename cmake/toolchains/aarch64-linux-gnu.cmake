# 64-bit ARM (aarch64) with Debian's cross compiler (g++-aarch64-linux-gnu); the tests run under
# qemu-aarch64-static (qemu-user-static).
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tavrix_target_triple aarch64-linux-gnu)
set(tavrix_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
