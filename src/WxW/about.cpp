/*
 * Draws the start-up and Help picture: a background bitmap, an emblem and centred white text lines
 * taken from the global settings. The constructor loads the bitmaps, sizes the window to the
 * picture and shows it; a paint first moves the window, then draws. Hiding keeps the object, so
 * the same window can be shown again until the application's exit destroys it.
 */
#include "WxW/about.h"

#include <wx/dcclient.h>

#include "WxW/art/about_emblem.xpm"
#include "WxW/art/about_picture.xpm"
#include "WxW/rules/window_places.h"
#include "run/global_data.h"

wxBEGIN_EVENT_TABLE(About, wxDialog)
    EVT_PAINT(About::OnPaint)
    EVT_LEFT_DOWN(About::OnLeftDown)
wxEND_EVENT_TABLE()

About::About(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, "dialog") {
    // The parent must not be null here. This position leaves out the parent's own place on the
    // screen; the first paint corrects it.
    wxSize client = parent->GetClientSize();
    picture_ = wxBitmap(about_picture_xpm);
    SetSize((client.x - picture_.GetWidth()) / 2, (client.y - picture_.GetHeight()) / 2, picture_.GetWidth(),
            picture_.GetHeight());
    emblem_ = wxBitmap(about_emblem_xpm);
    Show();
}

void About::centre_over_parent() {
    wxWindow* parent = GetParent();
    if (!parent) return;
    wxPoint at = parent->GetPosition();
    wxSize size = parent->GetSize();
    Place place = about_place({at.x, at.y, size.x, size.y});
    Move(place.x, place.y);
}

void About::OnPaint(wxPaintEvent&) {
    centre_over_parent();
    wxPaintDC dc(this);
    // The fonts are made at the first paint and kept. A width of 0 lets the toolkit choose the
    // width that suits the pixel height.
    if (!title_font_.IsOk()) {
        title_font_ = wxFont(wxFontInfo(wxSize(0, 36)).Family(wxFONTFAMILY_ROMAN).Italic().Bold());
        text_font_ = wxFont(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_ROMAN).Italic().Bold());
    }
    dc.DrawBitmap(picture_, 0, 0, true);
    dc.DrawBitmap(emblem_, 20, 14, true);
    const GlobalData& settings = global_data();
    struct Line {
        double height_fraction;
        const wxFont& font;
        wxString text;
    };
    const Line lines[] = {
        {0.1, title_font_, wxString::FromUTF8(settings.short_title.c_str())},
        {0.5, text_font_, wxString::FromUTF8(settings.banner[kTagline].c_str())},
        {0.6, text_font_, wxString::FromUTF8(settings.build_text.c_str())},
        {0.7, text_font_, wxString::FromUTF8(settings.banner[kRightsNotice].c_str())},
        {0.8, text_font_, wxString::FromUTF8(settings.banner[kWebAddress].c_str())},
    };
    dc.SetTextForeground(*wxWHITE);
    // Positions come from the constants, not from the bitmap, so a picture of another size needs
    // them changed too. A text 200 pixels wide starts at kCentre - 100.
    constexpr int kCentre = kAboutWidth / 2 + 10;
    for (const Line& line : lines) {
        dc.SetFont(line.font);
        wxSize extent = dc.GetTextExtent(line.text);
        dc.DrawText(line.text, kCentre - extent.x / 2, static_cast<int>(line.height_fraction * kAboutHeight));
    }
}

void About::OnLeftDown(wxMouseEvent&) { Hide(); }

void hide_about_window() {
    if (About* about = global_data().about_window) about->Hide();
}
