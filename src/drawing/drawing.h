// Drawing: the device-independent drawing surface through which every picture is made.
// A caller picks one of the page's lists, sets a user window, chooses colours and
// fonts and calls primitives in user coordinates; each primitive maps its points onto
// the unit square of the current list and appends one display-list record to that
// list's load list. Nothing is drawn on a device here: the front end swaps the load
// lists into view (FDrawing), the plot file saves them (writeplot) and the page export
// writes them as EPS or SVG (export_page).
//
//     Drawing d;
//     d.style = &style;                        // borrowed; set before fonts and texts
//     d.select_list(1);                        // a paneless drawing has no list yet
//     d.set_window_xy(true, 0, 0, 2, 1);
//     d.line_xy(0, 0, 2, 1);
//
// Primitives come with user points (DPoint2), with plain coordinates (suffix _xy) and
// mapped with a flags word (suffix _mapped or _log): bit 0 takes the natural logarithm
// of x, bit 1 of y, before the mapping (the window of a logarithmic axis holds
// logarithms). None of them tests its arguments: callers keep a window of non-zero size.
// A drawing is written by one thread at a time; only the main thread reads its lists.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/containers/dvector.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/bounds.h"
#include "baselib/numerics/dtransform.h"
#include "baselib/numerics/points.h"
#include "drawing/page_list.h"

class BFile;
class BString;
class BStringVector;
class BVector;
struct DecadeRange;
struct NiceStep;
struct PlotStyle;
struct RanTable;
struct ViewPoint;

// The user rectangle that maps onto the current list's unit square: origin and size.
struct UserWindow {
    double x0 = 0;
    double y0 = 0;
    double w = 0;
    double h = 0;
};

class Drawing {
public:
    // Bits of the flags word of the mapped forms.
    static constexpr int kLogX = 1;
    static constexpr int kLogY = 2;

    // A paneless drawing without a style: no current list until select_list.
    Drawing();
    // init, connect(pane), then the style.
    Drawing(void* pane, PlotStyle* plot_style);
    // Frees the page (on the main thread, PageList) and the work vectors.
    virtual ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Asks the connected pane to repaint; the batch program has no panes.
    virtual void redraw() {}
    virtual void warning(const char* message) {}

    // Style, current list and pane none, list_id 1, the flags 0, a new page of five
    // empty lists. The window, ranges and transforms are kept.
    void init();
    // Binds the drawing to a pane; the batch program only stores it and sets list_id 1.
    void connect(void* new_pane);
    // The redraw the front end runs when the connected 3D pane is turned (1, 3 and 4 the
    // mesher's diagnostic views, 2 the status mesh, 5 the plot's own redraw); nothing
    // without a pane, nor in the batch program.
    void set_redraw_kind(int kind);

    // ---- list selection and mapping ----

    // 1 to 4 make DataList, LabelList, HeaderList or FooterList current; any other n
    // leaves the current list but is kept in list_id (and switches off the aspect
    // stretch of set_window).
    void select_list(int n);
    // Width over height of list n on a 4:3 page in the export layout; 1 for other n.
    static double list_aspect(int n);
    // window := origin (x0, y0), size (x1 - x0, y1 - y0); with aspect on a list 1 to 4
    // the size is stretched to the list's aspect, the lower left corner kept.
    void set_window(const DRect2& rect, bool aspect);
    void set_window_xy(bool aspect, double x0, double y0, double x1, double y1);
    SPoint map_xy(double x, double y) const;
    SPoint map_point(const DPoint2& p) const { return map_xy(p.x, p.y); }
    SPoint map_log(const DPoint2& p, int flags) const { return map_log_xy(flags, p.x, p.y); }
    SPoint map_log_xy(int flags, double x, double y) const;
    // The vector forms fill unit_path.
    void map_points(const DPoint2Vector& points);
    // count points from the 1-based array from element first.
    void map_slice(const DPoint2* points, int first, int count);
    void map_vectors(const DVector& x, const DVector& y);
    void map_points_log(const DPoint2Vector& points, int flags);
    void map_vectors_log(const DVector& x, const DVector& y, int flags);
    // The projection of a 3D point through view, mapped through the window.
    SPoint project(const DPoint3& p) const;

