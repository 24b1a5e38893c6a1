// The command line: every option in both spellings, and each mistake refused
// with a line that names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show_options.h"

namespace {

using epd_pictures::Dither;
using epd_pictures::Fit;
using epd_show::Action;
using epd_show::ShowOptions;

// Lets a test write its arguments as a braced list. They are the words after the program's name,
// which is not among them.
bool parse(const std::vector<const char*>& args, ShowOptions& options, std::string& error) {
    return epd_show::parse_options(args, options, error);
}

// dither_given is checked beside the dither because Auto alone does not tell a default from a
// choice.
TEST(ShowOptions, DefaultsShowOnePictureWithContainAndTheDitherThePictureChooses) {
    ShowOptions options;
    std::string error;
    ASSERT_TRUE(parse({"photo.png"}, options, error)) << error;
    EXPECT_EQ(options.action, Action::Show);
    EXPECT_EQ(options.image, "photo.png");
    EXPECT_EQ(options.settings.rotation, 0);
    EXPECT_EQ(options.settings.fit, Fit::Contain);
    EXPECT_EQ(options.settings.dither, Dither::Auto);
    EXPECT_FALSE(options.dither_given);
    EXPECT_EQ(options.settings.levels, epd_pictures::Levels::ByPicture);
    EXPECT_EQ(options.settings.contrast, 0);
    EXPECT_EQ(options.settings.inks, epd_pictures::Inks::Bwr);
    EXPECT_FALSE(options.fast);
    EXPECT_TRUE(options.preview.empty());
}

// The first list gives values as the next argument, the second after an equals sign. The order
// differs too: the picture comes last in one and first in the other, so options must be accepted
// on either side of it. "-35" has to be read as the value of --contrast and a lone "-" as the
// picture, though both begin like an option.
TEST(ShowOptions, EveryOptionInBothSpellings) {
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--rotate", "270", "--fit", "cover", "--dither", "none", "--fast", "--preview",
                                   "out.png", "--levels", "auto", "--contrast", "-35", "--inks", "bw", "-"},
          std::vector<const char*>{"-", "--rotate=270", "--fit=cover", "--dither=none", "--preview=out.png",
                                   "--fast", "--levels=auto", "--contrast=-35", "--inks=bw"}}) {
        ShowOptions options;
        std::string error;
        ASSERT_TRUE(parse(args, options, error)) << error;
        EXPECT_EQ(options.image, "-");
        EXPECT_EQ(options.settings.rotation, 270);
        EXPECT_EQ(options.settings.fit, Fit::Cover);
        EXPECT_EQ(options.settings.dither, Dither::None);
        EXPECT_TRUE(options.dither_given);
        EXPECT_EQ(options.settings.levels, epd_pictures::Levels::Auto);
        EXPECT_EQ(options.settings.contrast, -35);
        EXPECT_EQ(options.settings.inks, epd_pictures::Inks::Bw);
        EXPECT_TRUE(options.fast);
        EXPECT_EQ(options.preview, "out.png");
    }
    const std::pair<const char*, Dither> dithers[] = {{"auto", Dither::Auto},
                                                      {"diffusion", Dither::Diffusion},
                                                      {"atkinson", Dither::Atkinson},
                                                      {"ordered", Dither::Ordered},
                                                      {"none", Dither::None}};
    for (const auto& [name, dither] : dithers) {
        ShowOptions options;
        std::string error;
        ASSERT_TRUE(parse({"--dither", name, "a.png"}, options, error)) << error;
        EXPECT_EQ(options.settings.dither, dither) << name;
        // Asking for auto by name counts as giving no dither, so the flag is true for the four
        // other names.
        EXPECT_EQ(options.dither_given, dither != Dither::Auto) << name;
    }
    // Both ends of the range are allowed, and so is a leading plus sign.
    for (const auto& [text, value] : {std::pair{"100", 100}, {"-100", -100}, {"+7", 7}, {"0", 0}}) {
        ShowOptions options;
        std::string error;
        ASSERT_TRUE(parse({"--contrast", text, "a.png"}, options, error)) << error;
        EXPECT_EQ(options.settings.contrast, value) << text;
    }
    // Here "-" is the value of --preview, not the picture. Levels none is a setting of its own,
    // apart from the default ByPicture of the first test.
    ShowOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--preview", "-", "--inks", "bwr", "--levels", "none", "a.png"}, options, error)) << error;
    EXPECT_EQ(options.preview, "-");
    EXPECT_EQ(options.settings.inks, epd_pictures::Inks::Bwr);
    EXPECT_EQ(options.settings.levels, epd_pictures::Levels::None);
}

