// Contour lines, field lines, painted bands and the boundary of a plot base's 2D plot
// mesh, drawn through the drawing's primitives. The lines are traced by ContourTracer
// (the levels of a contour plot on the job's workers); here they get their colours,
// tags and trace-file dumps, in the order of the levels.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/axes.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "geometry/mesh/finder.h"
#include "output/plots/contour_trace.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/cell_ranges.h"

namespace {

constexpr int kCheckCells = 4096;     // PDEData::checkpoint after every so many cells
constexpr int kTagsPerPhase = 4;      // tagged lines per level, open and closed each
constexpr int kShortestTagged = 4;    // fewer points than this are never tagged
constexpr int kFeatureOff = 255;      // FEATUREPLOT at its default: feature sides not drawn
constexpr double kSeedTolerance = 1e-6;

int side_vertex(const CoreMesh& mesh, int c, int k, int which) {
    return mesh.nodix(c, which == 1 ? k % 3 + 1 : (k + 1) % 3 + 1);
}

DPoint2 node_xy(const CoreMesh& mesh, int n) { return DPoint2{mesh.pos[n].x, mesh.pos[n].y}; }

void set_level_colour(Drawing& d, int i, int count) {
    const int colour = PlotStyle::color_index(d.style, i, count);
    d.pencolor(colour);
    d.txcolor(colour, 0);
}

void contour_font(Drawing& d) {
    const double size2 = d.style ? d.style->size2 : PlotStyle::kSize2;
    d.txfont(static_cast<int>(10 + size2), 0, 0);
}

// The points of a traced line after its header, in the form of the plot mesh's dumps.
void dump_line(FILE* trace, const std::string& header, const DPoint2Vector& points) {
    if (trace) dump_points(trace, header.c_str(), points);
}

// The lines of one level in the order they were traced: each line's phase and number
// of points, its points one after another.
struct LevelLines {
    std::vector<int> phases, lengths;
    std::vector<DPoint2> points;

    void add(const DPoint2Vector& line, int phase) {
        phases.push_back(phase);
        lengths.push_back(line.length());
        for (int j = 1; j <= line.length(); ++j) points.push_back(line[j]);
    }
};

// The lines of every level, traced on the job's workers a level at a time, each with a
// tracer of its own.
std::vector<LevelLines> trace_levels(CoreMesh& mesh, const DVector& data, const DVector& levels, const PDEData* run) {
    std::vector<LevelLines> traced(static_cast<size_t>(levels.length()));
    cell_ranges::for_ranges(run, find_thread_context(-1)->index, cell_ranges::Ranges(1, levels.length(), 1),
                            "contour levels", [&](int first, int last, int, int) {
                                ContourTracer tracer(mesh, data);
                                for (int i = first; i <= last; ++i) {
                                    LevelLines& lines = traced[static_cast<size_t>(i - 1)];
                                    tracer.trace_level(levels[i], [&](const DPoint2Vector& line, int phase) {
                                        lines.add(line, phase);
                                    });
                                }
                            });
    return traced;
}

// All lines of one level, each level tagged on at most four long open lines and four
// long closed ones.
void draw_contour(CoreMesh& mesh, const LevelLines& lines, DPoint2Vector& line, Drawing& d, DPoint2Vector& placed,
                  const char* tag, FILE* trace, double level) {
    TRACE_OWNED("PlotMesh::draw_contour", mesh.thread);
    mesh.thread = static_cast<int16_t>(find_thread_context(-1)->index);
    std::string header;
    if (trace) header = format_text("CONTOUR %c %g\n", tag && tag[0] ? tag[0] : '-', level);
    int tagged[2] = {0, 0};
    size_t at = 0;
    for (size_t k = 0; k < lines.phases.size(); ++k) {
        const int phase = lines.phases[k];
        line.resize(0);
        for (int j = 0; j < lines.lengths[k]; ++j) line.push(lines.points[at++]);
        dump_line(trace, header, line);
        const bool tag_it = tag && line.length() >= kShortestTagged && tagged[phase] < kTagsPerPhase;
        if (tag_it) ++tagged[phase];
        d.curve_points(line, placed, tag_it ? tag : nullptr);
    }
}

// One field line from the seed in cell c.
void start_field(CoreMesh& mesh, ContourTracer& tracer, Drawing& d, const DPoint2& seed, int c, int line,
                 FILE* trace) {
    TRACE_OWNED("PlotMesh::start_field", mesh.thread);
    mesh.thread = static_cast<int16_t>(find_thread_context(-1)->index);
    std::string header;
    if (trace) header = format_text("FIELDLINE %d\n", line);
    const int k = tracer.field_entry_side(c, seed);
    if (k == 0) return;
    tracer.trace_field(tracer.points, side_vertex(mesh, c, k, 1), side_vertex(mesh, c, k, 2), c, k, seed);
    if (tracer.points.length() == 0) return;
    dump_line(trace, header, tracer.points);
    if (d.log_x || d.log_y) {
        d.axis_points_of(tracer.work, tracer.points);   // on a logarithmic axis the window holds logarithms
        d.poly(tracer.work);
    } else {
        d.poly(tracer.points);
    }
}

// The fixed grey that draws feature sides at the run's feature grey level.
int feature_colour(int grey) {
    const Palette& palette = process_palette();
    if (grey >= 200) return grey;
    if (grey >= 90) return palette.gray90;
    if (grey >= 75) return palette.gray75;
    if (grey >= 60) return palette.gray60;
    return palette.gray50;
}

// The band of a value among the levels: k with levels[k] <= v < levels[k + 1], else 0.
int band_of(double v, const DVector& levels) {
    for (int k = 1; k < levels.length(); ++k)
        if (levels[k] <= v && v < levels[k + 1]) return k;
    return 0;
}

// A node's position in the drawing's axis space: logarithms on a logarithmic axis.
DPoint2 axis_xy(const Drawing& d, const CoreMesh& mesh, int n) {
    DPoint2 p = node_xy(mesh, n);
    if (d.log_x) p.x = std::log(p.x);
    if (d.log_y) p.y = std::log(p.y);
    return p;
}

void paint_cell(Drawing& d, const CoreMesh& mesh, int c, const DVector& data, const DVector& levels, bool fixed) {
    const int p = mesh.nodix(c, 1), q = mesh.nodix(c, 2), r = mesh.nodix(c, 3);
    if (p <= 0 || q <= 0 || r <= 0) return;   // a dead cell keeps no vertices
    d.paint_triangle(axis_xy(d, mesh, p), axis_xy(d, mesh, q), axis_xy(d, mesh, r), levels, fixed, data[p], data[q],
                     data[r]);
}

}  // namespace

