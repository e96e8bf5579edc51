# 32-bit ARM, hard-float (Debian armhf: ARMv7, VFPv3-D16, Thumb-2):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(BENCH_CROSS_TRIPLET arm-linux-gnueabihf)
set(BENCH_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