    // ---- colours and pens ----

    void color(int pen, int brush) { list().color(static_cast<uint16_t>(pen), static_cast<uint16_t>(brush)); }
    void pencolor(int c) { list().pencolor(static_cast<uint16_t>(c)); }
    void brushcolor(int c) { list().brushcolor(static_cast<uint16_t>(c)); }
    void penwidth(int w) { list().penwidth(static_cast<uint16_t>(w)); }
    void penstyle(int s) { list().penstyle(static_cast<uint32_t>(s)); }

    // ---- primitives ----

    void move(const DPoint2& p) { list().move(map_point(p)); }
    void move_xy(double x, double y) { list().move(map_xy(x, y)); }
    void move_mapped(const DPoint2& p, int flags) { list().move(map_log(p, flags)); }
    void move_log_xy(int flags, double x, double y) { list().move(map_log_xy(flags, x, y)); }
    void draw(const DPoint2& p) { list().draw(map_point(p)); }
    void draw_xy(double x, double y) { list().draw(map_xy(x, y)); }
    void draw_mapped(const DPoint2& p, int flags) { list().draw(map_log(p, flags)); }
    void draw_log_xy(int flags, double x, double y) { list().draw(map_log_xy(flags, x, y)); }
    void line(const DPoint2& a, const DPoint2& b) { list().line(map_point(a), map_point(b)); }
    void line_xy(double x0, double y0, double x1, double y1) { list().line(map_xy(x0, y0), map_xy(x1, y1)); }
    void line_mapped(const DPoint2& a, const DPoint2& b, int flags) {
        list().line(map_log(a, flags), map_log(b, flags));
    }
    void line_log_xy(int flags, double x0, double y0, double x1, double y1) {
        list().line(map_log_xy(flags, x0, y0), map_log_xy(flags, x1, y1));
    }
    void rect(const DRect2& r) { list().put_rectf(unit_rect(r, 0), DLrect); }
    void rect_mapped(const DRect2& r, int flags) { list().put_rectf(unit_rect(r, flags), DLrect); }
    void rectfill(const DRect2& r) { list().put_rectf(unit_rect(r, 0), DLrectfill); }
    void ellipse(const DRect2& r) { list().put_rectf(unit_rect(r, 0), DLellipse); }
    void ellipsefill(const DRect2& r) { list().put_rectf(unit_rect(r, 0), DLellipsefill); }
    void arc(const DRect2& r, double start, double end) {
        list().put_arc(unit_rect(r, 0), DLarc, static_cast<float>(start), static_cast<float>(end));
    }
    void arcfill(const DRect2& r, double start, double end) {
        list().put_arc(unit_rect(r, 0), DLarcfill, static_cast<float>(start), static_cast<float>(end));
    }
    void clipwin(const DRect2& r) { list().clipwin(unit_rect(r, 0)); }
    // The rectangle in user values, in logarithms on the logarithmic axes.
    void clipwin_axes(const DRect2& r) { list().clipwin(unit_rect(r, log_flags)); }
    void unclip() { list().unclip(); }
    // Polygon records hold at most 16383 points (longer paths are split by the list); an
    // empty vector writes nothing.
    void poly(const DPoint2Vector& points);
    void poly_slice(const DPoint2* points, int first, int count);
    void poly_vectors(const DVector& x, const DVector& y);
    void poly_mapped(const DPoint2Vector& points, int flags);
    void poly_vectors_log(const DVector& x, const DVector& y, int flags);
    void polyfill(const DPoint2Vector& points);
    void polyfill_vectors(const DVector& x, const DVector& y);
    void poly3(const DPoint2& a, const DPoint2& b, const DPoint2& c);
    void polyfill3(const DPoint2& a, const DPoint2& b, const DPoint2& c);
    // The elliptic arc from its start point p (not its centre) with radii ra, rb, start
    // angle, signed sweep (radians), tolerance t in user units and tilt of the axes, as
    // DLline segments: at least 5, none turning more than 0.17453 rad.
    void arc_poly(const DPoint2& p, double ra, double rb, double start, double sweep, double tolerance,
                  double tilt);
    // Shaft and two head strokes, built in unit coordinates; the head is head times the shaft.
    void arrow(const DPoint2& from, const DPoint2& to, double head);
    void arrow_at(const DPoint2& p, const DPoint2& vector, double head) {
        arrow(p, DPoint2{p.x + vector.x, p.y + vector.y}, head);
    }
    // A triangle filled in fill with the sides of bits drawn in edge: bit 4 p2-p3, bit 2
    // p3-p1, bit 1 p1-p2.
    void fill_triangle(const DPoint2& p1, const DPoint2& p2, const DPoint2& p3, int fill, int edge, int bits);
    // Corners and side points in turn (p1 corner, p2 side point, ...); bit 1 the side
    // p1-p2-p3, bit 4 p3-p4-p5, bit 2 p5-p6-p1, drawn as one polyline; bits above 6 the
    // whole outline.
    void fill_curved_triangle(const DPoint2 (&p)[6], int fill, int edge, int bits);
    // Nine points around the cell filled; the sides of bits drawn straight between the
    // first three.
    void fill_triangle9(const DPoint2 (&p)[9], int fill, int edge, int bits);
    // The 2D line between two projected 3D points.
    void line3d(const DPoint3& p, const DPoint3& q) { list().line(project(p), project(q)); }

