/*
 * Turns the words after the program's name into one ShowOptions, or into a one-line error, and
 * holds the help text. parse_options makes a single pass over the words and collects them in a
 * local copy; picture settings go on to set_picture_option and the rest is handled in place.
 * Checks that need the whole line, such as --clear against a picture, run after the loop. The
 * caller's options are written only on success, --help and --version included, so a failed parse
 * leaves them as they were.
 */
#include "show_options.h"

#include <filesystem>
#include <string_view>

#include "picture_options.h"

namespace epd_show {

namespace {

// Whether two names are one file: the same path once made absolute and
// normal, or an existing file reached through both (a link, another spelling).
bool same_file(const std::string& a, const std::string& b) {
    // With an error_code a missing file gives false instead of an exception, so a preview that
    // does not exist yet falls through to the comparison of paths.
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    const auto normal = [](const std::string& path) {
        std::error_code e;
        // weakly_canonical resolves the part of the path that exists and tidies the rest, so a
        // file still to be created compares too: ./a.png and a.png come out equal.
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, e), e);
    };
    return normal(a) == normal(b);
}

}  // namespace

bool parse_options(std::span<const char* const> args, ShowOptions& options, std::string& error) {
    ShowOptions parsed;
    bool clear = false;
    // A flag, not a test for an empty name: an empty word on the command line counts as a picture
    // as well.
    bool have_image = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // After -- even --clear is read as a file name.
        if (options_ended || arg == "-" || !arg.starts_with("-")) {
            if (have_image) {
                error = "more than one picture given ('" + parsed.image + "' and '" + std::string(arg) + "')";
                return false;
            }
            parsed.image = arg;
            have_image = true;
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Returning here skips the checks after the loop, so --help needs no picture. A
            // mistake earlier on the line has already ended the parse.
            options = ShowOptions{};
            options.action = Action::Help;
            return true;
        }
        if (arg == "--version") {
            options = ShowOptions{};
            options.action = Action::Version;
            return true;
        }

        // --name VALUE or --name=VALUE for the options that take a value.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        // The prefix test must come first: substr(2) throws on a name shorter than two characters,
        // as in -=x.
        const bool picture_option = name.starts_with("--") && is_picture_option(name.substr(2));
        const bool takes_value = picture_option || name == "--preview";
        if (!takes_value && equals != std::string_view::npos) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        std::string_view value;
        if (takes_value) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it starts with, so --contrast -20 works, and
                // --preview --fast names a file --fast.
                value = args[++i];
            } else {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
        }

        if (picture_option) {
            if (!set_picture_option(name.substr(2), value, parsed.settings, error)) return false;
            // Decided afresh each time, so with --dither given twice the last one counts.
            if (name == "--dither") parsed.dither_given = parsed.settings.dither != Dither::Auto;
        } else if (name == "--preview") {
            if (value.empty()) {
                error = "--preview needs a file name";
                return false;
            }
            parsed.preview = value;
        } else if (name == "--fast") {
            parsed.fast = true;
        } else if (name == "--clear") {
            clear = true;
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
    }
    if (clear && have_image) {
        error = "--clear takes no picture (given '" + parsed.image + "')";
        return false;
    }
    if (!clear && !have_image) {
        error = "no picture given (a PNG or JPEG file, or - for standard input)";
        return false;
    }
    // Only two named files can clash; - is a standard stream on either side. Without this check
    // writing the preview would replace the picture.
    if (have_image && parsed.image != "-" && !parsed.preview.empty() && parsed.preview != "-" &&
        same_file(parsed.image, parsed.preview)) {
        error = "--preview names the picture itself ('" + parsed.preview + "')";
        return false;
    }
    parsed.action = clear ? Action::Clear : Action::Show;
    options = std::move(parsed);
    return true;
}

// The parser does not read this text, so a new option or default has to be changed in both places.
std::string usage_text() {
    return "usage: epaper_show [options] IMAGE   show IMAGE, a PNG or JPEG (or - for standard input), on the panel\n"
           "       epaper_show [--fast] --clear   whiten the panel\n"
           "\n"
           "  --rotate 0|90|180|270          turn the picture clockwise before fitting (default 0:\n"
           "                                 the panel lying on its side, 250 x 122)\n"
           "  --fit contain|cover|stretch    keep the aspect and pad with white (default), fill and\n"
           "                                 crop, or stretch\n"
           "  --dither auto|diffusion|atkinson|ordered|none\n"
           "                                 auto (default): graphics (few colours, flat areas) keep\n"
           "                                 their thin lines, with --levels auto; photos diffusion;\n"
           "                                 or Floyd-Steinberg, Atkinson, an 8x8 ordered pattern,\n"
           "                                 the nearest ink per pixel\n"
           "  --levels auto|none             stretch the luminance so its 0.5th and 99.5th\n"
           "                                 percentiles become black and white, or leave it\n"
           "  --contrast N                   contrast from -100 to 100 (default 0)\n"
           "  --inks bwr|bw                  black, white and red (default), or black and white only\n"
           "  --fast                         use the fast refresh instead of the full one\n"
           "  --preview OUT.png              write the picture that would be shown (- for standard\n"
           "                                 output), and leave the panel alone\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 shown (or previewed), 1 the panel link could not be set up or the\n"
           "panel stopped answering, 2 a bad option, picture or preview file (nothing sent).\n";
}

}  // namespace epd_show
