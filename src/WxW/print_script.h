// EditPrint: the printout of a script editor's text. The text is laid out in pages with
// the editor's own styles inside the margins of the program's page setup (15 mm each at
// start-up), measured once per print job; the pages carry the text alone. The job
// notebook's Print Script and Print Preview commands (print_script.cpp) make them.
#pragma once

#include <vector>
#include <wx/print.h>

class EditPage;

class EditPrint : public wxPrintout {
public:
    explicit EditPrint(EditPage* editor, const wxString& title = "");

    void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

    // The text positions where the pages end, after GetPageInfo.
    const std::vector<int>& page_ends() const { return page_ends_; }
    const wxRect& print_rect() const { return print_rect_; }

private:
    // Makes a screen pixel of the printout one on the device.
    void scale_dc(wxDC& dc);

    EditPage* editor_;
    std::vector<int> page_ends_;
    wxRect page_rect_;
    wxRect print_rect_;
};
