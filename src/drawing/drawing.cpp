/*
 * Turns user coordinates into points of the current list's unit square and hands them on as
 * polygon records. A caller picks a list with select_list, then sets the user window, because the
 * aspect correction depends on the list number. The poly methods share one pattern: a map method
 * refills the shared buffer unit_path, indexed from 1, and put_unit_path follows with the op. Each
 * mapping therefore overwrites the previous one and has to be used before the next call.
 */
#include "drawing/drawing.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "run/job_window.h"

namespace {

// Width over height of the four lists on a 4:3 page, by list number (DataList 1 to
// FooterList 4); they go with the export layout of PageList::set_export_layout.
constexpr double kListAspect[5] = {1, 256.0 / 255.0, 128.0 / 255.0, 200.0 / 9.0, 400.0 / 27.0};

double log_if(bool take, double v) { return take ? std::log(v) : v; }

}  // namespace

// ---- construction and binding ----

Drawing::Drawing() {
    TRACE("Drawing::Drawing");
    init();
}

// init must run first, since it nulls the pane and style that the next two steps set.
Drawing::Drawing(void* new_pane, PlotStyle* plot_style) {
    TRACE("Drawing::Drawing");
    init();
    connect(new_pane);
    style = plot_style;
}

Drawing::~Drawing() { page.reset(); }

// Leaves current null although list_id is 1, so list() traps until select_list has run.
void Drawing::init() {
    style = nullptr;
    current = nullptr;
    pane = nullptr;
    list_id = 1;
    log_x = log_y = log3_x = log3_y = log3_z = cubic = 0;
    log_flags = 0;
    page = std::make_unique<PageList>();
}

// The kind is not kept here, so a call made while no pane is bound has no effect.
void Drawing::set_redraw_kind(int kind) {
    if (pane) job_window::set_pane_redraw_kind(pane, kind);
}

void Drawing::connect(void* new_pane) {
    TRACE("Drawing::connect");
    list_id = 1;
    pane = new_pane;
}

DrawList& Drawing::list() {
    if (!current) rt_trap("Drawing without a current list: select_list must come first");
    return *current;
}

// ---- list selection and mapping ----

void Drawing::select_list(int n) {
    // A number outside 1 to 4 is still recorded, while current keeps pointing at the earlier list;
    // set_window then applies no aspect correction.
    list_id = n;
    if (n >= PageList::data_list && n <= PageList::footer_list && page) current = page->list(n);
}

double Drawing::list_aspect(int n) { return n >= 1 && n <= 4 ? kListAspect[n] : 1; }

// With aspect set, one side of the window grows so that equal x and y ranges get equal scales on
// the page. The origin stays put. For list 3 (aspect 22.2) a 10 by 10 window becomes 222.2 wide;
// for list 2 (about 0.502) it becomes about 19.9 high.
void Drawing::set_window(const DRect2& rect, bool aspect) {
    window = UserWindow{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
    if (!aspect || list_id < 1 || list_id > 4) return;
    double e = list_aspect(list_id);
    if (e > 1)
        window.w *= e;
    else if (e < 1)
        window.h /= e;
}

void Drawing::set_window_xy(bool aspect, double x0, double y0, double x1, double y1) {
    set_window(DRect2{x0, y0, x1, y1}, aspect);
}

// Narrowing to float comes last, so large user offsets cancel in double precision. With x0 = 10
// and w = 20, x = 15 gives 0.25. Points outside the window are not clipped and land outside 0 to
// 1; w and h must not be zero.
SPoint Drawing::map_xy(double x, double y) const {
    return SPoint{static_cast<float>((x - window.x0) / window.w), static_cast<float>((y - window.y0) / window.h)};
}

// The window must already hold natural logarithms on a flagged axis, as only the point is
// converted here: with x0 = 0 and w = ln 100, x = 10 gives 0.5. Flagged coordinates must be
// positive.
SPoint Drawing::map_log_xy(int flags, double x, double y) const {
    return map_xy(log_if(flags & kLogX, x), log_if(flags & kLogY, y));
}

void Drawing::map_points(const DPoint2Vector& points) {
    int n = points.length();
    unit_path.resize(n);
    for (int i = 1; i <= n; ++i) unit_path[i] = map_point(points[i]);
}

// first is the array index of the first point taken: first 5 and count 3 read elements 5 to 7. A
// negative count gives an empty path.
void Drawing::map_slice(const DPoint2* points, int first, int count) {
    unit_path.resize(std::max(count, 0));
    for (int i = 1; i <= count; ++i) unit_path[i] = map_point(points[first + i - 1]);
}

// The shorter vector sets the number of points; surplus values of the longer one are ignored.
void Drawing::map_vectors(const DVector& x, const DVector& y) {
    int n = std::min(x.length(), y.length());
    unit_path.resize(n);
    for (int i = 1; i <= n; ++i) unit_path[i] = map_xy(x[i], y[i]);
}

void Drawing::map_points_log(const DPoint2Vector& points, int flags) {
    int n = points.length();
    unit_path.resize(n);
    for (int i = 1; i <= n; ++i) unit_path[i] = map_log(points[i], flags);
}

void Drawing::map_vectors_log(const DVector& x, const DVector& y, int flags) {
    int n = std::min(x.length(), y.length());
    unit_path.resize(n);
    for (int i = 1; i <= n; ++i) unit_path[i] = map_log_xy(flags, x[i], y[i]);
}

SPoint Drawing::project(const DPoint3& p) const {
    DPoint2 seen;
    view.apply(seen, p);
    return map_point(seen);
}

// Corners keep their order, so a rectangle given with x0 above x1 stays reversed.
SRect2 Drawing::unit_rect(const DRect2& r, int flags) const {
    SPoint a = map_log_xy(flags, r.x0, r.y0);
    SPoint b = map_log_xy(flags, r.x1, r.y1);
    return SRect2{a.x, a.y, b.x, b.y};
}

// ---- polygons ----

void Drawing::poly(const DPoint2Vector& points) {
    map_points(points);
    put_unit_path(DLpoly);
}

void Drawing::poly_slice(const DPoint2* points, int first, int count) {
    map_slice(points, first, count);
    put_unit_path(DLpoly);
}

void Drawing::poly_vectors(const DVector& x, const DVector& y) {
    map_vectors(x, y);
    put_unit_path(DLpoly);
}

void Drawing::poly_mapped(const DPoint2Vector& points, int flags) {
    map_points_log(points, flags);
    put_unit_path(DLpoly);
}

void Drawing::poly_vectors_log(const DVector& x, const DVector& y, int flags) {
    map_vectors_log(x, y, flags);
    put_unit_path(DLpoly);
}

void Drawing::polyfill(const DPoint2Vector& points) {
    map_points(points);
    put_unit_path(DLpolyfill);
}

void Drawing::polyfill_vectors(const DVector& x, const DVector& y) {
    map_vectors(x, y);
    put_unit_path(DLpolyfill);
}

void Drawing::poly3(const DPoint2& a, const DPoint2& b, const DPoint2& c) {
    unit_path.resize(3);
    unit_path[1] = map_point(a);
    unit_path[2] = map_point(b);
    unit_path[3] = map_point(c);
    put_unit_path(DLpoly);
}

void Drawing::polyfill3(const DPoint2& a, const DPoint2& b, const DPoint2& c) {
    unit_path.resize(3);
    unit_path[1] = map_point(a);
    unit_path[2] = map_point(b);
    unit_path[3] = map_point(c);
    put_unit_path(DLpolyfill);
}