void PlotBase::show_contours(Drawing& d, const DVector& data, const DVector& levels, DPoint2Vector& placed,
                             int tag_mode, FILE* trace) {
    TRACE_OWNED("PlotBase::show_contours", thread);
    CoreMesh& mesh = *pmesh;
    const std::vector<LevelLines> traced = trace_levels(mesh, data, levels, pdelink);
    DPoint2Vector line;
    contour_font(d);
    const int count = levels.length();
    for (int i = 1; i <= count; ++i) {
        set_level_colour(d, i, count);
        std::string tag;
        if (tag_mode == 0)
            tag = format_text("%c", label_letter(i));
        else if (tag_mode > 0)
            tag = format_text("%d%c", tag_mode, label_letter(i));
        draw_contour(mesh, traced[static_cast<size_t>(i - 1)], line, d, placed, tag_mode < 0 ? nullptr : tag.c_str(),
                     trace, levels[i]);
    }
    show_boundary(d);
    pdelink->checkpoint();
}

void PlotBase::show_field(Drawing& d, const DVector& data, const DPoint3Vector& seeds, DPoint2Vector& placed,
                          int tag_mode, FILE* trace, Evaluator& e) {
    TRACE_OWNED("PlotBase::show_field", thread);
    (void)placed;     // field lines carry no tags
    (void)tag_mode;
    (void)e;          // the plot mesh locates the seeds with its own locator
    CoreMesh& mesh = *pmesh;
    Finder& finder = mesh.finder();
    Finder::build_finder(finder, mesh, "Show_Field");
    contour_font(d);
    ContourTracer tracer(mesh, data);
    Locator& locator = mesh.scratch_element().locator;
    const int count = seeds.length();
    for (int i = 1; i <= count; ++i) {
        const int found = finder.find_cell(locator, seeds[i], true, 0, 0, kSeedTolerance);
        set_level_colour(d, i, count);
        // A seed outside the finder's box gives no cell to start from: no line.
        if (found != 0) start_field(mesh, tracer, d, DPoint2{seeds[i].x, seeds[i].y}, found < 0 ? -found : found, i, trace);
        pdelink->checkpoint();
    }
    show_boundary(d);
}

