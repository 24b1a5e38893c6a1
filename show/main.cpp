// epaper_show: puts a PNG or JPEG picture, or white, on the panel.
//
// The picture is decoded and mapped to the three inks before the link is set
// up, so a bad option or picture never reaches the panel (exit 2). The panel
// is then opened through libepaper (epaper::Panel), shown the glass with the
// full or fast refresh, sent to sleep and closed; a link that did not open or
// a panel that stopped answering gives exit 1. Progress goes to standard
// error, a few lines a run; a refused picture or option is one line there,
// naming it and the reason. Standard output carries only what was asked for:
// --help, --version, or the preview's PNG with --preview -.
//
// SIGINT, SIGTERM and SIGHUP stop a panel run in order, as in the demos
// (epd_stop.h): the library's handlers (epaper::stop_on_signals) are installed
// just before the panel is opened and ask it to stop (epaper::request_stop), whose safe points are the
// driver's command boundaries, so an awake panel is put to sleep, the link is
// closed, the stop is said on standard error and the exit status is 128 +
// the signal. Before that nothing is open, and a signal ends the program as
// usual. A second signal ends it at once.
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <epaper/epaper.hpp>

#include "file_size_signal.h"
#include "picture_file.h"
#include "picture_to_inks.h"
#include "png_file.h"
#include "show_options.h"
#include "terminal_text.h"

#ifndef EPD_SHOW_VERSION
#error "the build defines EPD_SHOW_VERSION"
#endif

namespace {

using namespace epd_pictures;
using namespace epd_show;

constexpr int kExitShown = 0;
constexpr int kExitPanelFailed = 1;
constexpr int kExitBadInput = 2;

// Every line goes out with its control characters escaped: the lines carry
// file names and arguments as they were given.
void say(const std::string& line) { std::fprintf(stderr, "epaper_show: %s\n", epd_host::shown(line).c_str()); }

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

void say_stop_waits(std::chrono::milliseconds at_most) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(at_most).count();
    say("interrupted: waiting for the panel's refresh to end (at most " +
        std::to_string(seconds < 1 ? 1 : seconds) + " s)");
}

// The stop: an awake panel put to sleep, the link closed.
int stopped(epaper::Panel* panel) {
    const bool awake = panel != nullptr && panel->is_awake();
    if (panel != nullptr) panel->close();
    say(awake ? "interrupted: panel put to sleep" : "interrupted");
    return 128 + epaper::stop_signal();
}

epaper::Picture panel_picture(const InkPicture& glass) {
    epaper::Picture picture;
    for (int y = 0; y < kGlassHeight; ++y)
        for (int x = 0; x < kGlassWidth; ++x) picture.set(x, y, static_cast<epaper::Ink>(glass.at(x, y)));
    return picture;
}

// One panel cycle: initialisation, the glass, deep sleep, link closed.
int show_on_panel(const InkPicture& glass, bool clear, bool fast) {
    const epaper::Picture picture = panel_picture(glass);
    epaper::PanelConfig config;
    config.busy_limit = std::chrono::milliseconds(EPD_BUSY_TIMEOUT_MS);
    config.stop_wait_notice = say_stop_waits;
    epaper::stop_on_signals();
    std::optional<epaper::Panel> panel;
    try {
        panel.emplace(config);
    } catch (const epaper::Error& error) {
        if (epaper::stop_requested()) return stopped(nullptr);
        say(error.what());
        say("the panel link could not be set up (GPIO chip or SPI device); nothing was sent");
        return kExitPanelFailed;
    }
    if (epaper::stop_requested()) return stopped(&*panel);

    say(std::string("refreshing (") + (fast ? "fast" : "full") + ")");
    const auto start = std::chrono::steady_clock::now();
    try {
        if (clear) {
            fast ? panel->clear_fast() : panel->clear();
        } else {
            fast ? panel->show_fast(picture) : panel->show(picture);
        }
    } catch (const epaper::Error& error) {
        if (epaper::stop_requested()) return stopped(&*panel);
        panel->close();
        if (error.kind() == epaper::ErrorKind::BusyTimeout) {
            say("the panel stopped answering (busy for longer than " + std::to_string(EPD_BUSY_TIMEOUT_MS) +
                " ms); it was sent to sleep");
        } else {
            say(std::string("the panel link failed: ") + error.what());
        }
        return kExitPanelFailed;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (epaper::stop_requested()) return stopped(&*panel);
    panel->sleep();
    if (epaper::stop_requested()) return stopped(&*panel);
    panel->close();

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", took.count());
    say(std::string("done, the refresh took ") + seconds + " s");
    return kExitShown;
}

}  // namespace

int main(int argc, char** argv) {
    // A preview that meets a file-size limit fails with EFBIG and is cleaned up.
    epd_host::turn_file_size_signal_into_error();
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
