// The board played (EPD_VIRTUAL_BOARD) set for as long as this lives: the
// lgpio link's Raspberry Pi 5 test then reads that board's /proc/cpuinfo (the
// stand-in's programs' popen sees the board's, not this machine's), and the
// stand-in opens that board's chips.
#pragma once

#include <cstdlib>
#include <string>

class PlayedBoard {
  public:
    explicit PlayedBoard(const char* board) {
        const char* old = std::getenv("EPD_VIRTUAL_BOARD");
        had_old_ = old != nullptr;
        old_ = old ? old : "";
        setenv("EPD_VIRTUAL_BOARD", board, 1);
    }
    ~PlayedBoard() {
        if (had_old_) setenv("EPD_VIRTUAL_BOARD", old_.c_str(), 1);
        else unsetenv("EPD_VIRTUAL_BOARD");
    }
    PlayedBoard(const PlayedBoard&) = delete;
    PlayedBoard& operator=(const PlayedBoard&) = delete;

  private:
    bool had_old_ = false;
    std::string old_;
};

inline const char* const kPi5Board = "pi5";
inline const char* const kPi4Board = "pi4";
