/*
 * Answers what a program can ask about its board, with text_file as the lookup by path over the
 * other functions. The environment is read again at each call, so a changed variable counts from
 * the next one; only the constant texts and the warned flags persist.
 */
#include "played_board.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpuinfo.h"
#include "outputs/shown_text.h"

namespace played_board {

BoardKind board_kind() {
    const char* text = std::getenv("EPD_VIRTUAL_BOARD");
    // An unset variable becomes an empty name, since a string_view must not be built from null.
    const std::string_view name = text ? text : "";
    if (name == "pi5") return BoardKind::Pi5;
    if (name == "pi5-no-chip4") return BoardKind::Pi5NoChip4;
    return BoardKind::Pi4;
}

void warn_unknown_board() {
    static bool warned = false;
    const char* text = std::getenv("EPD_VIRTUAL_BOARD");
    if (warned || !text || !*text) return;
    warned = true;
    const std::string_view name = text;
    if (name != "pi4" && name != "pi5" && name != "pi5-no-chip4")
        std::fprintf(stderr, "virtual board: unknown EPD_VIRTUAL_BOARD '%s'; playing pi4\n",
                     vboard::shown(text).c_str());
}

bool chip_exists(int number) { return number == 0 || (number == 4 && board_kind() == BoardKind::Pi5); }

std::string_view cpuinfo() {
    return board_kind() == BoardKind::Pi4 ? pi4_cpuinfo() : pi5_cpuinfo();
}

std::string_view device_tree_model() {
    // The NUL is appended to a std::string so that the view's size counts it.
    static const std::string pi4 = std::string(pi4_model()) + '\0';
    static const std::string pi5 = std::string(pi5_model()) + '\0';
    return board_kind() == BoardKind::Pi4 ? pi4 : pi5;
}

std::size_t spi_buffer_size() {
    constexpr std::size_t kDefault = 4096;
    const char* text = std::getenv("EPD_VIRTUAL_SPI_BUFSIZ");
    if (!text || !*text) return kDefault;
    const std::string_view value = text;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
    // The whole value must be digits: "4096x" stops before the end, "+4096" does not parse, and
    // "0" and "65537" miss the range.
    if (error == std::errc() && end == value.data() + value.size() && size >= 1 && size <= 65536) return size;
    static bool warned = false;
    if (!warned) {
        warned = true;
        std::fprintf(stderr, "virtual board: EPD_VIRTUAL_SPI_BUFSIZ '%s' ignored (1 to 65536); 4096 taken\n",
                     vboard::shown(text).c_str());
    }
    return kDefault;
}

std::string_view text_file(std::string_view path) {
    if (path == "/sys/module/spidev/parameters/bufsiz") {
        // The view returned points into this buffer, which the same thread's next request for
        // bufsiz rewrites; other threads have their own.
        thread_local std::string bufsiz;
        bufsiz = std::to_string(spi_buffer_size()) + '\n';
        return bufsiz;
    }
    if (path == "/proc/cpuinfo") return cpuinfo();
    if (path == "/proc/device-tree/model" || path == "/sys/firmware/devicetree/base/model") return device_tree_model();
    return {};
}

}  // namespace played_board
