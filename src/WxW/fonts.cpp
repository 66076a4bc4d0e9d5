#include "WxW/fonts.h"

#include <wx/settings.h>


wxFont make_system_font(wxFontWeight weight, int size) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetWeight(weight);
    if (size > 0) font.SetPointSize(size);
    return font;
}

StandardFonts& standard_fonts() {
    static StandardFonts fonts;
    return fonts;
}

// The editor font starts as the system's; the start-up then gives it the preferences'
// own when they hold one.
void make_standard_fonts() {
    StandardFonts& fonts = standard_fonts();
    fonts.editor = make_system_font(wxFONTWEIGHT_NORMAL, 10);
    fonts.bold_small = make_system_font(wxFONTWEIGHT_BOLD, 8);
    fonts.bold_system = make_system_font(wxFONTWEIGHT_BOLD, 0);
    fonts.tiny = make_system_font(wxFONTWEIGHT_NORMAL, 6);
    fonts.normal = make_system_font(wxFONTWEIGHT_NORMAL, 10);
    fonts.bold_large = make_system_font(wxFONTWEIGHT_BOLD, 12);
}

void release_standard_fonts() { standard_fonts() = StandardFonts(); }
