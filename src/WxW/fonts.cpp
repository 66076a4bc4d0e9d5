#include "WxW/fonts.h"

#include <wx/settings.h>

#include "run/config.h"
#include "run/global_data.h"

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

// The editor font is the preferences' own when they name one.
void make_standard_fonts() {
    StandardFonts& fonts = standard_fonts();
    const Config* settings = global_data().preferences;
    if (settings && settings->custom_font && !settings->font_face.empty()) {
        fonts.editor = wxFont(wxFontInfo(settings->font_size > 0 ? settings->font_size : 10)
                                  .FaceName(wxString::FromUTF8(settings->font_face.c_str())));
    } else {
        fonts.editor = make_system_font(wxFONTWEIGHT_NORMAL, 10);
    }
    fonts.bold_small = make_system_font(wxFONTWEIGHT_BOLD, 8);
    fonts.bold_system = make_system_font(wxFONTWEIGHT_BOLD, 0);
    fonts.tiny = make_system_font(wxFONTWEIGHT_NORMAL, 6);
    fonts.normal = make_system_font(wxFONTWEIGHT_NORMAL, 10);
    fonts.bold_large = make_system_font(wxFONTWEIGHT_BOLD, 12);
}

void release_standard_fonts() { standard_fonts() = StandardFonts(); }