    // ---- fonts and text ----

    // DLtxfont with the style's face; a negative angle gets 360 added. The size counts
    // text lines per list height; weight 2 italic, 4 bold.
    void txfont(int size, int weight, int angle);
    // The style's first text size (35 by default) or its second (45), with its weight.
    void text_font(int angle);
    void large_font(int angle);
    void sized_font(int size, int angle);
    void txcenter(double h, double v) { list().txcenter(static_cast<float>(h), static_cast<float>(v)); }
    void txcolor(int colour, int flag) { list().txcolor(static_cast<uint16_t>(colour), static_cast<uint8_t>(flag)); }
    // DLmove to the point, then DLprint unless the text is empty.
    void print(const DPoint2& p, const char* text);
    // DLmove to (x, y), then DLprint when the text is not null.
    void print_xy(const char* text, double x, double y);
    // DLprint at the list's current point.
    void print_here(const char* text) { list().print(text); }
    void print_mapped(const DPoint2& p, const char* text, int flags);
    void print_log_xy(const char* text, int flags, double x, double y);
    // The text centred above the axis frame in the style's text colour.
    void title(const char* text);
    // DLmove to the projected 3D point, then DLprint unless the text is empty.
    void print3d(const DPoint3& p, const char* text);
    // The same for a string; nothing when it is empty.
    void print3d_string(const DPoint3& p, const BString& text);
    // Two texts centred at 0.6 and 0.4 of the window's height in gray90 (an empty 3D
    // picture's message).
    void center_texts(const char* text1, const char* text2);

    // ---- axes, scales and level legends (axes.h) ----

    // The data range, the logarithmic flags, the frame, the margins and the window, then
    // DLsetplotmap with flags as passed. flags bit 0 asks for a logarithmic x axis, bit 1
    // for y; a non-positive lower limit reverts that axis to linear with a warning.
    // equal asks for one scale on both axes; extra has no effect.
    void set_range(int flags, bool equal, int extra, double x0, double y0, double x1, double y1);
    void set_range_rect(const DRect2& rect, int flags, bool equal, int extra);
    // The rectangle widened by 5% of its span on each side (in logarithms on a positive
    // logarithmic axis), then set_range.
    void set_range_margin(const DRect2& rect, int flags, bool equal);
    // margin_window := frame widened by the tick-label margins; the window set from it.
    void set_margins();
    // The frame in the axis colour, then both axes, linear or logarithmic.
    void draw_axes(const char* x_title, const char* y_title);
    // set_range_margin then draw_axes: a framed, labelled 2D plot area.
    void frame_axes(const DRect2& rect, int flags, bool equal, const char* x_title, const char* y_title);
    // Range from the first and last x and the y bounds, the axes, the curve in the
    // curve colour.
    void graph_xy(const DVector& x, const DVector& y, int flags, bool equal, const char* x_title,
                  const char* y_title);
    void x_axis_setup(const char* title);
    void y_axis_setup(const char* title);
    void x_axis_linear(const char* title);
    void y_axis_linear(const char* title);
    void x_axis_log(const char* title);
    void y_axis_log(const char* title);
    // A tick at p on one frame edge (and its partner at q on the opposite edge) along v,
    // as the style's tick mode draws it.
    void tick_major(int mode, const DPoint2& p, const DPoint2& q, const DPoint2& v);
    void tick_minor(int mode, const DPoint2& p, const DPoint2& q, const DPoint2& v);

