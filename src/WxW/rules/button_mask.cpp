/*
 * Turns a job's button mask into a list of on and off switches, using a fixed table from bits to
 * commands. The caller carries out the switches; this code only remembers the last mask, so a
 * repeated one costs nothing. For 0x1D9 the bits 1, 8, 16, 64, 128 and 256 switch their commands
 * on, and 2, 4 and 32 switch theirs off.
 */
#include "WxW/rules/button_mask.h"

#include "WxW/rules/command_ids.h"

namespace {

struct Governed {
    MaskTarget target;
    int id;
};

struct MaskBit {
    unsigned value;
    std::vector<Governed> commands;
};

using enum MaskTarget;

const std::vector<MaskBit>& mask_bits() {
    static const std::vector<MaskBit> bits = {
        {1, {{item, command::kRunScript}, {tool, command::kRunScript},
             {item, command::kDomainReview}, {tool, command::kDomainReview}}},
        {2, {{menu, kStopMenuWhole}, {tool, command::kStopTool}}},
        {4, {{item, command::kShowEditor}, {tool, command::kShowEditor}}},
        {8, {{item, command::kShowPlots}, {tool, command::kShowPlots}}},
        {16, {{menu, kEditMenuWhole}}},
        {32, {{item, command::kNextFrame}, {item, command::kBackFrame}, {item, command::kRestartFrames},
              {item, command::kLastFrame}, {item, command::kSelectFrame}, {item, command::kMovie},
              {item, command::kExportMovie}, {item, command::kFrameDelay}, {item, command::kStopMovie}}},
        {64, {{item, command::kPrintScript}, {tool, command::kPrintScript},
              {item, command::kPrintPreview}, {item, command::kPrintSetup}}},
        {128, {{item, command::kSaveScript}, {tool, command::kSaveScript},
               {item, command::kSaveAs}, {item, command::kSaveCopyAs}}},
        {256, {{item, command::kClose}}},
    };
    return bits;
}

}  // namespace

std::vector<MaskSwitch> ButtonMask::apply(unsigned mask) {
    std::vector<MaskSwitch> switches;
    // The start value -1 differs from any mask made of the table's bits, 0 to 511, so even a first
    // mask of 0 gives the full list.
    if (static_cast<long>(mask) == last_) return switches;
    for (const MaskBit& bit : mask_bits())
        for (const Governed& command : bit.commands)
            switches.push_back({command.target, command.id, (mask & bit.value) != 0});
    last_ = static_cast<long>(mask);
    return switches;
}
