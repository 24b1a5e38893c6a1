/*
 * Fills one shared template with the CPU fields, revision code and model string of a Pi 4 or a Pi
 * 5, giving the text a program reads from /proc/cpuinfo. Each text is built at its first request
 * and then kept until the process ends, so the views handed out stay valid.
 */
#include "cpuinfo.h"

#include <string>

namespace played_board {

namespace {

std::string cpuinfo(const char* features, const char* variant, const char* part, const char* revision,
                    const char* board_revision, const char* model) {
    std::string text;
    for (int core = 0; core < 4; ++core) {
        text += "processor\t: " + std::to_string(core) + "\n";
        text += "BogoMIPS\t: 108.00\n";
        text += std::string("Features\t: ") + features + "\n";
        text += "CPU implementer\t: 0x41\nCPU architecture: 8\n";
        text += std::string("CPU variant\t: ") + variant + "\n";
        text += std::string("CPU part\t: ") + part + "\n";
        // The second newline leaves the blank line that ends each core's block, the last one
        // included.
        text += std::string("CPU revision\t: ") + revision + "\n\n";
    }
    text += std::string("Revision\t: ") + board_revision + "\n";
    text += "Serial\t\t: 10000000e5a1b2c3\n";
    text += std::string("Model\t\t: ") + model + "\n";
    return text;
}

}  // namespace

std::string_view pi4_cpuinfo() {
    static const std::string text =
        cpuinfo("fp asimd evtstrm crc32 cpuid", "0x0", "0xd08", "3", "c03114", pi4_model().data());
    return text;
}

std::string_view pi5_cpuinfo() {
    static const std::string text =
        cpuinfo("fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics fphp asimdhp cpuid asimdrdm lrcpc dcpop asimddp",
                "0x4", "0xd0b", "1", "d04170", pi5_model().data());
    return text;
}

// Must stay a view of a whole literal: the template takes data() as a C string and needs its
// closing NUL.
std::string_view pi4_model() { return "Raspberry Pi 4 Model B Rev 1.4"; }

std::string_view pi5_model() { return "Raspberry Pi 5 Model B Rev 1.0"; }

}  // namespace played_board
