// The checks. Each looks at one link of the chain between the program and
// the panel, in the order in which one failure explains the next; each says
// what it saw and, when something is wrong, what to do about it.
//
// The kernel's GPIO character device (uAPI v2) gives what lgpio does not:
// why a chip does not open (errno), its label, and each line's consumer.
// The panel itself is reached through libepaper (epaper::Panel: its probe,
// and with --show a full refresh), opened on the chip the programs choose
// only after the chip, the lines and the SPI device were found usable.
#include "checks.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <epaper/epaper.hpp>

#include "doctor_system.h"
#include "findings.h"
#include "lgpio_chip_number.h"
#include "panel_checks.h"

namespace epd_doctor {

namespace {

using namespace std::chrono_literals;

constexpr const char* kSpiPath = "/dev/spidev0.0";
// Kept out of kPanelLines: the SPI driver holds this line while SPI is on, so a consumer here is
// normal, where on a panel line it is a failure.
constexpr std::uint32_t kCe0Line = 8;  // SPI0's chip select 0, the panel's CS
constexpr const char* kGroupHint = "then log out and in again (`groups` lists it), or run with sudo";
// The panel's lines (Broadcom numbers) and its SPI clock, the library's as the demos'.
constexpr int kResetLine = 17;
constexpr int kBusyLine = 24;
constexpr int kDcLine = 25;
// Taken from the library's default configuration, so the check tries the speed the library asks
// for. The texts in check_spi spell out 8 MHz and have to be changed by hand if that default
// changes.
const std::uint32_t kSpiSpeed = static_cast<std::uint32_t>(epaper::PanelConfig{}.spi_speed_hz);

struct PanelLine {
    int number;
    const char* role;
    int header_pin;
};
// check_lines reports in this order, and the first named holder it meets is the one its advice
// names.
constexpr PanelLine kPanelLines[] = {{kResetLine, "RST", 11}, {kBusyLine, "BUSY", 18}, {kDcLine, "DC", 22}};

// What to do when a device is refused: a user joins its group; root is
// refused by no group but by what the system lets this process reach.
std::string denied_advice(const UserInfo& user, const char* group, const std::string& path) {
    // Joining a group would not help root, so the advice turns to what can refuse even root.
    if (user.root)
        return "the doctor runs as root, whom no missing group refuses: the system keeps " + path +
               " from this process (a container it was not given to, a /dev mounted nodev, or an AppArmor or "
               "SELinux policy); run the doctor on the Pi itself, or give the container the device (docker run "
               "--device " + path + ")";
    return std::string("join the group ") + group + ": `sudo usermod -aG " + group + " $USER`, " + kGroupHint;
}

// Device-tree strings end in a NUL byte, which read_text's result can carry along and which would
// otherwise end up inside the messages. Trims the end only; a text of nothing but these characters
// becomes empty.
std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The board's model: the device tree's, else the "Model" line of /proc/cpuinfo.
std::string board_model() {
    // A missing file and a blank one both fall through to /proc/cpuinfo.
    if (const auto model = sys::read_text("/proc/device-tree/model"); model && !trim(*model).empty())
        return trim(*model);
    if (const auto cpuinfo = sys::read_text("/proc/cpuinfo")) {
        std::size_t at = 0;
        while (at < cpuinfo->size()) {
            std::size_t end = cpuinfo->find('\n', at);
            // The last line may lack its newline; it then runs to the end of the text, and the
            // step to end + 1 below ends the loop.
            if (end == std::string::npos) end = cpuinfo->size();
            const std::string line = cpuinfo->substr(at, end - at);
            // Case matters: the "model name" lines of a PC's cpuinfo do not match.
            if (line.starts_with("Model")) {
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    // With nothing but blanks after the colon the search gives npos, and erase
                    // then clears the whole value.
                    value.erase(0, value.find_first_not_of(" \t"));
                    return trim(value);
                }
            }
            at = end + 1;
        }
    }
    return {};
}

// Collects the effective user and groups, which are what the kernel judges device access by. Names
// are looked up for the messages, and a number stands in where the system has no name for an id.
UserInfo user_info() {
    UserInfo info;
    const uid_t uid = geteuid();
    info.root = uid == 0;
    const passwd* pw = getpwuid(uid);
    info.name = pw ? pw->pw_name : "uid " + std::to_string(uid);
    // One place for the effective group and 256 for the supplementary ones.
    gid_t groups[257];
    groups[0] = getegid();
    // getgroups returns -1 on failure, for instance with more than 256 groups; that counts as 0,
    // and the effective group alone is listed.
    const int count = 1 + std::max(0, getgroups(256, groups + 1));
    for (int i = 0; i < count; ++i) {
        // The supplementary list may contain the effective group too; it is named once.
        if (i > 0 && groups[i] == groups[0]) continue;
        const group* gr = getgrgid(groups[i]);
        const std::string name = gr ? gr->gr_name : std::to_string(groups[i]);
        info.groups += (info.groups.empty() ? "" : ", ") + name;
        info.in_gpio = info.in_gpio || name == "gpio";
        info.in_spi = info.in_spi || name == "spi";
    }
    return info;
}

// Records the user, whose name and root state the chip and SPI checks put into their advice. A
// wrong board gives a warning rather than a failure, and the checks after it still run.
CheckResult check_board(Findings& f) {
    const std::string model = board_model();
    // A substring match, so "Raspberry Pi 500" counts as well.
    f.pi5 = model.find("Pi 5") != std::string::npos;
    utsname uts{};
    const std::string kernel = uname(&uts) == 0 ? uts.release : "unknown";
    f.user = user_info();
    const std::string saw = (model.empty() ? std::string("model unknown") : model) + "; kernel " + kernel + "; user " +
                            f.user.name + " (groups " + (f.user.groups.empty() ? "none" : f.user.groups) + ")";
    if (model.find("Raspberry Pi") == std::string::npos)
        return result("board", Status::Warn, saw + ": not a Raspberry Pi",
                      "run the doctor on the Pi the panel is wired to; the checks below look at this machine");
    return result("board", Status::Ok, saw);
}

// A chip's label, or empty when it does not open or answer.
std::string chip_label(const std::string& path) {
    // Opens a descriptor of its own and closes it again, so f.chip_fd is not touched by this look
    // at another chip.
    const int fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    gpiochip_info info{};
    const bool got = sys::ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0;
    sys::close(fd);
    // strnlen keeps the read inside the fixed field even if the label fills it without a NUL.
    return got ? std::string(info.label, strnlen(info.label, sizeof info.label)) : std::string();
}

// Finds the chip number, opens the device, asks it for its chip information and then judges the
// label. Each stage needs the one before it, so the first failure returns with the advice for that
// stage.
CheckResult check_chip(Findings& f) {
    f.chip = Lgpio_chip_number();  // as the demos find it
    if (f.chip < 0)
        return result("GPIO chip", Status::Fail, "the board test (cat /proc/cpuinfo | grep 'Pi 5') could not run",
                      "the programs pick their chip with it: make sure `sh` and `cat` work for this user");
    const std::string path = "/dev/gpiochip" + std::to_string(f.chip);
    const std::string which = f.chip == 4 ? "the chip the programs open on a Pi 5" : "the chip the programs open";
    // Stays open in the findings for the line, CE0 and busy checks; run_checks closes it at the
    // end, also when a later stage here fails.
    f.chip_fd = sys::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (f.chip_fd < 0) {
        // Saved at once, because building the message strings may change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return result("GPIO chip", Status::Fail,
                          path + " (" + which + ") is not open to user " + f.user.name + ": " + errno_text(error),
                          denied_advice(f.user, "gpio", path));
        // Tested before the general ENOENT case below: the chip is there under another number, and
        // the label of gpiochip0 proves it.
        if (error == ENOENT && f.chip == 4 && chip_label("/dev/gpiochip0") == "pinctrl-rp1")
            return result("GPIO chip", Status::Fail,
                          path + " (" + which + ") is missing, and /dev/gpiochip0 is the RP1 (pinctrl-rp1)",
                          "newer kernels number the RP1 gpiochip0 and Raspberry Pi OS's udev rules link "
                          "/dev/gpiochip4 to it: update Raspberry Pi OS, or add an equal udev rule; "
                          "`ls -l /dev/gpiochip*` shows the devices");
        if (error == ENOENT)
            return result("GPIO chip", Status::Fail, path + " (" + which + ") is missing",
                          "`ls -l /dev/gpiochip*` shows the chips there are and `gpiodetect` (package gpiod) their "
                          "labels; on a Pi the header's chip is pinctrl-bcm2711 (Pi 4), pinctrl-bcm2835 or "
                          "pinctrl-rp1 (Pi 5)");
        return result("GPIO chip", Status::Fail, path + " (" + which + ") does not open: " + errno_text(error),
                      "`ls -l " + path + "`; check the kernel's messages (`dmesg`)");
    }
    gpiochip_info info{};
    if (sys::ioctl(f.chip_fd, GPIO_GET_CHIPINFO_IOCTL, &info) != 0) {
        const int error = errno;
        return result("GPIO chip", Status::Fail, path + " opened but does not answer as a GPIO chip: " + errno_text(error),
                      "`ls -l " + path + "` should show a character device; a kernel of 5.10 or later is needed");
    }
    const std::string label(info.label, strnlen(info.label, sizeof info.label));
    const std::string saw = path + " (" + which + "): " + label + ", " + std::to_string(info.lines) + " lines";
    // Set before the label is judged: an unexpected label only warns, and the line checks still
    // run on this chip.
    f.chip_ok = true;
    if (!label.starts_with("pinctrl-"))
        return result("GPIO chip", Status::Warn, saw + ": not a Raspberry Pi's header chip",
                      "the panel's lines are the header's; `gpiodetect` shows which chip is pinctrl-...");
    // Reached with a label such as pinctrl-bcm2711, which passes the prefix test above but is not
    // the RP1.
    if (f.chip == 4 && label != "pinctrl-rp1")
        return result("GPIO chip", Status::Warn, saw + ": a Pi 5's chip 4 is the RP1 (pinctrl-rp1)",
                      "`gpiodetect` shows which chip is the RP1; the programs open chip 4");
    return result("GPIO chip", Status::Ok, saw);
}

