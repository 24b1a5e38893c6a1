// The kernel front door's devices for a program that links the virtual board
// in-process (library vboard_kernel): the same /dev/gpiochipN, /dev/spidevB.C,
// /proc/cpuinfo and /proc/device-tree/model as the preload library shows, on
// the board that the program's lgpio stand-in drives. Each call is the C
// library's for any other path or descriptor.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <ctime>

extern "C" {
int vkernel_open(const char* path, int flags, ...);
int vkernel_close(int fd);
int vkernel_ioctl(int fd, unsigned long request, ...);
FILE* vkernel_fopen(const char* path, const char* mode);
// Edge events of line requests, as poll, ppoll and read give them.
int vkernel_ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
int vkernel_poll(pollfd* fds, nfds_t count, int timeout_ms);
ssize_t vkernel_read(int fd, void* buffer, size_t size);
}
