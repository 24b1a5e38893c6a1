// The doctor's system calls on the virtual board: the board's emulated kernel
// devices in-process (kernel_in_process.h), every other path the C library's.
#include "doctor_system.h"
#include "kernel_in_process.h"

namespace epd_doctor::sys {

int open(const char* path, int flags) { return vkernel_open(path, flags); }

int close(int fd) { return vkernel_close(fd); }

int ioctl(int fd, unsigned long request, void* arg) { return vkernel_ioctl(fd, request, arg); }

const char* refresh_time_note() {
    return "; on the virtual board BUSY lasts a refresh's modelled time (15 s) only with "
           "EPD_VIRTUAL_TIMING=panel, and a few reads without it";
}

}  // namespace epd_doctor::sys
