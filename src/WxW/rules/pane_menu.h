// The pane menu's rules: its items in menu order, which of them a pane offers, and the
// text of its command list. The pane applies the states each time the menu opens.
#pragma once

#include <array>

struct PaneMenuItem {
    int id;
    const char* label;
    bool enabled;
};

// What the menu reads of the pane and its panel.
struct PaneMenuState {
    bool exploded = false;        // some pane of the panel is shown enlarged
    bool rotatable = false;       // the pane shows a 3D plot
    bool rotation_open = false;   // the side panel's rotation controls are open
};

// Maximize, Restore, Print, Preview, Export, Rotate, Zoom In (Z), Zoom Out (M), Cancel
// Zoom (0), Show Command List. Maximize is off while a pane is exploded, Restore while
// none is; Rotate needs a rotatable pane and closed rotation controls.
std::array<PaneMenuItem, 10> pane_menu_items(const PaneMenuState& state);

// The keyboard commands of an OpenGL pane, as "Show Command List" tells them.
extern const char* const kPaneCommandListText;
