#include "lgpio_chip_number.h"

#include <sys/wait.h>

#include <cstdio>

int Lgpio_chip_number(void) {
    // Any output at all means some line of /proc/cpuinfo names a "Pi 5".
    FILE* pipe = popen("cat /proc/cpuinfo | grep 'Pi 5'", "r");
    if (pipe == nullptr) {
        return -1;
    }
    char head[4];
    const bool pi5 = std::fgets(head, sizeof head, pipe) != nullptr;
    const int status = pclose(pipe);
    // A pipeline ended by a signal (Ctrl-C reaches the whole process group)
    // before it printed anything has not answered: no chip is chosen on its
    // silence, and a stop that the signal asked for follows at main's next
    // safe point.
    if (!pi5 && status != -1 && WIFSIGNALED(status)) {
        return -1;
    }
    return pi5 ? 4 : 0;
}