void PlotBase::paint_contours(Drawing& d, const DVector& data, const DVector& levels, bool fixed) {
    TRACE_OWNED("PlotBase::paint_contours", thread);
    CoreMesh& mesh = *pmesh;
    if (pdelink->mergecontours) {
        LVector cells;
        merge_paint_contours(d, data, levels, cells);
        for (int i = 1; i <= cells.length(); ++i) {
            paint_cell(d, mesh, cells[i], data, levels, fixed);
            if (cells[i] % kCheckCells == 0) pdelink->checkpoint();
        }
    } else {
        for (int c = 1; c <= mesh.ncells; ++c) {
            paint_cell(d, mesh, c, data, levels, fixed);
            if (c % kCheckCells == 0) pdelink->checkpoint();
        }
    }
    show_boundary(d);
}

void PlotBase::merge_paint_contours(Drawing& d, const DVector& data, const DVector& levels, LVector& out) {
    TRACE_OWNED("PlotBase::merge_paint_contours", thread);
    (void)d;
    CoreMesh& mesh = *pmesh;
    FILE* log = find_thread_context(-1)->error_file;
    if (log) {
        std::fputs("MERGE_PAINT_CONTOURS\n", log);
        levels.print(log, "CLEVELS", 10, 10);
    }
    const int bands = levels.length() - 1;
    if (bands < 1) return;
    LVector nodelevel(mesh.nnodes, "nodelevel");
    for (int n = 1; n <= mesh.nnodes; ++n) nodelevel[n] = band_of(data[n], levels);
    if (log) nodelevel.print(log, "NODELEVEL", 7, 20);
    LVector2 levelcells;
    levelcells.Resize(bands, 0);
    std::vector<BitVector> levelbits(bands + 1);
    for (BitVector& bits : levelbits) bits.resize(mesh.ncells, mesh.ncells);
    BitVector kdone;
    kdone.resize(mesh.ncells, mesh.ncells);
    auto live = [&](int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; };
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live(c)) continue;
        const int t = nodelevel[mesh.nodix(c, 1)];
        if (nodelevel[mesh.nodix(c, 2)] != t || nodelevel[mesh.nodix(c, 3)] != t) continue;
        if (t > 0) levelcells[t].push(c);   // band 0: wholly outside the levels, not painted by bands
        levelbits[t].set(c);
        kdone.set(c);
    }
    if (log) levelcells.print(log, "LEVELCELLS", 7, 10);
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live(c) && !kdone.test(c)) out.push(c);
    if (log) out.print(log, "UNLISTED CELLS", 7, 20);
    LVector2 border_cells, border_sides;
    border_cells.Resize(bands, 0);
    border_sides.Resize(bands, 0);
    static constexpr int kSideMask[4] = {0, 4, 2, 1};
    for (int t = 1; t <= bands; ++t) {
        for (int j = 1; j <= levelcells[t].length(); ++j) {
            const int c = levelcells[t][j];
            int open = 0, mask = 0;
            for (int k = 1; k <= 3; ++k) {
                const int n = mesh.nabor(c, k);
                if (n <= 0 || !levelbits[t].test(n)) {
                    ++open;
                    mask += kSideMask[k];
                }
            }
            if (open == 3) {
                out.push(c);
            } else if (open > 0) {
                border_cells[t].push(c);
                border_sides[t].push(mask);
            }
        }
    }
    if (log) {
        border_cells.print(log, "BORDER CELLS", 7, 10);
        border_sides.print(log, "BORDER SIDES", 7, 10);
    }
}

void PlotBase::show_boundary(Drawing& d) {
    TRACE_OWNED("PlotBase::show_boundary", thread);
    CoreMesh& mesh = *pmesh;
    if (!mesh.validsides) return;
    const int grey = pdelink ? pdelink->feature_plot : kFeatureOff;
    const int boundary = process_palette().black;
    const int feature = feature_colour(grey);
    const int flags = d.log_flags;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            const int s = mesh.sidix(c, k);
            if (s <= 0 || mesh.sbdid[s] <= 0) continue;
            const bool is_feature = (mesh.sideflags[s] & SideFlag::FEATURE) != 0;
            if (is_feature && grey == kFeatureOff) continue;
            d.pencolor(is_feature ? feature : boundary);
            const DPoint2 p = node_xy(mesh, side_vertex(mesh, c, k, 1));
            const DPoint2 q = node_xy(mesh, side_vertex(mesh, c, k, 2));
            d.move_mapped(p, flags);
            if ((mesh.sideflags[s] & SideFlag::WARPED) && mesh.curved && s <= mesh.bulge.length()) {
                const DPoint3& b = mesh.bulge[s];
                d.draw_mapped(DPoint2{(p.x + q.x) / 2 + b.x, (p.y + q.y) / 2 + b.y}, flags);
            }
            d.draw_mapped(q, flags);
        }
    }
}
