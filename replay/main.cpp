// epaper_replay: a logic-analyser capture of the panel's lines put through
// the virtual board's panel model (see replay.h and docs/epaper_replay.md).
#include <string>
#include <vector>

#include "replay.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return epd_replay::replay_main(args);
}
