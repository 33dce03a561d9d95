# 32-bit ARM with hard float (Debian's armhf: ARMv7-A, VFPv3-D16, Thumb-2) with Debian's cross
# compiler (g++-arm-linux-gnueabihf); the tests run under qemu-arm-static (qemu-user-static).
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(tavrix_target_triple arm-linux-gnueabihf)
set(tavrix_qemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
