// ButtonMask: which menu items, tools and whole menus a job's button-state mask turns
// on and off. Each bit governs a fixed set of commands; a command outside the table
// (New Script, Open File, Open Recent, Import, View File, Exit, Stop Batch, Help) keeps
// its state whatever the mask. The main window applies the switches that apply returns.
//
//     for (const MaskSwitch& s : mask.apply(0x1D9)) set_enabled(s.target, s.id, s.enabled);
#pragma once

#include <vector>

enum class MaskTarget { item, tool, menu };

// The two menus a mask switches as a whole, by their id in MaskSwitch.
constexpr int kStopMenuWhole = 0;
constexpr int kEditMenuWhole = 1;

struct MaskSwitch {
    MaskTarget target;
    int id;          // command id; for a whole menu kStopMenuWhole or kEditMenuWhole
    bool enabled;
};

class ButtonMask {
public:
    // The switches of the mask: every governed command, enabled when its bit is 1.
    // Empty when the mask equals the last one applied, which is then left as it is.
    std::vector<MaskSwitch> apply(unsigned mask);

    // -1 until the first mask.
    long last() const { return last_; }

private:
    long last_ = -1;
};
