// The C library's own functions, found past this library: what every path
// and descriptor that is not the board's goes on to, and what the board's own
// placeholders and sleeps use.
#pragma once

#include <dlfcn.h>
#include <poll.h>
#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <ctime>

namespace vkernel {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using SleepFn = int (*)(clockid_t, int, const timespec*, timespec*);
using FopenFn = FILE* (*)(const char*, const char*);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using ReadFn = ssize_t (*)(int, void*, size_t);

struct Real {
    OpenFn open = next<OpenFn>("open");
    OpenFn open64 = next<OpenFn>("open64");
    OpenatFn openat = next<OpenatFn>("openat");
    OpenatFn openat64 = next<OpenatFn>("openat64");
    CloseFn close = next<CloseFn>("close");
    IoctlFn ioctl = next<IoctlFn>("ioctl");
    SleepFn clock_nanosleep = next<SleepFn>("clock_nanosleep");
    FopenFn fopen = next<FopenFn>("fopen");
    FopenFn fopen64 = next<FopenFn>("fopen64");
    PpollFn ppoll = next<PpollFn>("ppoll");
    ReadFn read = next<ReadFn>("read");
};

inline const Real& real() {
    static const Real functions;
    return functions;
}

}  // namespace vkernel
