// About: the borderless picture window shown over the main window at start-up and
// from Help > About; a left click hides it. It keeps itself centred over the main
// window at every paint.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/font.h>

class About : public wxDialog {
public:
    explicit About(wxWindow* parent);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void centre_over_parent();

    wxBitmap picture_;
    wxBitmap emblem_;
    wxFont title_font_;
    wxFont text_font_;

    wxDECLARE_EVENT_TABLE();
};

// Hides the About window when one exists: most commands and every question do.
void hide_about_window();
