// The desktop program's standard fonts, made at start-up from the toolkit's system font.
#pragma once

#include <wx/font.h>

// The system font with the weight and, when size is positive, that point size.
wxFont make_system_font(wxFontWeight weight, int size);

// The six standard fonts: the editor font, bold 8 points, bold at the system size,
// normal 6, normal 10 and bold 12 points.
struct StandardFonts {
    wxFont editor;
    wxFont bold_small;
    wxFont bold_system;
    wxFont tiny;
    wxFont normal;
    wxFont bold_large;
};
StandardFonts& standard_fonts();
void make_standard_fonts();
// At exit, while the toolkit still runs.
void release_standard_fonts();
