// The doctor's system calls on a Linux machine: the C library's.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "doctor_system.h"

namespace epd_doctor::sys {

int open(const char* path, int flags) { return ::open(path, flags); }

int close(int fd) { return ::close(fd); }

int ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

bool refresh_is_timed() { return true; }

}  // namespace epd_doctor::sys
