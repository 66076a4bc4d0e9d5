/*
 * Builds the pane menu as a fresh table computed from the state passed in, so a changed state
 * shows only after another call.
 */
#include "WxW/rules/pane_menu.h"

#include "WxW/rules/command_ids.h"

// clang-format off
const char* const kPaneCommandListText = "GL Window Keyboard Commands :\n-----------------------------\nL: Rotate Left   R: Rotate Right\nU: Rotate Up     D: Rotate Down\nArrow Keys  : Pan L/R/Up/Down\nShift-Mouse : Pan L/R/Up/Down\nSpace bar : start/stop spinning\n< : Slower spin rate\n> : Faster spin rate";
// clang-format on

std::array<PaneMenuItem, 10> pane_menu_items(const PaneMenuState& state) {
    using namespace command;
    // The rows must match the array's size of ten: one too few would leave a last item with a null
    // label, one too many would not compile.
    return {{
        {kPaneMaximize, "Maximize", !state.exploded},
        {kPaneRestore, "Restore", state.exploded},
        {kPanePrint, "Print", true},
        {kPrintPreview, "Preview", true},
        {kPaneExport, "Export", true},
        {kPaneRotate, "Rotate", state.rotatable && !state.rotation_open},
        {kPaneZoomIn, "Zoom In (Z)", true},
        {kPaneZoomOut, "Zoom Out (M)", true},
        {kPaneCancelZoom, "Cancel Zoom (0)", true},
        {kPaneCommandList, "Show Command List", true},
    }};
}