// Asks for information about each panel line without requesting it, so neither the line nor a
// program that holds it is disturbed. One used line fails the check, and the message then lists
// the used lines alone.
CheckResult check_lines(Findings& f) {
    if (!f.chip_ok) return skipped("lines", "the GPIO chip did not open");
    std::string free_list;
    std::string used_list;
    std::string first_consumer;
    for (const PanelLine& line : kPanelLines) {
        gpio_v2_line_info info{};
        info.offset = static_cast<std::uint32_t>(line.number);
        const std::string name = "GPIO " + std::to_string(line.number) + " (" + line.role + ")";
        if (sys::ioctl(f.chip_fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0) {
            const int error = errno;
            return result("lines", Status::Fail, name + ": no line information: " + errno_text(error),
                          "the chip has no line " + std::to_string(line.number) + ": it is not the header's chip");
        }
        if (info.flags & GPIO_V2_LINE_FLAG_USED) {
            const std::string consumer(info.consumer, strnlen(info.consumer, sizeof info.consumer));
            used_list += (used_list.empty() ? "" : "; ") + name + " is used by " +
                         (consumer.empty() ? std::string("a program that gave no name") : "\"" + consumer + "\"");
            // An unnamed holder leaves this empty, so the next named one is still taken.
            if (first_consumer.empty()) first_consumer = consumer;
        } else {
            free_list += (free_list.empty() ? "" : ", ") + name;
        }
    }
    if (!used_list.empty())
        return result("lines", Status::Fail, used_list,
                      "stop the program that holds it" +
                          (first_consumer.empty() ? std::string() : " (\"" + first_consumer + "\")") +
                          ", or the service that started it; `gpioinfo` (package gpiod) lists every line's user");
    // Reached only when all the panel lines are free; check_busy_level relies on this before it
    // requests BUSY.
    f.lines_ok = true;
    return result("lines", Status::Ok, free_list + " are free");
}

// Who holds GPIO 8, SPI0's CE0: the SPI driver ("spi0 CS0") while SPI is
// on. Empty when it is free; nothing when the chip is not open.
std::optional<std::string> ce0_consumer(const Findings& f) {
    // Three answers are kept apart: no value when the state is unknown, an empty string when the
    // line is free, and a text when it is used.
    if (f.chip_fd < 0) return std::nullopt;
    gpio_v2_line_info info{};
    info.offset = kCe0Line;
    if (sys::ioctl(f.chip_fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0) return std::nullopt;
    if (!(info.flags & GPIO_V2_LINE_FLAG_USED)) return std::string();
    const std::string consumer(info.consumer, strnlen(info.consumer, sizeof info.consumer));
    // An unnamed holder gets a text, since an empty string would read as free.
    return consumer.empty() ? std::string("a consumer that gave no name") : consumer;
}

// Opens the device, writes the panel's settings, reads two of them back and closes it again. No
// data is transferred, so the panel sees no bytes from this check.
CheckResult check_spi(Findings& f) {
    // Asked before the open, because a missing device has two explanations: with CE0 held, another
    // driver has the chip select; otherwise SPI is taken to be off.
    const std::optional<std::string> ce0 = ce0_consumer(f);
    const int fd = sys::open(kSpiPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && ce0 && !ce0->empty())
            return result("SPI", Status::Fail,
                          std::string(kSpiPath) + " is missing, though GPIO 8 (CE0) is used by \"" + *ce0 + "\"",
                          "SPI0's chip select 0 belongs to another driver than spidev: look for a dtoverlay= line "
                          "that uses SPI0 in /boot/firmware/config.txt (/boot/config.txt on older systems), remove "
                          "it and reboot");
        if (error == ENOENT)
            return result("SPI", Status::Fail,
                          std::string(kSpiPath) + " is missing: SPI is not enabled" +
                              (ce0 ? " (GPIO 8, CE0, is free)" : ""),
                          "enable SPI: `sudo raspi-config`, Interface Options, SPI, Yes, and reboot; or add "
                          "dtparam=spi=on to /boot/firmware/config.txt (/boot/config.txt on older systems) and "
                          "reboot");
        if (error == EACCES || error == EPERM)
            return result("SPI", Status::Fail,
                          std::string(kSpiPath) + " is not open to user " + f.user.name + ": " + errno_text(error),
                          denied_advice(f.user, "spi", kSpiPath));
        return result("SPI", Status::Fail, std::string(kSpiPath) + " does not open: " + errno_text(error),
                      "`ls -l " + std::string(kSpiPath) + "`; check the kernel's messages (`dmesg`)");
    }
    std::uint8_t mode = SPI_MODE_0;
    std::uint8_t bits = 8;
    std::uint32_t speed = kSpiSpeed;
    std::string refused;
    // The chain stops at the first refusal, so errno belongs to the setting that the text names.
    if (sys::ioctl(fd, SPI_IOC_WR_MODE, &mode) != 0) refused = "mode 0: " + errno_text(errno);
    else if (sys::ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) != 0) refused = "8-bit words: " + errno_text(errno);
    else if (sys::ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) != 0) refused = "8 MHz: " + errno_text(errno);
    // Start values that cannot pass for the wanted ones: if the first read fails, the message
    // shows mode 255 and 0 Hz.
    std::uint8_t mode_back = 0xFF;
    std::uint32_t speed_back = 0;
    // A setting can be accepted and still not be in force, so mode and speed are compared with
    // what was asked for. Skipped after a refusal, to keep the first reason in the message.
    if (refused.empty() && (sys::ioctl(fd, SPI_IOC_RD_MODE, &mode_back) != 0 ||
                            sys::ioctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, &speed_back) != 0 || mode_back != SPI_MODE_0 ||
                            speed_back != kSpiSpeed))
        refused = "the settings read back as mode " + std::to_string(mode_back) + ", " + std::to_string(speed_back) +
                  " Hz";
    // Closed ahead of both results below, so the descriptor is not left open on failure.
    sys::close(fd);
    if (!refused.empty())
        return result("SPI", Status::Fail, std::string(kSpiPath) + " refused " + refused,
                      "the panel needs SPI mode 0 at 8 MHz; check that /dev/spidev0.0 is the kernel's spidev");
    f.spi_ok = true;
    return result("SPI", Status::Ok,
                  std::string(kSpiPath) + " takes mode 0, 8-bit words, 8 MHz" +
                      (ce0 && !ce0->empty() ? "; GPIO 8 (CE0) is used by \"" + *ce0 + "\"" : ""));
}

