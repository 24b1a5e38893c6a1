// The panel model's test bench: a model powered on afresh, driven byte by
// byte, with a recorder of everything it reports to its observer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/panel_model.h"

namespace vboard_test {

// Every report as a line: "cmd 12", "data F7", "violation ...", "refresh F7".
class Recorder final : public vboard::detail::PanelObserver {
  public:
    std::vector<std::string> reports;
    std::vector<vboard::Glass> glasses;

    void byte_received(bool data, std::uint8_t value) override {
        reports.push_back((data ? "data " : "cmd ") + vboard::hex_byte(value));
    }
    void violation(std::string text) override { reports.push_back("violation " + text); }
    void refreshed(std::uint8_t control, const vboard::Glass& glass) override {
        reports.push_back("refresh " + vboard::hex_byte(control));
        glasses.push_back(glass);
    }
    void note(std::string text, int count) override {
        reports.push_back("note " + text + " x" + std::to_string(count));
    }
};

// A model powered on afresh for each case, with its recorder.
struct Bench {
    Recorder recorder;
    vboard::detail::PanelModel panel{recorder};
    explicit Bench(const vboard::detail::PanelModel::Config& config) { panel.power_on(config); }
    void cmd(std::uint8_t command, std::initializer_list<std::uint8_t> data = {}, bool selected = true) {
        panel.clock_byte(command, false, selected);
        for (std::uint8_t byte : data) panel.clock_byte(byte, true, selected);
    }
    void ram(std::uint8_t command, std::uint8_t value, int count) {
        panel.clock_byte(command, false, true);
        for (int i = 0; i < count; ++i) panel.clock_byte(value, true, true);
    }
    // Both RAMs whole, through the power-on addressing of a fresh panel or 0x12.
    void fill(std::uint8_t bw, std::uint8_t red) {
        cmd(0x4E, {0});
        cmd(0x4F, {0, 0});
        ram(0x24, bw, 250 * 22);
        cmd(0x4E, {0});
        cmd(0x4F, {0, 0});
        ram(0x26, red, 250 * 22);
    }
    void wait() {
        for (int i = 0; i < 100 && panel.read_busy(); ++i) {}
    }
    // An activation with `control`, and its busy period waited out.
    void refresh(std::uint8_t control) {
        cmd(0x22, {control});
        cmd(0x20);
        wait();
    }
    void reset_pulse() {
        panel.set_reset(false);
        panel.set_reset(true);
    }
    // The reports of one kind ("note", "violation", "refresh"), in order,
    // taken out of the recorder: the next call sees only later ones.
    std::vector<std::string> take(const std::string& kind) {
        std::vector<std::string> picked;
        const std::string prefix = kind + " ";
        for (const std::string& report : recorder.reports)
            if (report.starts_with(prefix)) picked.push_back(report.substr(prefix.size()));
        std::erase_if(recorder.reports, [&](const std::string& report) { return report.starts_with(prefix); });
        return picked;
    }
};

// A panel present, with the power-on configuration.
inline const vboard::detail::PanelModel::Config kPanel{};

}  // namespace vboard_test
