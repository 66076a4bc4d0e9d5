// The replay of display lists onto device contexts: lists written through the list's
// own writers are replayed into memory bitmaps, and the pixels are read back. Damaged
// lists (as a plot file may hold them) draw what is sound in them and nothing else;
// a refused record in a pane's paint is logged and the program goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>

#include "WxW/play_list.h"
#include "WxW/plot_pane.h"
#include "baselib/numerics/bounds.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

constexpr int kW = 200;
constexpr int kH = 150;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// A DLcolorop6 record: the colour for pen and brush, a solid pen of width 1.
void colour6(DrawList& list, uint32_t index) {
    list.put_header(DLcolorop6, 1);
    list.put(index);
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

Rgb palette_colour(int index) {
    const uint32_t rgb = palette_rgb24_of(process_palette(), index);
    return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
}
const Rgb kWhite{255, 255, 255};

// A list whose records are on show (written, then swapped in as the display half).
struct Shown {
    DrawList list;
    void show() { list.swap(); }
};

// The list replayed (with clipping) into a white bitmap of w x h.
wxImage replayed(DrawList& list, int w = kW, int h = kH, int pen = 1) {
    wxBitmap bitmap(w, h);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WPlayList player(w, h, 0, pen);
        player.replay(&list, dc, true);
        dc.SelectObject(wxNullBitmap);
    }
    return bitmap.ConvertToImage();
}

Rgb pixel(const wxImage& image, int x, int y) { return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)}; }

// The pixel at the device point of a unit point over the whole page.
Rgb at_unit(const wxImage& image, float u, float v) {
    return pixel(image, static_cast<int>(image.GetWidth() * u), static_cast<int>(image.GetHeight() * (1 - v)));
}

SPointVector square(float x0, float y0, float x1, float y1) {
    SPointVector points;
    points.push(SPoint{x0, y0});
    points.push(SPoint{x1, y0});
    points.push(SPoint{x1, y1});
    points.push(SPoint{x0, y1});
    return points;
}

int count_colour(const wxImage& image, const Rgb& colour) {
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) n += pixel(image, x, y) == colour;
    return n;
}

TEST(PlayList, FilledShapesTakeTheirPaletteColoursWhereTheListPutsThem) {
    const Palette& palette = process_palette();
    Shown s;
    s.list.color(palette.black, palette.red);
    s.list.put_poly(square(0, 0, 0.5f, 0.5f), DLpolyfill);
    colour6(s.list, palette.blue);
    s.list.put_rectf(SRect2{0.5f, 0.5f, 1, 1}, DLrectfill);
    s.show();
    const wxImage image = replayed(s.list);
    EXPECT_EQ(at_unit(image, 0.25f, 0.25f), palette_colour(palette.red));
    EXPECT_EQ(at_unit(image, 0.75f, 0.75f), palette_colour(palette.blue));
    EXPECT_EQ(at_unit(image, 0.25f, 0.75f), kWhite);
    EXPECT_EQ(at_unit(image, 0.75f, 0.25f), kWhite);
}

TEST(PlayList, TheUnitSquareFillsTheDeviceWithYUpward) {
    Shown s;
    s.list.move(SPoint{0, 0});
    s.show();
    wxBitmap bitmap(1000, 750);
    wxMemoryDC dc(bitmap);
    WPlayList player(1000, 750, 0, 3);
    player.replay(&s.list, dc, true);
    const VectorExport& map = player.mapping();
    EXPECT_EQ(map.ox, 0);
    EXPECT_EQ(map.oy, 750);   // unit (0, 0) at (0, H)
    EXPECT_EQ(map.ox + map.sx, 1000);   // unit (1, 1) at (W, 0)
    EXPECT_EQ(map.oy - map.sy, 0);
    EXPECT_EQ(player.pen_pixels(), 2);   // base width 3 at 1000 x 750
    EXPECT_EQ(s.list.device_rect.sx, 1000);   // kept for the read-out
}

