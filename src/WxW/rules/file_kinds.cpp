/*
 * Supplies the file commands with chooser filters, the classification of extensions, the starting
 * text of a new script and the preview frame's rectangle. The functions are independent of each
 * other and keep no changing state. The filter table is indexed directly by the open mode, so its
 * row order and the mode constants must change together.
 */
#include "WxW/rules/file_kinds.h"

#include <algorithm>
#include <cctype>

namespace {

// Keep in step with open_mode: row k is the filter of mode k.
const char* const kFilters[] = {
    "Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|DXF(*.dxf)|*.dxf|OBJ(*.obj)|*.obj|All Files(*)|*.*",
    "Graphics(*.pg8)|*.pg8|Scripts(*.pde)|*.pde|DXF(*.dxf)|*.dxf|OBJ(*.obj)|*.obj|All Files(*)|*.*",
    "DXF(*.dxf)|*.dxf|Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|OBJ(*.obj)|*.obj|All Files(*)|*.*",
    "OBJ(*.obj)|*.obj|Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|DXF(*.dxf)|*.dxf|All Files(*)|*.*",
    "All Files(*)|*.*|Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|DXF(*.dxf)|*.dxf",
};

constexpr int kPreviewOffset = 16;

}  // namespace

const char* file_filter(int mode) {
    // The range check keeps the table index valid; a mode of -1 or 5 ends up at row 0.
    if (mode < open_mode::kScript || mode > open_mode::kAnyFile) mode = open_mode::kScript;
    return kFilters[mode];
}

FileKind file_kind(const std::string& extension) {
    std::string upper(extension);
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    struct Mark {
        const char* text;
        FileKind kind;
    };
    // The first mark found decides, in this order.
    const Mark marks[] = {{".PDE", FileKind::script}, {".PG", FileKind::plot}, {".DXF", FileKind::dxf},
                          {".OBJ", FileKind::obj}};
    // find accepts the mark at any position, so ".pg8" matches ".PG" and a full name would match
    // too. Text containing two marks goes to the earlier row, which makes the row order part of
    // the rule. An empty extension matches nothing and is classed as other.
    for (const Mark& mark : marks)
        if (upper.find(mark.text) != std::string::npos) return mark.kind;
    return FileKind::other;
}

// The string is built once, on the first call, and the returned reference stays valid until the
// program's statics are destroyed, so callers need no copy.
const std::string& new_script_text() {
    static const std::string text =
        "{ Fill in the following sections (removing comment marks ! if necessary),\n"
        "  and delete those that are unused.}\n"
        "TITLE 'New Problem'     { the problem identification }\n"
        "COORDINATES cartesian2  { coordinate system, 1D,2D,3D, etc }\n"
        "VARIABLES        { system variables }\n"
        "  u              { choose your own names }\n"
        "! SELECT         { method controls }\n"
        "! DEFINITIONS    { parameter definitions }\n"
        "! INITIAL VALUES\n"
        "EQUATIONS        { PDE's, one for each variable }\n"
        "  div(grad(u))=0 { one possibility }\n"
        "! CONSTRAINTS    { Integral constraints }\n"
        "BOUNDARIES       { The domain definition }\n"
        "  REGION 1       { For each material region }\n"
        "    START(0,0)   { Walk the domain boundary }\n"
        "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "! TIME 0 TO 1    { if time dependent }\n"
        "MONITORS         { show progress }\n"
        "PLOTS            { save result displays }\n"
        "  CONTOUR(u)\n"
        "END\n";
    return text;
}

Place preview_rect(const Place& notebook, int display_width, int display_height) {
    int x = notebook.x + kPreviewOffset;
    int y = notebook.y + kPreviewOffset;
    // The limit is measured from the shifted corner: a notebook at x = 100 and 900 wide on a
    // display of 1000 starts its preview at 116 and is cut to 884.
    return {x, y, std::min(notebook.width, display_width - x), std::min(notebook.height, display_height - y)};
}
