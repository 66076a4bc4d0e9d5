// Fonts and texts of the drawing surface, and the page's way into the plot file and
// the page export.
#include "baselib/runtime/bfile.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing/vector_export.h"
#include "run/task_list.h"

namespace {

constexpr float kTitleHorizontal = 0.5f;
constexpr float kTitleVertical = -1;   // the title sits above the frame's top

}  // namespace

// ---- fonts and text ----

void Drawing::txfont(int size, int weight, int angle) {
    // The angle is cut to a signed 16-bit number, and a negative one gets one full turn added, so
    // -90 reaches the list as 270.
    int degrees = static_cast<int16_t>(angle);
    if (degrees < 0) degrees += 360;
    int face = style ? style->face : 0;
    list().txfont(face, static_cast<uint16_t>(weight), degrees, static_cast<float>(static_cast<uint16_t>(size)));
}

void Drawing::text_font(int angle) {
    txfont(static_cast<int>(style ? style->size1 : PlotStyle::kSize1), style ? style->weight : 0, angle);
}

void Drawing::large_font(int angle) {
    txfont(static_cast<int>(style ? style->size2 : PlotStyle::kSize2), style ? style->weight : 0, angle);
}

void Drawing::sized_font(int size, int angle) { txfont(size, style ? style->weight : 0, angle); }

// The move is recorded even for a null or empty text, so such a call still shifts the list's
// current point to p.
void Drawing::print(const DPoint2& p, const char* text) {
    list().move(map_point(p));
    if (text && *text) list().print(text);
}

void Drawing::print_xy(const char* text, double x, double y) {
    list().move(map_xy(x, y));
    if (text) list().print(text);
}

void Drawing::print_mapped(const DPoint2& p, const char* text, int flags) {
    list().move(map_log(p, flags));
    if (text && *text) list().print(text);
}

void Drawing::print_log_xy(const char* text, int flags, double x, double y) {
    list().move(map_log_xy(flags, x, y));
    if (text) list().print(text);
}

// Font, colour and alignment go into the list before the text because records take effect in
// order. They are not put back afterwards, so later texts inherit the title's settings until they
// choose their own.
void Drawing::title(const char* text) {
    if (!text) return;
    text_font(0);
    txcolor(style ? style->text_colour : 0, 0);
    txcenter(kTitleHorizontal, kTitleVertical);
    print(DPoint2{frame_centre.x, frame.y1}, text);
}

void Drawing::print3d(const DPoint3& p, const char* text) {
    if (!text || !*text) return;
    list().move(project(p));
    list().print(text);
}

// ---- plot file and export ----

void Drawing::writeplot(BFile& stream, int n) {
    TRACE("Drawing::writeplot");
    if (is_thread_at(kMainThreadIndex)) {
        write_lists(stream, n);
        return;
    }
    // The semaphore, the stream and this object are handed over by address, so the wait below has
    // to stay: returning earlier would destroy the semaphore on this stack while the queued task
    // still refers to it.
    BSemaphore reply;
    task_list().push(kTaskWriteLists, this, n, &stream, 0, nullptr, &reply, current_thread_index(-1));
    reply.wait("Drawing::writeplot");
}

void Drawing::write_lists(BFile& stream, int n) {
    if (!page) return;
    // Each page takes four consecutive list numbers, in the order data, label, header, footer: n =
    // 2 writes lists 8 to 11.
    DrawList::write_list(page->DataList.get(), stream, 4 * n);
    DrawList::write_list(page->LabelList.get(), stream, 4 * n + 1);
    DrawList::write_list(page->HeaderList.get(), stream, 4 * n + 2);
    DrawList::write_list(page->FooterList.get(), stream, 4 * n + 3);
}

void Drawing::export_page(const char* file, int kind, int width, int pen_width) {
    if (!page || (kind != VectorExport::kEps && kind != VectorExport::kSvg)) return;
    // Only the low 16 bits of the width count, and the check below sees the cut value: 65636 is
    // treated as 100.
    int page_width = static_cast<uint16_t>(width);
    if (page_width < kSmallestPageWidth)
        rt_trap(format_text("Page width %d is below the smallest page width, %d", page_width, kSmallestPageWidth)
                    .c_str());
    VectorExport exporter;
    // The page is four units wide to three high, rounded down: a width of 1000 gives a height of
    // 750.
    exporter.init(page_width, 3 * page_width / 4, pen_width);
    // The layout is restored however the export ends: a refused op stops it with a trap.
    struct ExportLayout {
        PageList& lists;
        explicit ExportLayout(PageList& p) : lists(p) { lists.set_export_layout(); }
        ~ExportLayout() { lists.reset_layout(); }
    } layout(*page);
    if (kind == VectorExport::kEps) exporter.write_eps(file, *page);
    if (kind == VectorExport::kSvg) exporter.write_svg(file, *page);
}
