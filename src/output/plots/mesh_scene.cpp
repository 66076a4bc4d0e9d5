/*
 * Turns a mesh into a FaceList scene and draws it, either as the whole mesh or deformed through a
 * plot's coordinate expressions. For a tetrahedral mesh, surface_list collects the faces bordering
 * the selection and map_plot_surface makes scene points and shaded triangles from them; in the
 * whole-mesh view a two-dimensional mesh goes through map_triangle_surface instead. Both builders
 * keep a map from mesh node to scene point, so that triangles share corners. The show functions
 * depend on one order: fill the list, update its box, hand the box to the drawing, draw.
 */
#include "output/plots/mesh_scene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/drawing.h"
#include "drawing/face_list.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "language/expressions/tree_vector.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace DoPlot {

namespace {

namespace ln = local_numbering;

constexpr int kReserveShare = 10;   // scenes reserve a tenth of the mesh's counts
constexpr double kBoxMargin = 1.1;

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A timing line with the milliseconds since start, to the calling thread's log file.
void timing_line(const char* format, Clock::time_point start) {
    // A thread without a context or without a log file gets no timing line; the scene is built all
    // the same.
    const ThreadContext* context = find_thread_context(-1);
    FILE* file = context ? context->error_file : nullptr;
    if (!file) return;
    std::fprintf(file, format, elapsed_ms(start));
}

// Cell numbers start at 1, so the 0 of a default SurfaceFace is refused before cellflags is read.
bool live(const CoreMesh& mesh, int c) { return c >= 1 && (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// A linear search over a list counted from 1; an empty list contains nothing.
bool listed(const NVector& list, int value) {
    for (int i = 1; i <= list.length(); ++i)
        if (list[i] == value) return true;
    return false;
}

// The selection of surface_list as a test of a cell's region record.
class CellSelection {
public:
    // The selection is settled once per region record, so that testing a cell later costs one
    // lookup instead of two list searches.
    CellSelection(const CoreMesh& mesh, const NVector& regions, const NVector& layers) : mesh_(mesh) {
        const bool by_region = regions.length() > 0, by_layer = layers.length() > 0;
        mode_ = by_region && by_layer ? both : by_region ? region_only : by_layer ? layer_only : outer;
        const Domain* domain = mesh.domain;
        const int records = domain ? domain->regions.count() : 0;
        // One slot more than there are records, because records count from 1. Slot 0 stays 0, and
        // so does the slot of a record that is not valid.
        chosen_.assign(static_cast<size_t>(records) + 1, 0);
        for (int r = 1; r <= records; ++r) {
            if (!domain->regions.valid(r)) continue;
            const Region& record = domain->regions[r];
            // A record with a base is selected by the base's number, not its own: with base 2 and
            // number 7 it matches a region list holding 2, but not one holding 7.
            const int number = record.base > 0 ? record.base : record.number;
            const bool in_region = listed(regions, number), in_layer = listed(layers, record.layer);
            switch (mode_) {
                case both: chosen_[r] = in_region && in_layer; break;
                case region_only: chosen_[r] = in_region; break;
                case layer_only: chosen_[r] = in_layer; break;
                case outer: chosen_[r] = 1; break;
            }
            any_ = any_ || chosen_[r];
        }
    }
    // Mode 3 with no matching record gives no faces at all.
    bool empty() const { return mode_ == both && !any_; }
    // Without a selection each cell passes, whatever its region number. Otherwise a region number
    // outside the records counts as not selected, which also keeps the lookup inside chosen_.
    bool selected(int c) const {
        if (mode_ == outer) return true;
        const int r = mesh_.cellreg[c];
        return r >= 1 && r < static_cast<int>(chosen_.size()) && chosen_[static_cast<size_t>(r)];
    }

private:
    enum Mode { outer, layer_only, region_only, both };
    const CoreMesh& mesh_;
    Mode mode_ = outer;
    std::vector<uint8_t> chosen_;
    bool any_ = false;
};

// Prepares the evaluator for one cell. The locator set here is the evaluator's own element
// locator, the one that mapped moves to each point, so this must run before mapped is called for
// that cell.
void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

// The physical point mapped through the three coordinate forms of the loaded cell's
// region.
DPoint3 mapped(const TreeVector2& forms, Evaluator& e, int region, const DPoint3& p) {
    // The locator has to stand at p before a form is evaluated, since the forms are evaluated at a
    // point of the loaded cell.
    e.element.locator.localize(p);
    // Starting from the point itself means that a coordinate whose form is missing stays
    // undeformed: with forms for x and y only, z keeps the value p.z.
    double value[3] = {p.x, p.y, p.z};
    for (int k = 1; k <= std::min(3, forms.count()); ++k) {
        const TreeVector& per_region = forms[k];
        if (per_region.count() == 0) continue;
        // The region is clamped to the forms present. A list with one form therefore serves each
        // region: region 5 with a count of 1 reads entry 1, and with a count of 3 it reads entry
        // 3.
        const Tree* form = per_region[std::clamp(region, 1, per_region.count())];
        if (form) value[k - 1] = e.eval(form);
    }
    return {value[0], value[1], value[2]};
}

int face_colour(const CoreMesh& mesh, const Drawing& drawing, int c, bool colour, bool by_region, int fixed,
                int count) {
    if (!colour) return process_palette().white;
    // The order of precedence is the fixed colour, then the region, then the material. A fixed
    // colour of 0 means none was asked for.
    const int value = fixed > 0 ? fixed : by_region ? mesh.cellreg[c] : mesh.cellmat[c];
    return PlotStyle::color_index(drawing.style, value, count);
}

// A mesh without a domain counts 0 records; the show functions use this count as the number of
// colours.
int region_record_count(const CoreMesh& mesh) {
    const Domain* domain = mesh.domain;
    return domain ? domain->regions.count() : 0;
}

int material_count(const CoreMesh& mesh) {
    const Domain* domain = mesh.domain;
    return domain ? domain->nmaterials : 0;
}

}  // namespace

// Appends to list without clearing it, so the caller passes an empty one. A face between two
// selected cells is dropped from both sides: two selected neighbours give 4 + 4 - 2 = 6 faces,
// while one of them selected alone gives 4.
void surface_list(const CoreMesh& mesh, std::vector<SurfaceFace>& list, const NVector& regions,
                  const NVector& layers) {
    TRACE("DoPlot::surface_list");
    const auto start = Clock::now();
    const bool timing = report_flags::timing();
    CellSelection selection(mesh, regions, layers);
    if (timing) timing_line("Timing: SetMask ms=%d\n", start);
    if (selection.empty()) return;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live(mesh, c) || !selection.selected(c)) continue;
        for (int j = 1; j <= 4; ++j) {
            const int n = mesh.nabor(c, j);
            // A neighbour number below 1 means that the face lies on the outside of the mesh.
            // Without a selection these are the only faces listed, because each real neighbour
            // then counts as selected.
            if (n >= 1 && selection.selected(n)) continue;
            list.push_back(SurfaceFace{c, static_cast<uint8_t>(j)});
        }
    }
    if (timing) timing_line("Timing: Scan Cells ms=%d\n", start);
}

