// zephPrintout: one printed page of a plot pane. The page holds the pane's four lists in
// the proportions of the screen: data 64 % of the width by 85 % of the height, the label
// (legend) 32 % beside it, the header the top 6 % and the footer the bottom 9 %.
// PlotPane's Print, Preview and Export commands (print_pane.cpp) make and use it.
#pragma once

#include <wx/print.h>

class PlotPane;

class zephPrintout : public wxPrintout {
public:
    zephPrintout(const wxString& title, PlotPane* pane);

    bool OnBeginDocument(int start_page, int end_page) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override;

    // The page on a device context of its own size, as OnPrintPage draws it.
    static void draw_page(PlotPane& pane, wxDC& dc);

private:
    PlotPane* pane_;
};