TEST(PlayList, PenAndFontRecordsFollowTheirWords) {
    struct Case {
        const char* what;
        uint32_t word;
        int pixels;
        wxPenStyle style;
    };
    const Case cases[] = {
        {"short dash, width byte 5", 0x05020001u, 1, wxPENSTYLE_SHORT_DASH},
        {"solid, width byte 0", 0x00000001u, 1, wxPENSTYLE_SOLID},
        {"solid, width byte 4", 0x04000001u, 3, wxPENSTYLE_SOLID},
        {"dot-dash", 0x00030001u, 1, wxPENSTYLE_DOT_DASH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown s;
        s.list.put_header(DLcolorop6, 1);
        s.list.put(c.word);
        s.list.txfont(0, 0, 0, 8);
        s.show();
        wxBitmap bitmap(1000, 750);
        wxMemoryDC dc(bitmap);
        WPlayList player(1000, 750, 0, 1);
        s.list.set_viewport(0, 0, 1, 0.8f);   // 600 pixels high
        player.replay(&s.list, dc, true);
        EXPECT_EQ(player.pen_pixels(), c.pixels);
        EXPECT_EQ(player.pen_style(), c.style);
        EXPECT_EQ(player.font_pixels(), 75);
    }
}

// Each replay starts with no remembered colour: the second list's record that names
// the colour the first list ended with still sets it.
TEST(PlayList, EveryReplayStartsWithNoRememberedColours) {
    const Palette& palette = process_palette();
    Shown first, second;
    colour6(first.list, palette.green);
    colour6(second.list, palette.green);
    second.list.put_rectf(SRect2{0, 0, 1, 1}, DLrectfill);
    first.show();
    second.show();
    wxBitmap bitmap(kW, kH);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WPlayList player(kW, kH, 0, 1);
        player.replay(&first.list, dc, true);
        player.replay(&second.list, dc, true);
        dc.SelectObject(wxNullBitmap);
    }
    EXPECT_EQ(at_unit(bitmap.ConvertToImage(), 0.5f, 0.5f), palette_colour(palette.green));
}

TEST(PlayList, TextIsDrawnInItsColourAtItsPoint) {
    const Palette& palette = process_palette();
    Shown s;
    s.list.txcolor(palette.black, 0);
    s.list.txfont(0, 0, 0, 4);
    s.list.txcenter(0.5f, 0.5f);
    s.list.move(SPoint{0.5f, 0.5f});
    s.list.print("MMMM");
    s.show();
    const wxImage image = replayed(s.list);
    int left = kW, right = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (pixel(image, x, y) == Rgb{0, 0, 0}) left = std::min(left, x), right = std::max(right, x);
    ASSERT_LT(left, right) << "no black text";
    EXPECT_NEAR((left + right) / 2.0, kW / 2.0, 6);   // centred on the point
}

