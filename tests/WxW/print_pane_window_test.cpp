// A plot pane's printed page and graphic export: the four lists are placed on a page of
// printer size in the proportions of the screen, the export dialog keeps its choices in
// the program's export settings, and PlotWindow::exportplot writes files of the size and
// colours the pane shows, read back by the toolkit's image reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "WxW/export_dialog.h"
#include "WxW/plot_pane.h"
#include "WxW/print_pane.h"
#include "WxW/rules/export_rules.h"
#include "drawing/draw_list.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

// Colours compare by exact equality of all three channels, so a shade that is off by one does not
// match.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The packed value holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000
// unpacks to {255, 128, 0}.
Rgb palette_colour(int index) {
    const uint32_t rgb = palette_rgb24_of(process_palette(), index);
    return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
}

Rgb pixel(const wxImage& image, int x, int y) { return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}; }

// The list filled with one palette colour over its whole unit square.
void fill(DrawList& list, int colour) {
    // The header's count of 1 matches the single word put after it. The colour goes in before the
    // rectangle because the rectangle is drawn in the colour set ahead of it.
    list.put_header(DLcolorop6, 1);
    list.put(static_cast<uint32_t>(colour));
    list.put_rectf(SRect2{0, 0, 1, 1}, DLrectfill);
}

// A shown pane of w x h whose four lists are each filled with a colour of their own.
struct FilledPane {
    // Both pointers are plain because the toolkit owns windows: the pane is deleted together with
    // its parent frame.
    wxFrame* frame;
    PlotPane* pane;
    FilledPane(int w, int h) {
        frame = new wxFrame(nullptr, wxID_ANY, "pane");
        pane = new PlotPane(frame, 1, "filled");   // a frame's one child fills it
        frame->SetClientSize(w, h);
        pane->owned_page_list = std::make_unique<PageList>();
        pane->bind_page(&pane->owned_page_list);
        PageList& page = *pane->owned_page_list;
        fill(*page.DataList, process_palette().red);
        fill(*page.LabelList, process_palette().blue);
        fill(*page.HeaderList, process_palette().green);
        fill(*page.FooterList, process_palette().yellow);
        // The swap comes after all four fills and before the frame is shown, so the lists are
        // complete by the first paint.
        page.swap_lists();
        frame->Show();
        resize(w, h);
    }
    // Waits up to 2 seconds for the pane to follow its frame. The fatal assertion sits in this
    // void function because gtest does not allow one in a constructor; on failure it leaves this
    // function, not the calling test.
    void resize(int w, int h) {
        frame->SetClientSize(w, h);
        window_test::run_events_until([&] { return pane->GetSize() == wxSize(w, h); }, 2000);
        ASSERT_EQ(pane->GetSize(), wxSize(w, h));
    }
    ~FilledPane() {
        // Destroy on a frame only queues it; the deletion happens in idle time. The condition is
        // constantly false, so events are run for the full 50 ms to let that happen.
        frame->Destroy();
        window_test::run_events_until([] { return false; }, 50);
    }
};