    // A nice step for about n intervals between lo and hi (slack 0.01 in every caller).
    static void nice_step(int n, NiceStep& result, double lo, double hi, double slack);
    // Nice linear levels, at most 64 and never none; extend encloses the range, snap
    // makes the list start at lo and end at hi. Returns the count.
    static int nice_levels(int n, DVector& levels, bool extend, bool snap, double lo, double hi);
    // Decade span and density for about n logarithmic levels between two natural logs.
    static void log_decades(int n, DecadeRange& result, double ln_lo, double ln_hi);
    // Logarithmic levels up to the first above hi; include_below adds the one just below
    // lo. Returns the count.
    static int nice_log_levels(int n, DVector& levels, bool include_below, double lo, double hi);

    // The legend of a contour (letters) or painted (colour boxes) plot in its own
    // window of the current list; plot_number 2 or more skips the header lines.
    void draw_level_legend(const DVector& levels, bool show_minmax, bool per_value_exponent, bool painted,
                           const BStringVector& header, double min, double max, int plot_number);
    // The name at (x, y) and the value right-aligned at the value column.
    void legend_row(const char* name, int digits, int e, double y, double x, double value_column, double value);
    void legend_value(int digits, int e, double y, double value_column, double value);

    // ---- labelled curves and contour bands (labelled_curves.h) ----

    // The curve in axis space, labelled with text (when not null) away from placed.
    void curve_xy(const DVector& x, const DVector& y, DPoint2Vector& placed, const char* text);
    void curve_points(const DPoint2Vector& points, DPoint2Vector& placed, const char* text);
    // The runs of points a mask selects (curve_mask), each drawn as curve_xy draws.
    void curve_labeled(const DVector& x, const DVector& y, DPoint2Vector& placed, const char* text,
                       const BVector& mask);
    void curve_masked(const DPoint2Vector& points, DPoint2Vector& placed, const char* text, const BVector& mask);
    // result[i] = (x[i], y[i]) in axis space (logarithms on the logarithmic axes).
    void axis_points(DPoint2Vector& result, const DVector& x, const DVector& y);
    void axis_points_of(DPoint2Vector& result, const DPoint2Vector& points);
    // The polyline, and the text at a point of it away from the labels in placed, which
    // gets the new label's position.
    void labeled_poly(const DPoint2Vector& points, DPoint2Vector& placed, const char* text);
    // The triangle painted in the colour bands of levels (values vary linearly); with
    // no_floor the part below the lowest level stays unpainted.
    void paint_triangle(const DPoint2& p1, const DPoint2& p2, const DPoint2& p3, const DVector& levels, bool no_floor,
                        double value1, double value2, double value3);

    // ---- 3D box and view (view_point.cpp) ----

