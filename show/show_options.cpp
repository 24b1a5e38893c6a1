/*
 * Turns the command line into a ShowOptions in one pass from left to right. The pass fills a local
 * copy, which replaces the caller's options once the whole line has been accepted, so a mistake
 * leaves them untouched and sets the error text. Help and version requests leave the pass at once
 * with otherwise default options. Rules that join several arguments, such as a picture given
 * together with --clear, are checked after the pass because the order of arguments is free.
 */
#include "show_options.h"

#include <string_view>

namespace epd_show {

namespace {

// Compares whole texts, so "090", "+90" and an empty value are refused, and rotation keeps its old
// value on failure.
bool parse_rotation(std::string_view text, int& rotation) {
    for (const int degrees : {0, 90, 180, 270}) {
        if (text == std::to_string(degrees)) {
            rotation = degrees;
            return true;
        }
    }
    return false;
}

}  // namespace

bool parse_options(std::span<const char* const> args, ShowOptions& options, std::string& error) {
    ShowOptions parsed;
    bool clear = false;
    // A flag of its own, because an empty argument also counts as a picture and would leave the
    // image name empty.
    bool have_image = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" is a picture, and after "--" so is every argument, which lets a file name
        // begin with a dash.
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
        // A mistake further left has already returned its error, and settings read so far are
        // dropped. In "--rotate --help" the second word is taken as the rotation, so it does not
        // get here.
        if (arg == "--help" || arg == "-h") {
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
        // Splits at the first '=', so "--preview=a=b.png" names the file "a=b.png"; without one,
        // substr takes the whole argument.
        const std::string_view name = arg.substr(0, equals);
        // Keep this list in step with the chain below: an option missing here would reach its
        // branch with an empty value.
        const bool takes_value = name == "--rotate" || name == "--fit" || name == "--dither" || name == "--preview";
        if (!takes_value && equals != std::string_view::npos) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        std::string_view value;
        if (takes_value) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like: "--preview --fast" previews to a
                // file called "--fast". The increment keeps the loop from reading it again.
                value = args[++i];
            } else {
                error = "option " + std::string(name) + " needs a value";
                return false;
            }
        }

        if (name == "--rotate") {
            if (!parse_rotation(value, parsed.settings.rotation)) {
                error = "--rotate takes 0, 90, 180 or 270, not '" + std::string(value) + "'";
                return false;
            }
        } else if (name == "--fit") {
            if (!parse_fit(value, parsed.settings.fit)) {
                error = "--fit takes contain, cover or stretch, not '" + std::string(value) + "'";
                return false;
            }
        } else if (name == "--dither") {
            if (!parse_dither(value, parsed.settings.dither)) {
                error = "--dither takes diffusion or none, not '" + std::string(value) + "'";
                return false;
            }
        } else if (name == "--preview") {
            // An empty name would be the same as no preview at all, so "--preview=" is refused
            // instead of being lost.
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
        error = "no picture given (a PNG file, or - for standard input)";
        return false;
    }
    parsed.action = clear ? Action::Clear : Action::Show;
    options = std::move(parsed);
    return true;
}

// The defaults named in this text repeat the initialisers of ShowSettings, so change both
// together.
std::string usage_text() {
    return "usage: epaper_show [options] IMAGE.png   show IMAGE (or - for standard input) on the panel\n"
           "       epaper_show [--fast] --clear       whiten the panel\n"
           "\n"
           "  --rotate 0|90|180|270          turn the picture clockwise before fitting (default 0:\n"
           "                                 the panel lying on its side, 250 x 122)\n"
           "  --fit contain|cover|stretch    keep the aspect and pad with white (default), fill and\n"
           "                                 crop, or stretch\n"
           "  --dither diffusion|none        error diffusion over the three inks (default), or the\n"
           "                                 nearest ink per pixel\n"
           "  --fast                         use the fast refresh instead of the full one\n"
           "  --preview OUT.png              write the three-ink picture that would be shown, and\n"
           "                                 leave the panel alone\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 shown (or previewed), 1 the panel link could not be set up or the\n"
           "panel stopped answering, 2 a bad option, picture or preview file (nothing sent).\n";
}

}  // namespace epd_show