struct Box {
    // An empty box is inside out, with its minimum at 2^30 and its maximum at -1, so the first
    // matching pixel replaces all four values. An x1 of -1 therefore means the colour was not
    // found.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
// Both ends are inclusive: a single match at (5, 7) gives x0 = x1 = 5 and y0 = y1 = 7, so x1 - x0
// is one less than the width in pixels.
Box box_of(const wxImage& image, const Rgb& colour) {
    Box box;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (pixel(image, x, y) == colour) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

// Handlers are registered for the whole process and wxImage takes ownership of them. The lookup
// first keeps a second test from adding the same handler again.
void add_image_handlers() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
}

TEST(PanePrint, ThePageHoldsEachListInItsPartOfAPrinterSizedPage) {
    FilledPane filled(400, 300);
    constexpr int kW = 3300, kH = 2550;
    wxBitmap bitmap(kW, kH);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        zephPrintout::draw_page(*filled.pane, dc);
        // The bitmap has to be released from the device context before it is converted, since a
        // bitmap still selected there may not be readable.
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage page = bitmap.ConvertToImage();
    struct Case {
        const char* list;
        int colour;
        double x, y, w, h;   // the part of the page, in device units
    };
    // The offsets are fractions of the page: 66 is 0.02 * 3300, 153 is 0.06 * 2550, 2244 is 0.68 *
    // 3300, and 2320 is 0.91 * 2550 = 2320.5 cut to a whole number.
    const Case cases[] = {
        {"data", process_palette().red, 66, 153, 0.64 * kW, 0.85 * kH},
        {"label", process_palette().blue, 2244, 153, 0.32 * kW, 0.85 * kH},
        {"footer", process_palette().yellow, 0, 2320, kW, 0.09 * kH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const Box box = box_of(page, palette_colour(c.colour));
        ASSERT_GE(box.x1, 0) << "the list is on the page";
        // One unit of slack on each side allows for rounding. The data list may thus run from 65
        // to 66 + 2112 + 1 = 2179 across the page.
        EXPECT_GE(box.x0, c.x - 1);
        EXPECT_GE(box.y0, c.y - 1);
        EXPECT_LE(box.x1, c.x + c.w + 1);
        EXPECT_LE(box.y1, c.y + c.h + 1);
        // The bounds above would also accept a tiny rectangle, so the size is checked from below
        // too: the data list must span more than 1900.8 units across and 1083.75 down.
        EXPECT_GT(box.x1 - box.x0, 0.9 * c.w) << "it fills its part";
        EXPECT_GT(box.y1 - box.y0, 0.5 * c.h);
    }
    // The limit is 0.06 * 2550 + 1 = 154, so the header ends where the data and label parts begin,
    // at 153, give or take the rounding unit.
    EXPECT_LE(box_of(page, palette_colour(process_palette().green)).y1, 0.06 * kH + 1) << "the header on top";
}

TEST(PaneExport, ABitmapHasTheWidthAskedAndThePanesProportions) {
    add_image_handlers();
    test_support::TempFolder folder;
    FilledPane filled(600, 450);
    const std::string base = folder.path("heat_03");
    // The path is passed without an extension; the export adds the one that belongs to the format
    // code.
    filled.pane->exportplot(base.c_str(), export_rules::kPng, 2048, 0);
    wxImage png;
    ASSERT_TRUE(png.LoadFile(base + ".png", wxBITMAP_TYPE_PNG));
    EXPECT_EQ(png.GetWidth(), 2048);
    // The height follows from the pane: 2048 * 450 / 600 = 1536.
    EXPECT_EQ(png.GetHeight(), 1536);
    // The export layout puts the data list at the page's left, the legend at its right.
    EXPECT_EQ(pixel(png, 2048 / 4, 1536 / 2), palette_colour(process_palette().red));
    // Whole-number arithmetic puts this sample at (1843, 768), well inside the legend, away from
    // edges where colours could blend.
    EXPECT_EQ(pixel(png, 2048 * 9 / 10, 1536 / 2), palette_colour(process_palette().blue));

    // The same pane is made square between two exports, which shows that the proportions are taken
    // at the time of the export: 1000 pixels wide now means 1000 high.
    filled.resize(500, 500);
    filled.pane->exportplot(base.c_str(), export_rules::kJpeg, 1000, 0);
    wxImage jpeg;
    ASSERT_TRUE(jpeg.LoadFile(base + ".jpg", wxBITMAP_TYPE_JPEG));
    // JPEG compression is lossy and exact colours cannot be expected back, so this picture is
    // checked by size alone.
    EXPECT_EQ(jpeg.GetWidth(), 1000);
    EXPECT_EQ(jpeg.GetHeight(), 1000);
}

TEST(PaneExport, VectorPagesTakeThePanesProportionsAndNarrowExportsWriteNothing) {
    test_support::TempFolder folder;
    FilledPane filled(600, 450);
    const std::string base = folder.path("page");
    filled.pane->exportplot(base.c_str(), export_rules::kEps, 1000, 0);
    const std::string eps = test_support::read_file(base + ".eps");
    // The page starts 50 units in from both axes: 50 + 1000 = 1050 across, and 50 + 1000 * 450 /
    // 600 = 800 up.
    EXPECT_NE(eps.find("%%BoundingBox: 50 50 1050 800\n"), std::string::npos) << eps.substr(0, 300);
    filled.pane->exportplot(base.c_str(), export_rules::kSvg, 1000, 0);
    EXPECT_NE(test_support::read_file(base + ".svg").find("<svg"), std::string::npos);

    const std::string narrow = folder.path("narrow");
    // A width of 0 is below the minimum of 64, and both a bitmap and a vector format are tried
    // because each must refuse it. The refusal shows up as a line in the process log.
    for (int code : {export_rules::kPng, export_rules::kEps}) filled.pane->exportplot(narrow.c_str(), code, 0, 0);
    for (const char* extension : {".png", ".eps"}) EXPECT_FALSE(std::filesystem::exists(narrow + extension));
    EXPECT_NE(window_test::process_log().find("Graphic export width must be at least 64 pixels."), std::string::npos);
}

// A pane that was never laid out has no size to take proportions from: its export is
// 4:3. A drawing without a pane writes no bitmap and raises nothing.
TEST(PaneExport, APaneWithoutASizeExportsA43PictureAndNoPaneNoPicture) {
    add_image_handlers();
    test_support::TempFolder folder;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "hidden");
    auto* pane = new PlotPane(frame, 1, "hidden");
    pane->SetSize(0, 0, 0, 0);
    pane->owned_page_list = std::make_unique<PageList>();
    pane->bind_page(&pane->owned_page_list);
    fill(*pane->owned_page_list->DataList, process_palette().red);
    pane->owned_page_list->swap_lists();
    const std::string base = folder.path("hidden");
    // A toolkit may impose a size of its own despite the request for 0 x 0, and the 4:3 fallback
    // would then go untested. That case is reported as a failure without leaving the test, so the
    // frame below is still destroyed.
    if (pane->GetSize().GetWidth() <= 0 || pane->GetSize().GetHeight() <= 0) {
        pane->exportplot(base.c_str(), export_rules::kPng, 640, 0);
        wxImage png;
        ASSERT_TRUE(png.LoadFile(base + ".png", wxBITMAP_TYPE_PNG));
        EXPECT_EQ(png.GetWidth(), 640);
        // With no pane size to go by, the height is 640 * 3 / 4 = 480.
        EXPECT_EQ(png.GetHeight(), 480);
    } else {
        ADD_FAILURE() << "the toolkit gave the pane a size: " << pane->GetSize().GetWidth();
    }
    frame->Destroy();

    FDrawing paneless;
    const std::string none = folder.path("none");
    // The call returns true although no file is written, so a caller cannot tell from the result
    // that a picture exists.
    EXPECT_NO_THROW(EXPECT_TRUE(paneless.exportplot(none.c_str(), export_rules::kPng, 800, 1)));
    EXPECT_FALSE(std::filesystem::exists(none + ".png"));
}

// The texts and states the dialog shows, read from its windows.
struct Shown {
    std::string format, pen, label;
    int slider = -1;
};
Shown shown(ExportDialog& dialog) {
    Shown s;
    // Each id in the table must belong to a radio button of the dialog, as the lookup is used
    // unchecked. If no button is set, the format stays empty.
    for (const auto& f : export_rules::kFormats)
        if (static_cast<wxRadioButton*>(dialog.FindWindow(f.id))->GetValue()) s.format = f.label;
    for (const auto& p : export_rules::kPens)
        if (static_cast<wxRadioButton*>(dialog.FindWindow(p.id))->GetValue()) s.pen = p.label;
    s.slider = static_cast<wxSlider*>(dialog.FindWindow(1306))->GetValue();
    // The search goes exactly two levels down, through the children of the dialog's children. If
    // several static texts are found, the last one is kept.
    for (wxWindow* child : dialog.GetChildren())
        for (wxWindow* inner : child->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(inner)) s.label = text->GetLabel().utf8_string();
    return s;
}

// SetValue changes the button without sending an event, so the event a user's click would raise is
// built here and handed to the button's handler, from where it can travel up to the dialog.
void click_radio(ExportDialog& dialog, int id) {
    auto* button = static_cast<wxRadioButton*>(dialog.FindWindow(id));
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// As with the radio buttons, moving the slider from code is silent. The position is set first and
// the scroll event that reports it is sent afterwards.
void move_slider(ExportDialog& dialog, int value) {
    auto* slider = static_cast<wxSlider*>(dialog.FindWindow(1306));
    slider->SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, 1306, value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

TEST(ExportDialogWindow, ChoicesStayInTheSettingsAfterCancel) {
    // The settings are shared by the whole process, so they are put back to their defaults here to
    // make the first readout independent of earlier tests, and again at the end for later ones.
    export_rules::export_settings() = {};
    {
        ExportDialog dialog(nullptr, "Graphic Export", 1);
        const Shown first = shown(dialog);
        EXPECT_EQ(first.format, "PNG");
        EXPECT_EQ(first.pen, "Thin");
        // One slider step is 64 pixels of width: 32 gives 2048, 40 gives 2560 and 1 gives 64.
        EXPECT_EQ(first.slider, 32);
        EXPECT_EQ(first.label, "2048 x 1536");
        // 1305 is the SVG button and 1310 the pen labelled 0.003, as the second dialog's readout
        // confirms.
        click_radio(dialog, 1305);
        click_radio(dialog, 1310);
        move_slider(dialog, 40);
        EXPECT_EQ(shown(dialog).label, "2560 x 1920");
        move_slider(dialog, 1);
        // The width is padded to four characters, hence the two leading blanks.
        EXPECT_EQ(shown(dialog).label, "  64 x 48");
        move_slider(dialog, 40);
        // ShowModal blocks until the dialog ends, so the answer has to be in place before the
        // call.
        window_test::Answerer cancel({window_test::press(5101)});
        EXPECT_EQ(dialog.ShowModal(), 0);
    }
    const export_rules::ExportSettings& kept = export_rules::export_settings();
    EXPECT_EQ(kept.format, export_rules::kSvg);
    EXPECT_EQ(kept.extension, ".svg");
    EXPECT_EQ(kept.width, 2560);
    EXPECT_EQ(kept.pen, 3);
    // A new dialog takes its starting state from the kept settings, so it opens on the choices
    // made before the cancel.
    ExportDialog next(nullptr, "Graphic Export", 4.0 / 3);
    const Shown again = shown(next);
    EXPECT_EQ(again.format, "SVG");
    EXPECT_EQ(again.pen, "0.003");
    EXPECT_EQ(again.slider, 40);
    EXPECT_EQ(again.label, "2560 x 1920");
    window_test::Answerer ok({window_test::press(5100)});
    EXPECT_EQ(next.ShowModal(), 1);
    export_rules::export_settings() = {};
}

}  // namespace
