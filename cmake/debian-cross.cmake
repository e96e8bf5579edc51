# Shared part of the cross toolchain files: Debian's cross compilers for BENCH_CROSS_TRIPLET,
# the target's libraries from multiarch (/usr/lib/<triplet>), the SDL development files that
# `scripts/setup.sh cross` unpacks into build-sysroot/<triplet>/, and qemu-user to run the
# target's programs (tests, and the companion command the tests call).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${BENCH_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BENCH_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BENCH_CROSS_TRIPLET})

# The target's libraries and CMake package files only; programs are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads only the target's files.
set(BENCH_CROSS_SDL_DIR ${CMAKE_CURRENT_LIST_DIR}/../build-sysroot/${BENCH_CROSS_TRIPLET}/usr)
get_filename_component(BENCH_CROSS_SDL_DIR ${BENCH_CROSS_SDL_DIR} ABSOLUTE)
if(NOT EXISTS ${BENCH_CROSS_SDL_DIR}/lib/${BENCH_CROSS_TRIPLET}/pkgconfig/sdl.pc)
  message(FATAL_ERROR "no SDL development files for ${BENCH_CROSS_TRIPLET} in ${BENCH_CROSS_SDL_DIR}: "
                      "run scripts/setup.sh cross")
endif()
set(ENV{PKG_CONFIG_LIBDIR}
    "${BENCH_CROSS_SDL_DIR}/lib/${BENCH_CROSS_TRIPLET}/pkgconfig:/usr/lib/${BENCH_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Target programs run under qemu-user, with the target's shared libraries from the host's
# multiarch directories (the target's dynamic loader lives in /lib).
set(CMAKE_CROSSCOMPILING_EMULATOR ${BENCH_CROSS_QEMU} -L /)

# The data file converters need host-only libraries; the benchmarks need the target's Google
# Benchmark. Neither goes onto a device.
set(BENCH_CONVERTERS OFF CACHE BOOL "Build the data file converters")
set(BENCH_BENCHMARKS OFF CACHE BOOL "Build the Google Benchmark targets")