// The busy line read through the character device with a bias, or -1.
int read_busy_with(int chip_fd, std::uint64_t bias, int& error) {
    // Zeroed as a whole, since the kernel refuses a request whose padding is not zero.
    gpio_v2_line_request request{};
    request.offsets[0] = kBusyLine;
    request.num_lines = 1;
    std::snprintf(request.consumer, sizeof request.consumer, "epaper_doctor");
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT | bias;
    // From here until request.fd is closed this process holds the line, and gpioinfo shows it
    // under the consumer name above.
    if (sys::ioctl(chip_fd, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        error = errno;
        return -1;
    }
    std::this_thread::sleep_for(1ms);  // the pull settles
    gpio_v2_line_values values{};
    // Bit 0 stands for the first line of this request, not for GPIO 0; BUSY is the request's
    // single line.
    values.mask = 1;
    const bool read = sys::ioctl(request.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) == 0;
    // Saved before close can change it. After a successful read the value means nothing, so
    // callers look at it only when they get -1.
    error = errno;
    // Gives the line back, so that the next call can request it with the other bias.
    sys::close(request.fd);
    return read ? static_cast<int>(values.bits & 1) : -1;
}

// Tells a driven line from a loose one by pulling it both ways. Low against the pull-up means
// something drives it low; high with the pull-up and low with the pull-down means the level just
// follows the pull. The level found goes into f.busy.
CheckResult check_busy_level(Findings& f) {
    if (!f.chip_ok || !f.lines_ok)
        return skipped("busy line", f.chip_ok ? "a panel line is in use" : "the GPIO chip did not open");
    int error = 0;
    const int pulled_up = read_busy_with(f.chip_fd, GPIO_V2_LINE_FLAG_BIAS_PULL_UP, error);
    if (pulled_up < 0)
        return result("busy line", Status::Fail, "GPIO 24 (BUSY) cannot be read: " + errno_text(error),
                      "`gpioinfo` shows who holds it");
    // One reading is enough here, as the weak pull-up would lift a line that nothing drives.
    if (pulled_up == 0) {
        f.busy = Findings::Busy::Low;
        return result("busy line", Status::Ok, "GPIO 24 (BUSY) reads low with the pull-up: a powered panel drives it");
    }
    // High so far fits both a loose line and one held high; the opposite pull separates them.
    const int pulled_down = read_busy_with(f.chip_fd, GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, error);
    if (pulled_down == 0) {
        f.busy = Findings::Busy::Floating;
        return result("busy line", Status::Warn,
                      "GPIO 24 (BUSY) reads high with the pull-up and low with the pull-down: nothing drives it",
                      "no panel on the wires or no power on the panel: check VCC (pin 1), GND (pin 6) and BUSY "
                      "(pin 18); the next check confirms");
    }
    f.busy = Findings::Busy::HeldHigh;
    return result("busy line", Status::Warn,
                  "GPIO 24 (BUSY) reads high with the pull-up and with the pull-down: something holds it high",
                  "a panel still busy, or stuck; the next check resets it and confirms");
}

}  // namespace