    // The scene box and its scales: box a copy of the given one (natural logarithms on
    // the axes flags bits 0, 1, 2 ask for and whose minimum is positive), the drawn
    // bounds factor times the box about its centre, one scale on x and y with equal, on
    // all three with cubic; frame and data_range the square that holds every projected
    // corner. An x or y range that is not positive is an internal fault.
    void set_box3d(const Bounds& scene, int flags, bool equal, bool is_cubic, int ignored, double factor);
    // Aims the viewpoint at box and places its eye, then builds view (centred, scaled,
    // turned to the eye, with perspective at the viewpoint's distance) and rotation.
    void set_view(ViewPoint& viewpoint);
    // ---- 3D primitives (drawing3d.cpp) ----
    // Each projects its points through view and the window. The _log forms take the
    // natural logarithm of x, y, z first for flags bits 0, 1, 2; the _at forms put
    // 2D points at height z.

    SPoint project_xyz(double x, double y, double z) const { return project(DPoint3{x, y, z}); }
    SPoint project_log(const DPoint3& p, int flags) const;
    SPoint project_xyz_log(int flags, double x, double y, double z) const {
        return project_log(DPoint3{x, y, z}, flags);
    }
    void move3d(const DPoint3& p) { list().move(project(p)); }
    void move3d_xyz(double x, double y, double z) { list().move(project_xyz(x, y, z)); }
    void move3d_log(const DPoint3& p, int flags) { list().move(project_log(p, flags)); }
    void move3d_log_xyz(int flags, double x, double y, double z) { list().move(project_xyz_log(flags, x, y, z)); }
    void draw3d(const DPoint3& p) { list().draw(project(p)); }
    void draw3d_xyz(double x, double y, double z) { list().draw(project_xyz(x, y, z)); }
    void draw3d_log(const DPoint3& p, int flags) { list().draw(project_log(p, flags)); }
    void draw3d_log_xyz(int flags, double x, double y, double z) { list().draw(project_xyz_log(flags, x, y, z)); }
    void line3d_log(const DPoint3& p, const DPoint3& q, int flags) {
        list().line(project_log(p, flags), project_log(q, flags));
    }
    void line3d_at(const DPoint2& p, const DPoint2& q, double z) {
        list().line(project_xyz(p.x, p.y, z), project_xyz(q.x, q.y, z));
    }
    void line3d_log_at(const DPoint2& p, const DPoint2& q, int flags, double z) {
        list().line(project_xyz_log(flags, p.x, p.y, z), project_xyz_log(flags, q.x, q.y, z));
    }
    // DLrect and DLrectfill of the two projected corners.
    void rect3d(const DPoint3& a, const DPoint3& b);
    void rectfill3d(const DPoint3& a, const DPoint3& b);
    // DLmove to the first point, DLdraw to each further one.
    void poly3d(const DPoint3Vector& points);
    // Nothing when x has fewer than 2 entries or y or z is shorter than x.
    void poly3d_vectors(const DVector& x, const DVector& y, const DVector& z);
    void poly3d_at(const DPoint2Vector& points, double z);
    void poly3d_vectors_at(const DVector& x, const DVector& y, double z);
    // A horizontal elliptic arc at height z from the start point, radii ra and rb, from
    // the start angle through sweep (radians), in steps of at most 10 degrees and at
    // least five per arc.
    void arc3d(const DPoint2& start, double z, double ra, double rb, double start_angle, double sweep);
    // The same steps as separate lines, each clipped to the rectangle first.
    void arc3d_clipped(const DPoint2& start, const DRect2& clip, double z, double ra, double rb, double start_angle,
                       double sweep);
    // The orientation figure of the rotation controls: the unit cube's far edges, the
    // three axis arrows and four red lines from the top's centre (angles in radians).
    void draw_axis_tripod(double distance, double zenith, double azimuth);

    // The line between projected corners i and j unless either is the hidden one.
    void box_edge(int i, int j, int hidden);
    // The nine box edges away from the corner nearest the eye, the axis names and, unless
    // no_values, the end values of the box (x min, y min, z min, x max, y max, z max).
    void draw_box3d_axes(const DRect3& values, const char* x_name, const char* y_name, const char* z_name,
                         bool no_values);
    // One axis along the edge from corner a to corner b, its texts set off away from
    // corner c; flip right-aligns the values.
    void box_axis(int a, int b, int c, bool flip, const char* name, double first, double second, bool no_values);

    // ---- OpenGL records (drawing_gl.cpp): into the page's data list, whatever list is current ----