// Visits the faces in list order and creates each scene point the first time a face needs it. A
// node shared by cells of different regions is mapped with the region of the first listed cell
// that reaches it, and later faces reuse that point.
void map_plot_surface(CoreMesh& mesh, Drawing& drawing, FaceList& faces, const TreeVector2* forms,
                      const std::vector<SurfaceFace>& list, bool map, bool colour, bool by_region, int fixed_colour,
                      int colour_count, Evaluator& e) {
    TRACE("DoPlot::map_plot_surface");
    const auto start = Clock::now();
    const bool mapping = map && forms;
    // Indexed by mesh node and leg number, both from 1. An entry of 0 means no scene point yet,
    // which relies on the face list numbering its points from 1.
    std::vector<int> nodemap(static_cast<size_t>(mesh.nnodes) + 1, 0);
    std::vector<int> legmap(static_cast<size_t>(mesh.nlegs) + 1, 0);
    // A face list that is kept between drawings is cleared by the caller, as show_3d_grid does
    // before it calls here.
    faces.reset_box();
    // Curved sides need valid legs and a bulge entry for each leg, since bulge is read by leg
    // number below. If one condition fails, the whole mesh is drawn with straight sides.
    const bool curved = mesh.curved && mesh.validlegs && mesh.bulge.length() >= mesh.nlegs;
    for (const SurfaceFace& entry : list) {
        const int c = entry.cell;
        if (!live(mesh, c)) continue;
        // Loaded once per entry, before its corners and side points are mapped with this cell's
        // forms.
        if (mapping) load_cell(e, mesh, c);
        const int region = mesh.cellreg[c];
        const int shade = face_colour(mesh, drawing, c, colour, by_region, fixed_colour, colour_count);
        int corner[3], local[3];
        for (int k = 0; k < 3; ++k) {
            // Gives the local vertex numbers of the face, which are kept because the side loop
            // needs them to find the legs.
            local[k] = ln::kTetFace[entry.face][k];
            const int v = mesh.nodix(c, local[k]);
            int& point = nodemap[static_cast<size_t>(v)];
            if (point == 0)
                point = faces.add_point(mapping ? mapped(*forms, e, region, mesh.pos[v]) : DPoint3(mesh.pos[v]));
            corner[k] = point;
        }
        if (!curved) {
            faces.add_triangle(corner[0], corner[1], corner[2], shade);
            continue;
        }
        // Side i lies between corners i + 1 and i + 2 of the face.
        int side[3];
        for (int i = 0; i < 3; ++i) {
            // Side 0 joins corners 1 and 2, side 1 corners 2 and 0, side 2 corners 0 and 1, so
            // each side has the index of the corner opposite to it.
            const int a = local[(i + 1) % 3], b = local[(i + 2) % 3];
            const int leg = mesh.legix(c, ln::kLegOfPair[a][b]);
            int& point = legmap[static_cast<size_t>(leg)];
            if (point == 0) {
                const DPoint3& pa = mesh.pos[mesh.nodix(c, a)];
                const DPoint3& pb = mesh.pos[mesh.nodix(c, b)];
                DPoint3 middle{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
                // The bulge is an offset from the middle of the straight leg: for ends (0,0,0) and
                // (2,0,0) with bulge (0,0.1,0) the side point is (1,0.1,0). A leg that is not
                // warped keeps its plain middle.
                if (mesh.legflags[leg] & LegFlag::WARPED) {
                    const DPoint3& bend = mesh.bulge[leg];
                    middle = DPoint3{middle.x + bend.x, middle.y + bend.y, middle.z + bend.z};
                }
                // The bulge is added before mapping, so the forms see the point on the curved leg.
                point = faces.add_point2(mapping ? mapped(*forms, e, region, middle) : middle);
            }
            side[i] = point;
        }
        faces.add_triangle6(corner[0], corner[1], corner[2], side[0], side[1], side[2], shade);
    }
    faces.compute_normals();
    if (report_flags::timing()) timing_line("Timing: Scan Cells ms=%d\n", start);
}

// Takes each live triangle of the mesh, without any region or layer selection and without
// deformation. Unlike map_plot_surface it clears the face list itself.
void map_triangle_surface(CoreMesh& mesh, Drawing& drawing, FaceList& faces, bool colour, bool by_region,
                          int fixed_colour, int colour_count) {
    std::vector<int> nodemap(static_cast<size_t>(mesh.nnodes) + 1, 0);
    faces.clear();
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live(mesh, c)) continue;
        int corner[3];
        for (int k = 0; k < 3; ++k) {
            const int v = mesh.nodix(c, k + 1);
            int& point = nodemap[static_cast<size_t>(v)];
            if (point == 0) point = faces.add_point(mesh.pos[v]);
            corner[k] = point;
        }
        // A face is seen from the front when its normal points away from the eye: the
        // counter-clockwise cells of a plane mesh are turned over, so that they face an
        // eye above the plane, as the outer faces of a tetrahedral mesh face an eye
        // outside it.
        faces.add_triangle(corner[0], corner[2], corner[1],
                           face_colour(mesh, drawing, c, colour, by_region, fixed_colour, colour_count));
    }
    faces.compute_normals();
}

