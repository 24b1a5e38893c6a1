// The doctor's system calls on the virtual board: the board's emulated kernel
// devices in-process (kernel_in_process.h), every other path the C library's.
#include "doctor_system.h"
#include "kernel_in_process.h"

#include <cstdlib>
#include <string_view>

namespace epd_doctor::sys {

int open(const char* path, int flags) { return vkernel_open(path, flags); }

int close(int fd) { return vkernel_close(fd); }

int ioctl(int fd, unsigned long request, void* arg) { return vkernel_ioctl(fd, request, arg); }

bool refresh_is_timed() {
    // The board's own reading of the setting: "panel" holds BUSY in time.
    const char* timing = std::getenv("EPD_VIRTUAL_TIMING");
    return timing != nullptr && std::string_view(timing) == "panel";
}

}  // namespace epd_doctor::sys
