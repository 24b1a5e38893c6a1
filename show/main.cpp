// epaper_show: puts a PNG or JPEG picture, or white, on the panel.
//
// The picture is decoded and mapped to the three inks before the link is set
// up, so a bad option or picture never reaches the panel (exit 2). The panel
// is then brought up, shown the glass through the driver's full-frame path
// and sent to sleep; a link that did not open or a panel that stopped
// answering gives exit 1. Progress goes to standard error, a few lines a run;
// a refused picture or option is one line there, naming it and the reason.
//
// SIGINT, SIGTERM and SIGHUP stop a panel run in order, as in the demos
// (epd_stop.h): the handler is installed just before the link is set up, and
// the driver's command boundaries are the safe points, so an awake panel is
// put to sleep, the link is closed and the exit status is 128 + the signal.
// Before that nothing is open, and a signal ends the program as usual.
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "2in13_epd.h"
#include "epd_link.h"
#include "epd_stop.h"
#include "kv_lgpio.h"
#include "panel_planes.h"
#include "picture_file.h"
#include "picture_to_inks.h"
#include "png_file.h"
#include "show_options.h"

#ifndef EPD_SHOW_VERSION
#error "the build defines EPD_SHOW_VERSION"
#endif

namespace {

using namespace epd_show;

constexpr int kExitShown = 0;
constexpr int kExitPanelFailed = 1;
constexpr int kExitBadInput = 2;

void say(const std::string& line) { std::fprintf(stderr, "epaper_show: %s\n", line.c_str()); }

// "4000 x 3000 JPEG at 1/8 (500 x 375), EXIF orientation 6 (375 x 500)"
std::string describe(const LoadedPicture& loaded) {
    const auto size = [](int w, int h) { return std::to_string(w) + " x " + std::to_string(h); };
    std::string text = size(loaded.stored_width, loaded.stored_height) + " " + std::string(format_name(loaded.format));
    int w = loaded.picture.width, h = loaded.picture.height;
    if (loaded.scale_denominator != 1) {
        const bool turned = loaded.orientation >= 5;
        text += " at 1/" + std::to_string(loaded.scale_denominator) + " (" + size(turned ? h : w, turned ? w : h) + ")";
    }
    if (loaded.orientation != 1)
        text += ", EXIF orientation " + std::to_string(loaded.orientation) + " (" + size(w, h) + ")";
    return text;
}

bool load_glass(const ShowOptions& options, InkPicture& glass) {
    if (options.action == Action::Clear) {
        glass = white_glass();
        return true;
    }
    const std::string name = options.image == "-" ? "standard input" : options.image;
    PictureGlass shown;
    std::string reason;
    if (!picture_file_glass(options.image, options.settings, shown, reason)) {
        say(name + ": " + reason);
        return false;
    }
    const LoadedPicture& loaded = shown.loaded;
    const InkChoice& choice = shown.choice;
    if (!loaded.warning.empty()) say(name + ": warning: " + loaded.warning);
    glass = std::move(shown.glass);
    const ShowSettings& s = options.settings;
    std::string line = "decoded " + name + ": " + describe(loaded) + "; turned " + std::to_string(s.rotation) +
                       ", fit " + std::string(fit_name(s.fit)) + ", " + choice_text(choice, options.dither_given);
    if (s.contrast != 0) line += ", contrast " + std::to_string(s.contrast);
    if (s.inks != Inks::Bwr) line += ", inks " + std::string(inks_name(s.inks));
    say(line);
    return true;
}

int write_preview(const std::string& path, const InkPicture& glass) {
    std::string reason;
    const epd_pictures::PngText text{"epaper_show " EPD_SHOW_VERSION, "the glass epaper_show would show"};
    const std::vector<std::uint8_t> rgb = epd_pictures::inks_rgb(glass.inks);
    const bool to_stdout = path == "-";
    const bool written = to_stdout ? epd_pictures::write_rgb_png(stdout, glass.width, glass.height, rgb, text, &reason)
                                   : epd_pictures::write_rgb_png(path, glass.width, glass.height, rgb, text, &reason);
    const std::string name = to_stdout ? "standard output" : path;
    if (!written) {
        say(name + ": " + reason);
        return kExitBadInput;
    }
    say("preview written to " + name + "; the panel was left alone");
    return kExitShown;
}

// One panel cycle: initialisation, the glass, deep sleep, link closed.
int show_on_panel(const InkPicture& glass, bool clear, bool fast) {
    const PanelPlanes planes = panel_planes(glass);
    EPD_Stop_Init();
    EPD_GPIO_Init();
    EPD_Stop_Point();
    if (!EPD_Link_State().opened) {
        Gpio_unexport();
        say("the panel link could not be set up (GPIO chip or SPI device); nothing was sent");
        return kExitPanelFailed;
    }

    say(std::string("refreshing (") + (fast ? "fast" : "full") + ")");
    const auto start = std::chrono::steady_clock::now();
    if (fast) {
        EPD_HW_Init_Fast();
    } else {
        EPD_HW_Init();
    }
    // A panel that did not answer its initialisation is spared the frame.
    if (!EPD_Link_State().busy_timed_out) {
        if (clear) {
            fast ? EPD_WhiteScreen_White_Fast() : EPD_WhiteScreen_White();
        } else if (fast) {
            EPD_WhiteScreen_ALL_Fast(planes.black.data(), planes.red.data());
        } else {
            EPD_WhiteScreen_ALL(planes.black.data(), planes.red.data());
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EPD_DeepSleep();
    EPD_Stop_Point();
    Gpio_unexport();

    if (EPD_Link_State().busy_timed_out) {
        say("the panel stopped answering (busy for longer than " + std::to_string(EPD_BUSY_TIMEOUT_MS) +
            " ms); it was sent to sleep");
        return kExitPanelFailed;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", took.count());
    say(std::string("done, the refresh took ") + seconds + " s");
    return kExitShown;
}

}  // namespace

int main(int argc, char** argv) {
    ShowOptions options;
    std::string error;
    const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (!parse_options(args, options, error)) {
        say(error + " (epaper_show --help shows the usage)");
        return kExitBadInput;
    }
    if (options.action == Action::Help) {
        std::fputs(usage_text().c_str(), stdout);
        return kExitShown;
    }
    if (options.action == Action::Version) {
        std::puts("epaper_show " EPD_SHOW_VERSION);
        return kExitShown;
    }

    InkPicture glass;
    if (!load_glass(options, glass)) return kExitBadInput;
    if (!options.preview.empty()) return write_preview(options.preview, glass);
    return show_on_panel(glass, options.action == Action::Clear, options.fast);
}