void show_3d_mesh(CompMesh& mesh, Drawing& drawing, ViewPoint& view, Evaluator& e, bool cartesian_names, bool colour,
                  bool by_region, int region, int layer, int colour_count, int fixed_colour, bool hide) {
    TRACE("DoPlot::show_3d_mesh");
    const auto start = Clock::now();
    const bool timing = report_flags::timing();
    FaceList faces;
    NVector regions, layers;
    // A number of 0 leaves its list empty. Giving both a region and a layer makes CellSelection
    // demand that one record match both.
    if (region != 0) regions.push(static_cast<uint16_t>(region));
    if (layer != 0) layers.push(static_cast<uint16_t>(layer));
    const PDEData* run = mesh.run();
    if (run) {
        const BStringVector& names = run->coordinate_names;
        if (cartesian_names || names.length() < 3)
            faces.set_axis_names("X", "Y", "Z");
        else
            faces.set_axis_names(names[1].c_str(), names[2].c_str(), names[3].c_str());
    } else {
        faces.set_axis_names("X", "Y", "Z");
    }
    faces.reserve(mesh.nnodes / kReserveShare, mesh.ncells / kReserveShare, mesh.nsides / kReserveShare);
    // A count of 0 asks for one colour per region record or per material, matching what
    // face_colour will look up.
    if (colour_count == 0) colour_count = by_region ? region_record_count(mesh) : material_count(mesh);
    drawing.select_list(1);
    if (mesh.dim == 2) {
        map_triangle_surface(mesh, drawing, faces, colour, by_region, fixed_colour, colour_count);
    } else {
        std::vector<SurfaceFace> list;
        surface_list(mesh, list, regions, layers);
        // With no forms and map off, the nodes keep their mesh positions and the evaluator is
        // passed on unused.
        map_plot_surface(mesh, drawing, faces, nullptr, list, false, colour, by_region, fixed_colour, colour_count, e);
    }
    if (timing) timing_line("Timing: Surface List ms=%d\n", start);
    // Two points cannot make a triangle, so the function leaves before the drawing's box is
    // changed.
    if (faces.points.length() <= 2) return;
    faces.box.update();
    drawing.set_box3d(faces.box, 0, true, true, 0, kBoxMargin);
    if (timing) timing_line("Timing: Surface Plotmap ms=%d\n", start);
    faces.draw(drawing, view, hide);
    if (timing) timing_line("Timing: Show_3d_Mesh ms=%d\n", start);
}

