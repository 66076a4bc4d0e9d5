// The cavity fill of tetrahedral reconnection: a triangle front over the cavity's
// boundary faces, closed by tacos into new cells of the mesh, and its undo.
#include "geometry/meshgen/reconnect3d_cavity.h"

#include <cmath>

#include "baselib/numerics/point_math.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/reconnect_codes.h"

namespace {

constexpr double kMaxTacoAngle = 3;
constexpr int kFaceRows = 4;   // saved faces per cavity cell
constexpr int kLegRows = 6;    // saved legs per cavity cell

// Empties a save list and gives it room for at least one row, even when the requested count is
// zero.
void reset_saved(LMatrix& list, const char* name, int columns, int rows) {
    list.set_name(name);
    list.Resize(0, columns, rows > 0 ? rows : 1);
}

}  // namespace

// Records the mesh's counts before the fill adds anything; roll_back prunes back to them and
// new_cells starts just past them, so construct this before making any side, leg, cell or node for
// the cavity.
CavityFill::CavityFill(CompMesh& target, PlanEvaluator& evaluator, int first_cell, int cavity_cells,
                       double min_taco_angle)
    : mesh(target), front(target.context, false, true, kMaxTacoAngle, min_taco_angle), first_cell_(first_cell) {
    cells0 = mesh.ncells;
    sides0 = mesh.nsides;
    legs0 = mesh.nlegs;
    nodes0 = mesh.nnodes;
    // Sized by the cavity: 5 cells give 20 face rows and 30 leg rows.
    reset_saved(mesh.sbdidsave, "sbdidsave", 6, kFaceRows * cavity_cells);
    reset_saved(mesh.lbdidsave, "lbdidsave", 4, kLegRows * cavity_cells);
    front.target = &mesh;
    front.domain = mesh.domain;
    front.region = mesh.cellreg[first_cell];
    front.scaled = true;
    front.select_basis(2, 1, 1);
    border.set_name("border");
    spacing = FrontSpacing{&border, nullptr, &evaluator};
    front.spacing = spacing;
    box_.reset();
}

// Must run before the nodes' cell lists are changed, because roll_back restores these copies. A
// node passed twice keeps its first copy.
void CavityFill::save_node_cells(const LVector& nodes) {
    for (int n : nodes) {
        if (saved_nodes_.find(n)) continue;
        saved_nodes_.push(n);
        saved_cells_.emplace_back();
        saved_cells_.back().assign(mesh.nodecells[n]);
    }
}

void CavityFill::restore_node_cells() {
    for (int i = 1; i <= saved_nodes_.length(); ++i)
        mesh.nodecells[saved_nodes_[i]].assign(saved_cells_[static_cast<size_t>(i - 1)]);
}

// Returns the front's number for mesh node m, creating it on first use. Each new front node is
// paired with one border entry, so the index found in border serves as the front node number.
int CavityFill::front_node(int m) {
    // Found by the node it stands for rather than by position: a moved mesh may bring
    // two nodes within the point tolerance of each other.
    for (int i = 1; i <= border.count(); ++i)
        if (border.first(i) == m) return i;
    const int f = front.new_node(mesh.pos[m], 0);
    // The per-node arrays are resized before parent and nodescale are written at f.
    front.node_resize();
    front.parent[f] = m;
    const double scale = mesh.scaled ? mesh.nodescale[m] : mesh.default_spacing;
    front.nodescale[f] = scale;
    border.push(m, scale);
    box_.add_point(mesh.pos[m]);
    return f;
}

void CavityFill::add_face(int a, int b, int c) {
    const int p = front_node(a), q = front_node(b), r = front_node(c);
    front.new_cell2d(p, q, r, front.region);
}

void CavityFill::add_cell_face(int c, int k) {
    mesh.save_side_bdids(c, k);
    int a = 0, b = 0, d = 0;
    mesh.cell_face_vertices(a, b, d, c, k);
    add_face(a, b, d);
}

// Call once all boundary faces are added: it links them to each other, and fails if that cannot be
// done, before the boxes and face data are built.
bool CavityFill::close() {
    if (front.resolve_nabors2() != 0) return false;
    front.node_resize();
    front.cell_resize();
    const double diagonal = std::sqrt((box_.x1 - box_.x0) * (box_.x1 - box_.x0) +
                                      (box_.y1 - box_.y0) * (box_.y1 - box_.y0) +
                                      (box_.z1 - box_.z0) * (box_.z1 - box_.z0));
    front.build_boxes(box_, 0, diagonal > 0 ? diagonal : 1);
    for (int f = 1; f <= front.ncells; ++f) {
        front.facetag[f] = 0;
        if (front.cellflags[f] & CellFlag::LIVE) front.face_data(f);
    }
    return true;
}

// Repeats until a pass closes nothing more. A live front node left over means part of the cavity
// is still unfilled.
bool CavityFill::run_tacos() {
    while (front.do_tacos(spacing, false) > 0) {
    }
    for (int n = 1; n <= front.nnodes; ++n)
        if (front.nodeflags[n] & NodeFlag::LIVE) return false;
    return true;
}

// Cell lists are restored last, so the saved copies overwrite whatever the pruning and node
// deletion left in them. At most one node, the newest, is removed.
int CavityFill::roll_back() {
    mesh.prune_mesh(cells0, sides0, legs0);
    if (mesh.nnodes > nodes0) mesh.delete_node(mesh.nnodes);
    restore_node_cells();
    return BADRECONNECT;
}

// Call before the old cells are deleted, since region and material are read from the first of
// them. With cells0 = 100, ncells = 104 and cell 102 dead, cells becomes 101, 103, 104 and masks
// three zeros.
void CavityFill::new_cells(LVector& cells, LVector& masks) const {
    cells.resize(0);
    masks.resize(0);
    for (int c = cells0 + 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        mesh.cellreg[c] = mesh.cellreg[first_cell_];
        mesh.cellmat[c] = mesh.cellmat[first_cell_];
        cells.push(c);
        masks.push(0);
    }
}