// What a plot file may hold: the sound records draw, the rest is passed over.
TEST(PlayList, DamagedRecordsAreSkippedAndTheRestDraws) {
    const Palette& palette = process_palette();
    struct Case {
        const char* what;
        void (*damage)(DrawList&);
    };
    const Case cases[] = {
        {"colour index beyond the palette", [](DrawList& l) { colour6(l, 60000); }},
        {"brush index 0", [](DrawList& l) { l.brushcolor(0); }},
        {"op beyond the table", [](DrawList& l) { l.put_header(60, 2), l.put(1), l.put(2); }},
        {"font size 0", [](DrawList& l) { l.put_header(DLtxfont, 1), l.put(0x00008000u); }},
        {"record cut short", [](DrawList& l) { l.put_header(DLrectfill, 1), l.put(0); }},
        {"huge and not finite points",
         [](DrawList& l) {
             SPointVector p = square(0, 0, 1e30f, 1e30f);
             p.push(SPoint{kNaN, 0.5f});
             l.put_poly(p, DLpoly);
             l.line(SPoint{kNaN, 0}, SPoint{1, 1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown s;
        colour6(s.list, palette.red);
        c.damage(s.list);
        s.list.put_rectf(SRect2{0, 0, 0.5f, 0.5f}, DLrectfill);
        s.show();
        const wxImage image = replayed(s.list);
        EXPECT_EQ(at_unit(image, 0.25f, 0.25f), palette_colour(palette.red));
        EXPECT_EQ(at_unit(image, 0.75f, 0.75f), kWhite);
    }
}

TEST(PlayList, APolygonWithAFalseCountReadsNoFurtherThanTheList) {
    Shown s;
    s.list.put_header(DLpolyfill, 0x7FFFFFF0u);   // the long header
    s.list.put_float(0.1f);
    s.list.put_float(0.1f);
    s.show();
    const wxImage image = replayed(s.list);   // returns: the count stops at the list's end
    EXPECT_EQ(at_unit(image, 0.5f, 0.5f), kWhite);
    EXPECT_GT(count_colour(image, kWhite), kW * kH - kW);
}

TEST(PlayList, RefusedRecordsEndTheReplayWithTheirFault) {
    struct Case {
        int op;
        const char* message;
    };
    for (const Case& c : {Case{DLflood, "FLOOD NOT SUPPORTED"}, Case{DLgetimage, "GETIMAGE NOT SUPPORTED"},
                          Case{DLputimage, "PUTIMAGE NOT SUPPORTED"}}) {
        Shown s;
        s.list.put_header(c.op, 0);
        s.show();
        wxBitmap bitmap(kW, kH);
        wxMemoryDC dc(bitmap);
        WPlayList player(kW, kH, 0, 1);
        try {
            player.replay1(s.list, dc, true);
            ADD_FAILURE() << c.message << " not raised";
        } catch (const RTException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// A pane whose list holds a refused record logs the fault from its paint and keeps
// the program running; the records before it are painted.
TEST(PlayList, APaneSurvivesAListItCannotPaint) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "replay", wxDefaultPosition, wxSize(400, 300));
    auto* pane = new PlotWindow(frame, "broken");
    pane->owned_page_list = std::make_unique<PageList>();
    pane->bind_page(&pane->owned_page_list);
    DrawList& data = *pane->owned_page_list->DataList;
    colour6(data, process_palette().red);
    data.put_rectf(SRect2{0, 0, 1, 1}, DLrectfill);
    data.put_header(DLflood, 0);
    data.swap();
    frame->Show();
    pane->surface(surface_kind::kData)->Refresh();
    ASSERT_TRUE(window_test::run_events_until(
        [] { return window_test::process_log().find("Plot replay stopped: FLOOD NOT SUPPORTED") != std::string::npos; },
        10000));
    EXPECT_NE(data.device_rect.sx, 0);   // the replay mapped the list before the fault
    frame->Destroy();
    window_test::run_events_until([] { return false; }, 100);
}

TEST(PlayList, TheBoundingBoxRecordIsReadAndItsLengthChecked) {
    Shown s;
    colour6(s.list, 1);
    s.list.put_header(DLglBoundBox, 6);
    for (float v : {-1.0f, 2.0f, -3.0f, 4.0f, -5.0f, 6.0f}) s.list.put_float(v);
    s.show();
    Bounds box;
    box.clear_box();
    WPlayList::read_bound_box(s.list, box);
    EXPECT_EQ(box.box.x0, -1);
    EXPECT_EQ(box.box.x1, 2);
    EXPECT_EQ(box.box.y0, -3);
    EXPECT_EQ(box.box.y1, 4);
    EXPECT_EQ(box.box.z0, -5);
    EXPECT_EQ(box.box.z1, 6);

    Shown none;
    colour6(none.list, 1);
    none.show();
    Bounds untouched;
    untouched.clear_box();
    WPlayList::read_bound_box(none.list, untouched);
    EXPECT_EQ(untouched.box.x0, 1e300);

    Shown bad;
    bad.list.put_header(DLglBoundBox, 5);
    for (int i = 0; i < 5; ++i) bad.list.put_float(0);
    bad.show();
    try {
        WPlayList::read_bound_box(bad.list, box);
        ADD_FAILURE() << "a five-word box was read";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.what(), "Drawlist DLglBoundBox Inconsistency!");
    }
}

TEST(PlayList, BitmapExportSavesThePageAndSaysWhenItCouldNot) {
    // The program registers the image handlers at start-up; the test session may not.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    test_support::TempFolder folder;
    PageList page;
    colour6(*page.DataList, process_palette().blue);
    page.DataList->put_rectf(SRect2{0, 0, 1, 1}, DLrectfill);
    page.swap_lists();
    WPlayList player(kW, kH, 0, 1);
    const std::string base = folder.path("plot");
    ASSERT_TRUE(player.exportbitmap(base.c_str(), 4, page, nullptr));
    wxImage png;
    ASSERT_TRUE(png.LoadFile(base + ".png", wxBITMAP_TYPE_PNG));
    EXPECT_EQ(png.GetWidth(), kW);
    EXPECT_EQ(pixel(png, kW / 2, kH / 2), palette_colour(process_palette().blue));

    ASSERT_TRUE(player.exportbitmap(base.c_str(), 5, page, nullptr));
    EXPECT_TRUE(std::filesystem::exists(base + ".jpg"));
    const std::string kept = folder.path("PLOT.JPG.old");
    ASSERT_TRUE(player.exportbitmap(kept.c_str(), 5, page, nullptr));
    EXPECT_TRUE(std::filesystem::exists(kept));

    const std::string nowhere = folder.path("missing/plot");
    EXPECT_FALSE(player.exportbitmap(nowhere.c_str(), 4, page, nullptr));
    EXPECT_FALSE(player.exportbitmap(base.c_str(), 3, page, nullptr));   // not a bitmap kind
}

}  // namespace
