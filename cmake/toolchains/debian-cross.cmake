# What Debian's cross toolchains share, for the toolchain files beside this one: the compiler
# tavrix_target_triple-g++ (and -gcc, which GoogleTest's build asks for), the target's libraries under /usr/tavrix_target_triple, and the
# programs of the build run under the user-mode emulator tavrix_qemu, which finds the target's
# dynamic loader and libraries there too (-L).
set(CMAKE_CXX_COMPILER ${tavrix_target_triple}-g++)
set(CMAKE_C_COMPILER ${tavrix_target_triple}-gcc)
set(CMAKE_FIND_ROOT_PATH /usr/${tavrix_target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests start programs with execv, which needs the emulator's whole path.
find_program(TAVRIX_QEMU_${CMAKE_SYSTEM_PROCESSOR} ${tavrix_qemu})
if(TAVRIX_QEMU_${CMAKE_SYSTEM_PROCESSOR})
  # The loader must take the C library it came with from the cross tree: once Debian's own
  # packages of that processor are installed (the crypto library's, for the static link), the
  # host's loader cache names a C library of another build, and with a loader and a library of
  # two builds a forked child hangs or crashes.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${TAVRIX_QEMU_${CMAKE_SYSTEM_PROCESSOR}} -L /usr/${tavrix_target_triple}
    -E LD_LIBRARY_PATH=/usr/${tavrix_target_triple}/lib)
endif()