// Runs the steps in order over one Findings, through which a check passes on what it opened and
// found. Each finished result goes to `done` at once and is also kept for the returned run. A stop
// ends the loop but not the clean-up below it.
CheckRun run_checks(bool show, const std::function<void(const CheckResult&)>& done) {
    Findings f;
    CheckRun run;
    // A stop signal asks for a stop from the start: the check under way
    // ends (the library stops at its next command boundary), its result is
    // dropped, the panel is left asleep, and the run reports what it did.
    epaper::stop_on_signals();
    struct Step {
        const char* name;
        CheckResult (*check)(Findings&);
    };
    // The order matters: check_lines needs the open chip, and check_busy_level needs the chip and
    // the free lines. The names are also what a stopped run reports as `during`.
    const Step steps[] = {{"board", check_board}, {"GPIO chip", check_chip},   {"lines", check_lines},
                          {"SPI", check_spi},     {"busy line", check_busy_level}, {"panel", check_panel},
                          {"show", check_show}};
    for (const Step& step : steps) {
        // "show" comes last in the table, so leaving the loop here drops no other check.
        if (!show && step.check == check_show) break;
        try {
            // Catches a signal that arrived between two checks, before the next one touches any
            // device.
            if (epaper::stop_requested()) throw Interrupted{};
            CheckResult r = step.check(f);
            // A signal during the check may have cut it short, so its result is thrown away before
            // `done` sees it.
            if (epaper::stop_requested()) throw Interrupted{};
            done(r);
            // Moved only after `done` has read it, as the move may leave r empty.
            run.results.push_back(std::move(r));
        } catch (const Interrupted&) {
            run.stopped.signal = epaper::stop_signal();
            run.stopped.during = step.name;
            // Asked before the close below, which puts the panel to sleep; afterwards the answer
            // would be lost. False when no panel was opened.
            run.stopped.put_to_sleep = f.panel && f.panel->is_awake();
            break;
        }
    }
    // Done after the loop, because several checks share this descriptor; it is negative if the
    // chip did not open or was not reached.
    if (f.chip_fd >= 0) sys::close(f.chip_fd);
    if (f.panel) f.panel->close();  // an awake panel is put to sleep first
    return run;
}

}  // namespace epd_doctor
