# Cross build for 32-bit ARM (ARMv7 hard-float, Raspberry Pi OS's 32-bit
# edition: 32-bit long and pointers, unsigned char), with Debian's cross
# compiler and the armhf libraries of multiarch; tests run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# The guest's libc from the sysroot, like its ld.so: with the host's multiarch
# libc of another build, pthread_create hangs (aarch64) or crashes (armhf).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)