// One ShowOptions goes through all the parses, so the action of a later command line must replace
// that of the one before.
TEST(ShowOptions, ClearHelpVersionAndAFileThatLooksLikeAnOption) {
    ShowOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--fast", "--clear"}, options, error)) << error;
    EXPECT_EQ(options.action, Action::Clear);
    EXPECT_TRUE(options.fast);
    // Arguments are judged from left to right: an unknown option ahead of --help is an error,
    // while the next line shows that --help hides an unknown option after it.
    ASSERT_TRUE(parse({"--bogus", "--help"}, options, error) == false);  // the mistake comes first
    ASSERT_TRUE(parse({"x.png", "--help", "--bogus"}, options, error));
    EXPECT_EQ(options.action, Action::Help);
    ASSERT_TRUE(parse({"--version"}, options, error));
    EXPECT_EQ(options.action, Action::Version);
    // After "--" a word that is spelled like an option is the picture's name.
    ASSERT_TRUE(parse({"--", "--fit"}, options, error)) << error;
    EXPECT_EQ(options.image, "--fit");
}

TEST(ShowOptions, MistakesAreRefusedWithWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // The text of each case is the start of the message, not all of it. The two --preview cases
    // show that paths are compared by what they name: "./dir/../a.png" comes down to "a.png" and
    // is refused like the plain spelling. An option without its value is caught at the end of the
    // line, and an empty value after the equals sign has a message of its own.
    const Case cases[] = {
        {{}, "no picture given"},
        {{"--fast"}, "no picture given"},
        {{"a.png", "b.png"}, "more than one picture given ('a.png' and 'b.png')"},
        {{"--clear", "a.png"}, "--clear takes no picture"},
        {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
        {{"-x", "a.png"}, "unknown option '-x'"},
        {{"--rotate", "45", "a.png"}, "--rotate takes 0, 90, 180 or 270, not '45'"},
        {{"--rotate=-90", "a.png"}, "--rotate takes 0, 90, 180 or 270, not '-90'"},
        {{"--fit", "fill", "a.png"}, "--fit takes contain, cover or stretch, not 'fill'"},
        {{"--dither=floyd", "a.png"}, "--dither takes auto, diffusion, atkinson, ordered or none, not 'floyd'"},
        {{"--levels", "some", "a.png"}, "--levels takes auto or none, not 'some'"},
        {{"--contrast", "101", "a.png"}, "--contrast takes a whole number from -100 to 100, not '101'"},
        {{"--contrast=-1000", "a.png"}, "--contrast takes a whole number from -100 to 100, not '-1000'"},
        {{"--contrast", "1.5", "a.png"}, "--contrast takes a whole number from -100 to 100, not '1.5'"},
        {{"--contrast", "", "a.png"}, "--contrast takes a whole number from -100 to 100, not ''"},
        {{"--inks", "red", "a.png"}, "--inks takes bwr or bw, not 'red'"},
        {{"--preview", "a.png", "a.png"}, "--preview names the picture itself ('a.png')"},
        {{"--preview", "./dir/../a.png", "a.png"}, "--preview names the picture itself ('./dir/../a.png')"},
        {{"a.png", "--rotate"}, "option --rotate needs a value"},
        {{"--preview=", "a.png"}, "--preview needs a file name"},
        {{"--fast=yes", "a.png"}, "option --fast takes no value"},
    };
    for (const Case& c : cases) {
        ShowOptions options;
        // A marker that the parser must leave alone: a refused command line may not change the
        // caller's options, even when the picture was read before the mistake, as in "a.png
        // --rotate".
        options.image = "untouched";
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error)) << c.says;
        // rfind from position 0 is a test for a prefix, so the message may go on after it, for
        // example with a hint at --help.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
        // The program prints the message as one line of standard error, so a newline inside it
        // would break the runs that count lines.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(options.image, "untouched");
    }
}

}  // namespace
