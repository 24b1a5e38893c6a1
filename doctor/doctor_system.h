// The system calls the doctor makes on the kernel's devices and files, in one
// place: on a Pi (or any Linux machine) they are the C library's; on the
// virtual board they reach the board's emulated kernel in-process
// (system_virtual.cpp), the same devices that the preload library shows a
// program built on the real lgpio.
#pragma once

#include <optional>
#include <string>

namespace epd_doctor::sys {

// open(2): a descriptor, or -1 with errno set.
int open(const char* path, int flags);
int close(int fd);
// ioctl(2) with a pointer argument: the result, or -1 with errno set.
int ioctl(int fd, unsigned long request, void* arg);

// The whole of a small text file (a /proc file, the device tree's model), or
// nothing when it cannot be read.
std::optional<std::string> read_text(const char* path);

// Whether BUSY's time during a refresh is the panel's to judge: always on a
// Pi; on the virtual board only with EPD_VIRTUAL_TIMING=panel, since its
// default (counted reads) lowers BUSY after a few reads whatever the refresh.
bool refresh_is_timed();

}  // namespace epd_doctor::sys
