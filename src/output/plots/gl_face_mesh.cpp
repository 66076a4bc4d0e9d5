/*
 * Turns a list of tetrahedron faces into a scene of six-point faces, then splits those into OpenGL
 * triangles and outline lines. map_plot_surface2 fills the FaceList together with ScenePlaces,
 * whose entries run parallel to the scene's faces and points. GlFaceMesh::build reads both
 * afterwards, so the two must come from the same call. Sharing works alike in both halves: a table
 * indexed by node, leg or scene point holds the number already given, and a point is made only
 * when that entry is unset.
 */
#include "output/plots/gl_face_mesh.h"

#include <algorithm>
#include <unordered_map>

#include "baselib/runtime/trace_stack.h"
#include "drawing/drawing.h"
#include "drawing/face_list.h"
#include "drawing/plot_style.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "solve/formulation/evaluator.h"

namespace DoPlot {

namespace {

namespace ln = local_numbering;

// The range test comes first, so a cell number of 0 or less is rejected without indexing
// cellflags.
bool live(const CoreMesh& mesh, int c) { return c >= 1 && (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// Makes c the cell that later evaluations refer to. e.locator is set to the locator inside
// e.element, the same one shown_point localizes before it evaluates the forms.
void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

// The side points of the scene, one per mesh leg: through the mesh's leg numbers when it
// has them, else through the pair of end nodes.
class LegPoints {
public:
    explicit LegPoints(const CoreMesh& mesh) : mesh_(mesh), by_leg_(mesh.validlegs) {
        // Leg numbers index this table directly, hence the extra slot; 0 marks a leg without a
        // scene point.
        if (by_leg_) point_of_leg_.assign(static_cast<size_t>(mesh.nlegs) + 1, 0);
    }
    // The scene point of the leg between local vertices a and b of cell c; 0 when none yet.
    int& point(int c, int a, int b) {
        if (by_leg_) return point_of_leg_[static_cast<size_t>(mesh_.legix(c, ln::kLegOfPair[a][b]))];
        uint64_t p = static_cast<uint32_t>(mesh_.nodix(c, a)), q = static_cast<uint32_t>(mesh_.nodix(c, b));
        // Two cells may name the same leg from opposite ends, so the smaller node goes in the high
        // half of the key: nodes 7 and 3, in either order, give 3 << 32 | 7.
        if (p > q) std::swap(p, q);
        return point_of_pair_[p << 32 | q];
    }
    // The 0 returned without leg numbers makes leg_middle fall back to the straight chord.
    int leg(int c, int a, int b) const { return by_leg_ ? mesh_.legix(c, ln::kLegOfPair[a][b]) : 0; }

private:
    const CoreMesh& mesh_;
    bool by_leg_;
    std::vector<int> point_of_leg_;
    std::unordered_map<uint64_t, int> point_of_pair_;
};

// The leg's middle: the chord's, moved by the leg's bulge on a curved mesh.
DPoint3 leg_middle(const CoreMesh& mesh, int c, int a, int b, int leg) {
    const DPoint3& pa = mesh.pos[mesh.nodix(c, a)];
    const DPoint3& pb = mesh.pos[mesh.nodix(c, b)];
    DPoint3 middle{(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
    // Each condition guards the next: bulge and legflags are read only for a real leg number that
    // the bulge list covers. With end points at x = 0 and 2 and a bulge of 0.1 in x, the middle
    // lands at x = 1.1.
    const bool curved = mesh.curved && leg >= 1 && mesh.bulge.length() >= leg && (mesh.legflags[leg] & LegFlag::WARPED);
    if (curved) {
        const DPoint3& bend = mesh.bulge[leg];
        middle = DPoint3{middle.x + bend.x, middle.y + bend.y, middle.z + bend.z};
    }
    return middle;
}

// The shown point of a place of the loaded cell: (X, Y, Z) there when displaced.
DPoint3 shown_point(Evaluator& e, const Tree* x, const Tree* y, const Tree* z, const DPoint3& at) {
    // Without an X form no cell has been loaded, so the evaluator must not be touched here.
    if (!x) return at;
    e.element.locator.localize(at);
    return DPoint3{e.eval(x), e.eval(y), e.eval(z)};
}

}  // namespace

void map_plot_surface2(CoreMesh& mesh, Drawing& drawing, FaceList& faces, const std::vector<SurfaceFace>& list,
                       const Tree* x_form, const Tree* y_form, const Tree* z_form, bool by_region, int colour_count,
                       Evaluator& e, ScenePlaces& places) {
    TRACE("DoPlot::map_plot_surface");
    // Scene point of each mesh node, 0 while it has none; this is what lets neighbouring faces
    // share corners.
    std::vector<int> nodemap(static_cast<size_t>(mesh.nnodes) + 1, 0);
    LegPoints legmap(mesh);
    faces.reset_box();
    places.cells.resize(0);
    places.corner_at.resize(0);
    places.side_at.resize(0);
    for (const SurfaceFace& entry : list) {
        const int c = entry.cell;
        if (!live(mesh, c)) continue;
        faces.face_regions.push(mesh.cellreg[c]);
        // Must precede the points below, since shown_point evaluates in the loaded cell. A shared
        // point keeps the position computed in the first listed cell that reaches it.
        if (x_form) load_cell(e, mesh, c);
        const int value = by_region ? mesh.cellreg[c] : mesh.cellmat[c];
        const int colour = PlotStyle::color_index(drawing.style, value, colour_count);
        // build makes one pass per entry of colour_set, so a colour absent from it would leave its
        // faces out of the OpenGL mesh.
        faces.colour_set.find_or_push(static_cast<uint16_t>(colour));
        int corner[3], local[3];
        for (int k = 0; k < 3; ++k) {
            local[k] = ln::kTetFace[entry.face][k];
            const int v = mesh.nodix(c, local[k]);
            int& point = nodemap[static_cast<size_t>(v)];
            if (point == 0) {
                point = faces.add_point(shown_point(e, x_form, y_form, z_form, mesh.pos[v]));
                // Pushed in step with add_point, so that the scene point number also finds its
                // undisplaced place; side_at follows add_point2 in the same way.
                places.corner_at.push(mesh.pos[v]);
            }
            corner[k] = point;
        }
        // Side i lies between corners i + 1 and i + 2 of the face.
        int side[3];
        for (int i = 0; i < 3; ++i) {
            const int a = local[(i + 1) % 3], b = local[(i + 2) % 3];
            int& point = legmap.point(c, a, b);
            if (point == 0) {
                const DPoint3 middle = leg_middle(mesh, c, a, b, legmap.leg(c, a, b));
                point = faces.add_point2(shown_point(e, x_form, y_form, z_form, middle));
                places.side_at.push(middle);
            }
            side[i] = point;
        }
        faces.add_triangle6(corner[0], corner[1], corner[2], side[0], side[1], side[2], colour);
        places.cells.push(c);
    }
}

}  // namespace DoPlot

void GlFaceMesh::build(const FaceList& faces, const DoPlot::ScenePlaces& places, bool with_lines,
                       const VertexValue& value) {
    vertices.resize(0);
    cells.resize(0);
    lines.resize(0);
    // An inverted box, so the first vertex sets both bounds on each axis.
    box = DRect3{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    has_box = false;
    corner_vertex_.assign(static_cast<size_t>(faces.points.length()) + 1, 0);
    side_vertex_.assign(static_cast<size_t>(faces.side_points.length()) + 1, 0);
    // Stamps start at 0 and passes at 1, so no entry counts as current before its first vertex is
    // made.
    corner_stamp_.assign(corner_vertex_.size(), 0);
    side_stamp_.assign(side_vertex_.size(), 0);
    // Unlike the stamps, these marks last through all colour passes: a leg between two colours is
    // outlined once, in the pass of the colour that comes first.
    outlined_.assign(side_vertex_.size(), 0);
    for (int k = 1; k <= faces.colour_set.length(); ++k) {
        pass_ = k;   // the vertices of earlier colours are not reused
        const int colour = faces.colour_set[k];
        for (int f = 1; f <= faces.face_count(); ++f)
            if (faces.face_colour[f] == colour) add_face(faces, places, f, with_lines, value);
    }
}

int GlFaceMesh::vertex(const DPoint3& shown, const DPoint3& at, int face, bool corner, const VertexValue& value) {
    // Exactly one call per vertex, in vertex order. A callback may therefore append to its own
    // list and later match entry i with vertex i, as the contour plot does.
    const float w = value(face, at, corner);
    vertices.push(SPoint4{static_cast<float>(shown.x), static_cast<float>(shown.y), static_cast<float>(shown.z), w});
    box.x0 = std::min(box.x0, shown.x), box.x1 = std::max(box.x1, shown.x);
    box.y0 = std::min(box.y0, shown.y), box.y1 = std::max(box.y1, shown.y);
    box.z0 = std::min(box.z0, shown.z), box.z1 = std::max(box.z1, shown.z);
    has_box = true;
    return vertices.length();
}

void GlFaceMesh::add_face(const FaceList& faces, const DoPlot::ScenePlaces& places, int f, bool with_lines,
                          const VertexValue& value) {
    int corner[3], middle[3];
    for (int j = 0; j < 3; ++j) {
        const int p = faces.corners[j][f];
        const size_t pi = static_cast<size_t>(p);
        // A stale stamp means the stored number belongs to an earlier colour, so a new vertex is
        // made with a value taken in this face.
        if (corner_stamp_[pi] != pass_) {
            corner_vertex_[pi] = vertex(faces.points[p], places.corner_at[p], f, true, value);
            corner_stamp_[pi] = pass_;
        }
        corner[j] = corner_vertex_[pi];
    }
    for (int j = 0; j < 3; ++j) {
        const int s = faces.sides[j][f];
        const size_t si = static_cast<size_t>(s);
        if (side_stamp_[si] != pass_) {
            side_vertex_[si] = vertex(faces.side_points[s], places.side_at[s], f, false, value);
            side_stamp_[si] = pass_;
        }
        middle[j] = side_vertex_[si];
    }
    // Side j lies opposite corner j, so middle[2] is between corners 0 and 1. The three corner
    // triangles and the central one are listed in the same turning sense as the face itself.
    cells.push(LPoint3{corner[0], middle[2], middle[1]});
    cells.push(LPoint3{middle[1], middle[2], middle[0]});
    cells.push(LPoint3{middle[2], corner[1], middle[0]});
    cells.push(LPoint3{middle[1], middle[0], corner[2]});
    if (!with_lines) return;
    for (int j = 0; j < 3; ++j) {
        const size_t s = static_cast<size_t>(faces.sides[j][f]);
        if (outlined_[s]) continue;
        outlined_[s] = 1;
        // Both halves use this face's own vertex numbers, running from one end corner through the
        // midpoint to the other.
        lines.push(LPoint{corner[(j + 1) % 3], middle[j]});
        lines.push(LPoint{middle[j], corner[(j + 2) % 3]});
    }
}
