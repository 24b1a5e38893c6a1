// The notes of a refresh cycle: each kind counted as it comes and reported
// once, with its count, when the cycle ends (at 0x20 and at the end of the
// run); the registers relied on after a reset pulse named together.
#include "model/panel_model.h"
#include "model/registers.h"

namespace vboard::detail {

void PanelModel::note(NoteKind kind, std::string text, unsigned registers, int key) {
    for (PendingNote& pending : notes_) {
        if (pending.kind == kind && pending.key == key) {
            ++pending.count;
            pending.registers |= registers;
            return;
        }
    }
    notes_.push_back({kind, key, std::move(text), 1, registers});
}

void PanelModel::relied_on(unsigned registers) {
    if (const unsigned kept = registers & kept_across_reset_) note(NoteKind::KeptAcrossReset, {}, kept);
}

void PanelModel::report_notes() {
    for (PendingNote& pending : notes_) {
        if (pending.kind == NoteKind::KeptAcrossReset) {
            pending.text = "registers of cmd";
            for (std::size_t i = 0; i < kRegisters.size(); ++i)
                if (pending.registers & (1u << i)) pending.text += " " + hex_byte(kRegisters[i]);
            pending.text += " set before a reset pulse and relied on after it (kept, assumed)";
        }
        observer_.note(std::move(pending.text), pending.count);
    }
    notes_.clear();
}

}  // namespace vboard::detail
