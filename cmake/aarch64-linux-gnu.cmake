# Cross build for 64-bit ARM (Raspberry Pi OS's architecture, where char is
# unsigned), with Debian's cross compiler and the arm64 libraries of multiarch;
# tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The guest's libc from the sysroot, like its ld.so: with the host's multiarch
# libc of another build, pthread_create hangs (aarch64) or crashes (armhf).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