    // DLglBoundBox of the box (x min, x max, y min, y max, z min, z max); the box is then
    // widened by a tenth of each range on each side, and its outline and the axis letters
    // X, Y and Z are written as a grey line list.
    void gl_box(DRect3& box);
    // Vertices (x, y, z, colour index) and triangles of vertex numbers from 1.
    void gl_triangles(const SPoint4Vector& vertices, const LPoint3Vector& cells);
    // Black lines between pairs of vertex numbers of the last vertex record.
    void gl_lines(const LPointVector& pairs);
    // Grey lines between successive pairs of the points.
    void gl_line_list(const SPoint3Vector& points);

    // ---- plot file and export ----

    // The page's first four lists into the plot file under the ids 4n to 4n + 3: here
    // on the main thread, else through task 24 and a wait (only the main thread reads
    // display lists).
    void writeplot(BFile& stream, int n);
    // Task 24: DrawList::write_list of the four lists; nothing without a page.
    void write_lists(BFile& stream, int n);
    // Task 50: the page as file.eps (kind 2) or file.svg (kind 3) on a page width wide
    // and 3 width / 4 high, in the export layout; other kinds write nothing. A width
    // below kSmallestPageWidth is refused with a trap before any file is made.
    void export_page(const char* file, int kind, int width, int pen_width);
    // The narrowest page export_page writes. Font sizes and device points are whole
    // units of the page, and the smallest text (a legend row of 45 to the label list's
    // height) comes out 0.014 of the width high: 7 units at this width, readable; half
    // of it leaves 3 and 4 unit text, and a width below 4 leaves a page 0 high.
    static constexpr int kSmallestPageWidth = 512;

    DrawList* current = nullptr;
    std::unique_ptr<PageList> page;
    void* pane = nullptr;            // the front end's pane, not owned
    PlotStyle* style = nullptr;      // borrowed
    int32_t list_id = 1;
    uint8_t log_x = 0;
    uint8_t log_y = 0;
    uint8_t log3_x = 0;
    uint8_t log3_y = 0;
    uint8_t log3_z = 0;
    uint8_t cubic = 0;
    uint16_t log_flags = 0;          // bit 0 log_x, bit 1 log_y
    UserWindow window;
    SPointVector unit_path;          // unit points of polygon records, reused
    DPoint2Vector corner_path;       // user points of filled shapes, reused
    DRect2 frame;                    // the axis frame in axis space
    DPoint2 frame_centre;
    DRect2 data_range;               // user values of the 2D axes
    DRect2 margin_window;            // frame widened by the tick-label margins
    DPoint2 frame_size;              // frame extent in axis space
    DPoint2 char_size;               // one tick-label text line in axis units of x and of y
    DPoint3Vector band_poly;         // work polygons of band painting: x, y, value
    DPoint3Vector rest_poly;
    DPoint2Vector fill_poly;
    RanTable* label_random = nullptr;   // label placement; borrowed, the job's (null: the process's)
    DTransform view;                 // world to view of a 3D picture
    // The 3D scene of set_box3d and set_view; corners 1 to 8 are (x0,y0,z0), (x1,y0,z0),
    // (x1,y1,z0), (x0,y1,z0), then the same at z1.
    Bounds box;                      // the scene box, in logarithms on the log3 axes
    DPoint3 scale3;                  // per-axis scale: the scaled box is about 1 wide
    DRect3 box3;                     // the box in axis space
    float label_offset = 1;          // the drawn box over the data box
    DTransform rotation;             // the two turns of view, without scale or distance
    DPoint3 corners_axis[9];         // the box's own corners
    DPoint3 corners_view[9];         // the drawn bounds' corners
    DPoint2 corners_proj[9];         // corners_view seen through view

private:
    // The current list; a trap when none is selected yet.
    DrawList& list();
    // The page's data list; a trap without a page.
    DrawList& gl_list();
    SRect2 unit_rect(const DRect2& r, int flags) const;
    void put_unit_path(int op) { list().put_poly(unit_path, op); }
};
