# Cross-compiling for arm64 Linux on another machine, with Debian's
# g++-aarch64-linux-gnu: the compiler's own C library and C++ runtime, and
# the other libraries (libvterm, GoogleTest) from MCEVAL_SYSROOT, the root
# that tools/target-sysroot unpacks from Debian's arm64 packages. What is
# built runs under qemu-user with that root as its /.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT MCEVAL_SYSROOT)
  message(FATAL_ERROR "MCEVAL_SYSROOT must name the arm64 root (make package-arm64 makes it)")
endif()
set(CMAKE_FIND_ROOT_PATH ${MCEVAL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A library preloaded for the program (the tests' stand-in for system
# calls) is the host's: it takes effect in the emulator, which makes the
# program's system calls, and is kept from the program's own loader, which
# cannot load it.
find_program(MCEVAL_QEMU qemu-aarch64)
if(MCEVAL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MCEVAL_QEMU} -L ${MCEVAL_SYSROOT} -U LD_PRELOAD)
endif()

# The checks CMake compiles while configuring read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MCEVAL_SYSROOT)