bool show_3d_grid(CompMesh& mesh, Drawing& drawing, Plot& plot, PlotBase& base, const char* x_name,
                  const char* y_name, const char* z_name, Evaluator& e) {
    // The scene belongs to the plot and is made on the first drawing only; later drawings clear
    // and refill the same list.
    if (!plot.faces) {
        plot.faces = make_stage<FaceList>();
        plot.faces->reserve(mesh.nnodes / kReserveShare, mesh.ncells / kReserveShare, mesh.nsides / kReserveShare);
    }
    FaceList& faces = *plot.faces;
    faces.clear();
    faces.set_axis_names(x_name, y_name, z_name);
    drawing.select_list(1);
    const int colour_count = base.byregion ? region_record_count(mesh) : material_count(mesh);
    std::vector<SurfaceFace> list;
    surface_list(mesh, list, base.OnRegion, base.OnLayer);
    map_plot_surface(mesh, drawing, faces, &plot.function_forms, list, true, plot.painted, base.byregion, 0,
                     colour_count, e);
    // On an empty scene the viewpoint and the drawing's box stay as they were.
    if (faces.points.length() == 0) return false;
    // The frame is put in place of the data's extent before the box is updated, so that the
    // drawing receives the framed box.
    if (base.framed)
        faces.set_ranges(base.framebox.x0, base.framebox.y0, base.framebox.z0, base.framebox.x1, base.framebox.y1,
                         base.framebox.z1);
    faces.box.update();
    drawing.set_box3d(faces.box, 0, true, true, 0, kBoxMargin);
    // Aiming reads the drawing's box, so it has to follow set_box3d.
    plot.viewpoint.aim(drawing.box);
    drawing.select_list(1);
    drawing.set_redraw_kind(5);
    faces.draw(drawing, plot.viewpoint, true);
    return true;
}

}  // namespace DoPlot
