#include "show_options.h"

#include <filesystem>
#include <string_view>

namespace epd_show {

namespace {

bool parse_rotation(std::string_view text, int& rotation) {
    for (const int degrees : {0, 90, 180, 270}) {
        if (text == std::to_string(degrees)) {
            rotation = degrees;
            return true;
        }
    }
    return false;
}

// Whether two names are one file: the same path once made absolute and
// normal, or an existing file reached through both (a link, another spelling).
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    const auto normal = [](const std::string& path) {
        std::error_code e;
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, e), e);
    };
    return normal(a) == normal(b);
}

bool parse_contrast(std::string_view text, int& contrast) {
    const bool negative = text.starts_with("-");
    const std::string_view digits = negative || text.starts_with("+") ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 3) return false;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = 10 * value + (c - '0');
    }
    if (value > 100) return false;
    contrast = negative ? -value : value;
    return true;
}

}  // namespace

bool parse_options(std::span<const char* const> args, ShowOptions& options, std::string& error) {
    ShowOptions parsed;
    bool clear = false;
    bool have_image = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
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
        const bool takes_value = name == "--rotate" || name == "--fit" || name == "--dither" || name == "--preview" ||
                                 name == "--levels" || name == "--contrast" || name == "--inks";
        if (!takes_value && equals != std::string_view::npos) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        std::string_view value;
        if (takes_value) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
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
                error = "--dither takes auto, diffusion, atkinson, ordered or none, not '" + std::string(value) + "'";
                return false;
            }
            parsed.dither_given = parsed.settings.dither != Dither::Auto;
        } else if (name == "--levels") {
            if (!parse_levels(value, parsed.settings.levels)) {
                error = "--levels takes auto or none, not '" + std::string(value) + "'";
                return false;
            }
        } else if (name == "--contrast") {
            if (!parse_contrast(value, parsed.settings.contrast)) {
                error = "--contrast takes a whole number from -100 to 100, not '" + std::string(value) + "'";
                return false;
            }
        } else if (name == "--inks") {
            if (!parse_inks(value, parsed.settings.inks)) {
                error = "--inks takes bwr or bw, not '" + std::string(value) + "'";
                return false;
            }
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
    if (have_image && parsed.image != "-" && !parsed.preview.empty() && parsed.preview != "-" &&
        same_file(parsed.image, parsed.preview)) {
        error = "--preview names the picture itself ('" + parsed.preview + "')";
        return false;
    }
    parsed.action = clear ? Action::Clear : Action::Show;
    options = std::move(parsed);
    return true;
}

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
