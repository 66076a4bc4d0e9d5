// NodeFront3d: the faces of a region become the front, faces met from both sides and
// nodes where sheets touch are split, and the link and advance passes run with the
// exclusion range and the step factor lowered between them until the front is closed.
#include "geometry/meshgen/node_front3d.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/exception_categories.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/faces.h"
#include "geometry/domain/joints.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"
#include "output/plots/debug_mesh.h"
#include "run/global_data.h"
#include "run/pde_data.h"

using namespace point_math;

namespace {

bool live_node(const CoreMesh& mesh, int n) { return (mesh.nodeflags[n] & NodeFlag::LIVE) != 0; }
bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// The local slot after k in a triangle.
int next_slot(int k) { return k % 3 + 1; }

// Whether u holds t's three nodes the other way round.
bool faces_each_other(const CoreMesh& front, int t, int u) {
    // Reads u from the slot that holds t's first node, so any rotation of the reversed order
    // matches. With t = (4, 7, 9) and u = (9, 7, 4), node 4 is in slot 3 of u, and the next two
    // slots hold 9 and 7, t's third and second nodes.
    const int p = front.nodix(t, 1), q = front.nodix(t, 2), r = front.nodix(t, 3);
    const int s = front.node_slot(u, p);
    return s > 0 && front.nodix(u, next_slot(s)) == r && front.nodix(u, next_slot(next_slot(s))) == q;
}

// The result can be null when no log is open, so callers test it before printing.
FILE* log_of(int16_t thread) { return find_thread_context(thread)->error_file; }

}  // namespace

NodeFront3d::NodeFront3d(const std::unique_ptr<PDEData>* context, CompMesh* target, Domain* owner_domain,
                         bool front_kind, double value1, double value2)
    : NodeFront(context, target, owner_domain, front_kind, value1, value2) {
    front->select_basis(2, 1, 1);
    border_bits.set_name("borderbits");
    special_edge_nodes.set_name("special_edge_nodes");
    active.set_name("active");
}

NodeFront3d::~NodeFront3d() = default;

bool NodeFront3d::shows_timing() const { return report_flags::timing(); }

// The format is printed with a single int, so it must hold exactly one %d. The start stamp is the
// value callers took from GlobalData::elapsed_ms(0).
void NodeFront3d::timing_line(const char* format, uint32_t started) const {
    if (!shows_timing()) return;
    if (FILE* log = log_of(trace_owner)) std::fprintf(log, format, static_cast<int>(GlobalData::elapsed_ms(started)));
}

// ---- activating faces ----

// The front node of corner n of a face-mesh triangle, found or made in the front and
// (for an ordinary face) in the mesh: the front node and the mesh node into fn and m.
void NodeFront3d::find_corner(CoreMesh& F, int n, int tag, int face, double K, int front_count, int mesh_count,
                              int& fn, int& m) {
    FrontMesh& f = *front;
    const DPoint3& at = F.pos[n];
    const DPoint3 tol{K, K, K};
    if (tag > 0) {
        // A surface region: the volume node its copy made, found in the front by the
        // volume node's own entity.
        const auto& assigned = static_cast<CompMesh&>(F).nodeassign;
        // A node beyond the end of nodeassign yields 0, which the range test below reports; the
        // lookups by m after it need a number in 1 .. nnodes. The cast above means that F must
        // really be a CompMesh whenever tag is positive.
        m = n <= assigned.length() ? assigned[n] : 0;
        if (m < 1 || m > mesh->nnodes) exec_error(format_text("Surface node %d has no volume node", n).c_str());
        switch (mesh->nodekind[m]) {
            case NodeKind::Joint: fn = f.find_joint_node(at, mesh->nbdid[m], tol, front_count); break;
            case NodeKind::Edge: fn = f.find_edge_node(at, mesh->nbdid[m], tol, front_count); break;
            default: {
                // Comparing the node count before and after tells a new node from a found one.
                // Only a new node is given the face kind and number, so a joint or edge node found
                // at this place keeps its own.
                const int before = f.nnodes;
                fn = f.make_node(at, front_count, K * 1e-4);
                if (fn > before) {
                    f.node_resize();
                    f.nodekind[fn] = NodeKind::Face;
                    f.nbdid[fn] = face;
                }
            }
        }
        return;
    }
    // An ordinary face resolves each corner twice, once in the front and once in the mesh. Joint
    // and edge nodes are looked up by their own entity number, so faces that share an edge can
    // meet on the same nodes; other nodes are looked up by the face number.
    switch (F.nodekind[n]) {
        case NodeKind::Joint:
            fn = f.find_joint_node(at, F.nbdid[n], tol, front_count);
            m = mesh->find_joint_node(at, F.nbdid[n], tol, mesh_count);
            note_special_joint(fn, F.nbdid[n], face);
            break;
        case NodeKind::Edge:
            fn = f.find_edge_node(at, F.nbdid[n], tol, front_count);
            m = mesh->find_edge_node(at, F.nbdid[n], tol, mesh_count);
            note_special_edge(fn, F.nbdid[n]);
            break;
        default:
            fn = f.find_face_node(at, face, tol, front_count);
            m = mesh->find_face_node(at, face, tol, mesh_count);
            break;
    }
}

// A joint node on a vertical edge of the face's layer that the front must split.
void NodeFront3d::note_special_joint(int fn, int joint, int face) {
    if (!domain || !domain->hour_edges || joint < 1 || joint > domain->joints.count()) return;
    // A face number outside the domain's faces gives level 0.
    const int level = face >= 1 && face <= domain->faces.count() ? domain->faces[face].layer : 0;
    for (int e : domain->joints[joint].edges) {
        const Edge& edge = domain->edges[e];
        // One flagged edge whose layer or sheet equals the face's level is enough, so the search
        // stops at the first.
        if ((edge.flags & edge_hour) && (edge.layer == level || edge.sheet == level)) {
            special_edge_nodes.find_or_push(fn);
            return;
        }
    }
}

void NodeFront3d::note_special_edge(int fn, int e) {
    if (!domain || !domain->hour_edges || e < 1 || e > domain->edges.count()) return;
    // Unlike the joint case, the edge's flag alone decides; its layer is not compared with the
    // face's.
    if (domain->edges[e].flags & edge_hour) special_edge_nodes.find_or_push(fn);
}

void NodeFront3d::activate_face(CoreMesh& F, int tag, int face, bool reverse) {
    TRACE_OWNED("NodeFront3d::activate_face", trace_owner);
    FrontMesh& f = *front;
    // Each face node adds at most one mesh node, so this length covers the numbers expected below.
    border_bits.resize(mesh->nnodes + F.nnodes, mesh->nnodes + F.nnodes);
    // Maps a face-mesh node to its front node, 0 meaning not resolved yet. Each node is resolved
    // once, at the first triangle that uses it, so neighbouring triangles share their front nodes.
    std::vector<int> fnodemap(static_cast<size_t>(F.nnodes) + 1, 0);
    // Taken before the loop adds anything, so the searches get the counts from before this face
    // rather than counts that grow with it.
    const int front_nodes_at_entry = f.nnodes, mesh_nodes_at_entry = mesh->nnodes;
    // The first tagged call fills interface_face1, which must still be 0; a later one goes to
    // interface_face2. bifurcate treats the two differently.
    if (tag > 0) (interface_face1 == 0 ? interface_face1 : interface_face2) = face;
    newcells.resize(0);
    for (int t = 1; t <= F.ncells; ++t) {
        if (!live_cell(F, t) || (tag > 0 && F.cellreg[t] != tag)) continue;
        const int cell = f.new_frontcell();
        f.cell_resize();
        f.facetag[cell] = face;
        newcells.push(cell);
        int corners[3] = {};
        for (int k = 1; k <= 3; ++k) {
            const int n = F.nodix(t, k);
            if (fnodemap[n] == 0) {
                const DPoint3& at = F.pos[n];
                // The tolerance is a tenth of the shorter of the two triangle sides that meet at
                // this corner, which keeps it well below the local node spacing. Sides of 4 and 6
                // give K = 0.4, and the make_node call in find_corner narrows that to 0.00004.
                const double K = 0.1 * std::min(distance(at, F.pos[F.nodix(t, next_slot(k))]),
                                                distance(at, F.pos[F.nodix(t, next_slot(next_slot(k)))]));
                int fn = 0, m = 0;
                find_corner(F, n, tag, face, K, front_nodes_at_entry, mesh_nodes_at_entry, fn, m);
                f.node_resize();
                fnodemap[n] = fn;
                if (F.scaled) {
                    f.nodescale[fn] = F.nodescale[n];
                    if (mesh->scaled) mesh->nodescale[m] = F.nodescale[n];
                }
                // The set bits are the only record of which mesh nodes bound the region;
                // build_border_scales later turns them into the border list.
                if (border_bits.length() < m) border_bits.resize(m, m);
                border_bits.set(m);
                // The parent ties the front node to its mesh node. Coercion reads positions back
                // through it, and vaporize uses it to retire mesh nodes.
                f.parent[fn] = m;
            }
            // For k = 1, 2, 3 the reversed index is 2, 1, 0, so corners (a, b, c) are stored as
            // (c, b, a) and the triangle's orientation flips.
            corners[reverse ? 3 - k : k - 1] = fnodemap[n];
        }
        for (int k = 1; k <= 3; ++k) {
            f.nodix(cell, k) = corners[k - 1];
            f.new_nodecell(corners[k - 1], cell);
        }
    }
    if (tag > 0) take_facing_pairs();
}

// Faces of a surface region that meet a face already on the front the other way round
// (two surfaces that coincide there) leave the front together; the mesh keeps the pairs
// of their face numbers.
void NodeFront3d::take_facing_pairs() {
    FrontMesh& f = *front;
    // The live test is repeated for each cell because an earlier check may already have taken this
    // one out of the front together with its partner.
    for (int c : newcells)
        if (live_cell(f, c)) f.check_facing_cells(f.nodix(c, 1), f.facetag);
    // The front's whole pair list is walked, so push_unique keeps a pair that is already in the
    // mesh from being entered twice.
    for (int i = 1; i <= f.facing_pairs.count(); ++i)
        mesh->facing_pairs.push_unique(f.facing_pairs.first(i), f.facing_pairs.second(i));
}

// ---- splitting ----

void NodeFront3d::vaporize(int a, int b) {
    FrontMesh& f = *front;
    // The two cells face each other and so have the same three nodes; a's nodes serve for both.
    const int nodes[3] = {f.nodix(a, 1), f.nodix(a, 2), f.nodix(a, 3)};
    for (int n : nodes) {
        f.remove_nodecell(n, a);
        f.remove_nodecell(n, b);
    }
    // Runs only after both cells have left all three node lists. A front node dies when no front
    // cell uses it any more, and its parent dies only if no mesh cell uses it either. The numbers
    // stay in place until compress_after_removal.
    for (int n : nodes) {
        if (f.nodecells[n].length() > 0) continue;
        f.nodeflags[n] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        const int m = f.parent[n];
        if (m > 0 && mesh->nodecells[m].length() == 0) mesh->nodeflags[m] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    }
    f.cellflags[a] &= static_cast<uint16_t>(~CellFlag::LIVE);
    f.cellflags[b] &= static_cast<uint16_t>(~CellFlag::LIVE);
}

// Walks round v from the first cell in the list, crossing one edge at a time and moving each cell
// reached from cells to out, until the walk returns to its start. A return of 0 covers two cases:
// the ring took the last cells, so the final sheet may keep v, or the walk broke off.
int NodeFront3d::group_nodecells(LVector& out, LVector& cells, const LVector& match, int v) {
    FrontMesh& f = *front;
    out.resize(0);
    if (cells.length() == 0) return 0;
    const int start = cells[1];
    cells.remove_at(1);
    out.push(start);
    for (int current = start;;) {
        // The current cell runs (v, x, y): its edge y -> v is crossed to the cell that
        // runs v -> y.
        const int y = f.nodix(current, next_slot(next_slot(f.node_slot(current, v))));
        const DPoint3 axis = sub(f.pos[y], f.pos[v]);
        TriPlane here;
        here.Plane_points(f.pos[f.nodix(current, 1)], f.pos[f.nodix(current, 2)], f.pos[f.nodix(current, 3)]);
        // Several cells can share the edge where sheets touch. The one at the smallest angle from
        // the current cell about that edge is taken as the continuation of the same sheet.
        int best = 0, best_index = 0;
        double least = 1e300;
        auto consider = [&](int u, int index) {
            // Only a cell that runs the edge from v to y can continue the walk; the others round v
            // are passed over.
            if (f.local_side2(u, v, y) <= 0) return;
            // The cell facing the current one is the same triangle seen from the other side, so it
            // belongs to another sheet and must not be joined to this one.
            if (u <= match.length() && match[u] == current) return;
            TriPlane there;
            there.Plane_points(f.pos[f.nodix(u, 1)], f.pos[f.nodix(u, 2)], f.pos[f.nodix(u, 3)]);
            const double angle = here.angle_to(there, axis);
            if (angle < least) least = angle, best = u, best_index = index;
        };
        for (int i = 1; i <= cells.length(); ++i) consider(cells[i], i);
        // The start cell has already left the list, so it is offered separately, and not on the
        // first step. Its index 0 is never used for removal, because choosing it returns first.
        if (current != start) consider(start, 0);
        // Cells gathered so far are gone from the caller's list, but the front itself is
        // untouched, and the 0 makes split_node stop without cloning.
        if (best == 0) {
            if (FILE* log = log_of(trace_owner)) {
                std::fprintf(log, "NO MATCHING CELL FOR NODE %d!\n", v);
                std::fprintf(log, "Assume hanging edge and don't clone node!\n");
            }
            return 0;
        }
        if (best == start) return cells.length();
        cells.remove_at(best_index);
        out.push(best);
        current = best;
    }
}

void NodeFront3d::clone_node(int v, const LVector& sheet) {
    FrontMesh& f = *front;
    // The copy takes the position, kind, entity, parent and scale of v, so both nodes stand for
    // the same mesh node and differ only in the front cells they carry.
    const int copy = f.new_node(f.pos[v], f.nbdid[v]);
    // The per-node arrays must reach the new number before the lines below write to it.
    f.node_resize();
    f.nodekind[copy] = f.nodekind[v];
    f.parent[copy] = f.parent[v];
    f.nodescale[copy] = f.nodescale[v];
    // Before the passes the node grid is not built yet: building it enters every node.
    if (f.nodeboxes.nx > 0) f.box_node(copy);
    // The cell's corner and both nodes' cell lists change together; later walks round v or the
    // copy rely on them agreeing.
    for (int c : sheet) {
        f.replace_cell_node(c, v, copy);
        f.remove_nodecell(v, c);
        f.new_nodecell(copy, c);
    }
}

void NodeFront3d::split_node(int v) {
    LVector cells, sheet;
    // Works on a copy, since group_nodecells empties the list while clone_node edits the node's
    // own. With eight cells in two closed sheets of four, the first call returns 4 and that sheet
    // gets a clone; the second returns 0 and its sheet stays on v. A node with one sheet is never
    // cloned.
    cells.assign(front->nodecells[v]);
    while (group_nodecells(sheet, cells, matches, v) > 0) clone_node(v, sheet);
}

// Runs in two phases: all facing pairs are matched first, and nodes are split afterwards.
// Splitting during the search would renumber corners and hide pairs not yet found, and
// group_nodecells needs the finished matches.
void NodeFront3d::bifurcate(bool vaporizing) {
    TRACE_OWNED("NodeFront3d::bifurcate", trace_owner);
    FrontMesh& f = *front;
    f.cell_resize();
    matches.resize(f.ncells, f.ncells);
    for (int c = 1; c <= f.ncells; ++c) matches[c] = 0;
    std::vector<char> marked(static_cast<size_t>(f.nnodes) + 1, 0);
    LVector on_edge;
    int removed = 0;
    for (int t = 1; t <= f.ncells; ++t) {
        // Faces of the second interface are not used as the starting side, though they can still
        // be found as the partner u.
        if (!live_cell(f, t) || (interface_face2 > 0 && f.facetag[t] == interface_face2)) continue;
        // The live test ends the edge loop once vaporize has removed t.
        for (int k = 1; k <= 3 && live_cell(f, t); ++k) {
            f.edge_cells(on_edge, f.nodix(t, k), f.nodix(t, next_slot(k)));
            for (int u : on_edge) {
                if (u == t || !live_cell(f, u) || !faces_each_other(f, t, u)) continue;
                // A pair is met again from its other edges and from u's turn, which is harmless;
                // only a different partner is an error.
                if ((matches[t] != 0 && matches[t] != u) || (matches[u] != 0 && matches[u] != t)) {
                    if (mesh->debug_mesh)
                        mesh->debug_mesh->show_four_nodes(&f, f.nodix(t, 1), f.nodix(t, 2), f.nodix(t, 3),
                                                          f.nodix(u, 1), "Bifurcate", true, 0);
                    parse_error(format_text("Error Bifurcating Cell %d Match %d\nand Cell %d Match %d", t, matches[t],
                                            u, matches[u])
                                    .c_str());
                }
                matches[t] = u;
                matches[u] = t;
                if (vaporizing && interface_face1 > 0 && f.facetag[t] == interface_face1) {
                    vaporize(t, u);
                    ++removed;
                    break;
                }
                // u has the same three nodes, so marking t's corners covers both.
                for (int s = 1; s <= 3; ++s) marked[f.nodix(t, s)] = 1;
            }
        }
    }
    // The bound is the node count from before any split, so clones made in this loop are not
    // visited.
    const int marked_count = static_cast<int>(marked.size()) - 1;
    for (int v = 1; v <= marked_count; ++v)
        if (marked[v] && live_node(f, v)) split_node(v);
    if (removed > 0) compress_after_removal();
    for (int v : special_edge_nodes)
        if (v >= 1 && v <= f.nnodes && live_node(f, v)) split_node(v);
}

void NodeFront3d::compress_after_removal() {
    FrontMesh& f = *front;
    f.front_compress3();
    mesh->node_compress(0);
    const LVector& map = mesh->noderemap;
    // Numbers beyond the remap table are kept as they are; a result of 0 or less means that the
    // node is gone.
    auto renumbered = [&](int m) { return m >= 1 && m <= map.length() ? map[m] : m; };
    // The border list holds pairs of mesh node and scale, so it must follow the renumbering.
    // Entries whose node vanished are dropped.
    if (region >= 1 && region <= mesh->borders.length()) {
        LDVector& border = mesh->borders[region];
        LDVector kept;
        for (int i = 1; i <= border.count(); ++i) {
            const int m = renumbered(border.first(i));
            if (m > 0) kept.push(m, border.second(i));
        }
        border.assign(kept);
    }
    FILE* log = log_of(trace_owner);
    for (int n = 1; n <= f.nnodes; ++n) {
        const int m = renumbered(f.parent[n]);
        if (m <= 0 && live_node(f, n) && log) std::fprintf(log, "Lost Parent %d(%d)", n, f.parent[n]);
        f.parent[n] = m;
    }
}

// ---- the passes ----

FrontSpacing NodeFront3d::region_spacing(PlanEvaluator& evaluator) {
    // The result points into mesh->borders and mesh->boxes, so those must be built first, and it
    // should be taken again after either changes. A region outside a list leaves that pointer
    // unset.
    FrontSpacing s;
    if (region >= 1 && region <= mesh->borders.length()) s.border = &mesh->borders[region];
    if (region >= 1 && region <= mesh->boxes.count()) s.grid = &mesh->boxes[region];
    s.evaluator = &evaluator;
    return s;
}

void NodeFront3d::build_border_scales(int r) {
    // With no border nodes recorded, any list the region already has is left as it is.
    if (border_bits.count() == 0) return;
    if (mesh->borders.length() < r) mesh->borders.Resize(r, r);
    LDVector& border = mesh->borders[r];
    border.resize(0, border.capacity());
    for (int m = border_bits.next_set(0, 0); m > 0; m = border_bits.next_set(m, 0))
        border.push(m, mesh->scaled ? mesh->nodescale[m] : 0);
}

void NodeFront3d::build_border_boxes(int r) {
    const double size = mesh->build_border_boxes(r);
    FrontMesh& f = *front;
    f.border_order.build(*mesh, r);
    // The front's boxes are needed only if it keeps them and has nodes to enter.
    if (!f.boxes_built || f.nnodes == 0) return;
    DRect3 box{};
    bool first = true;
    // Dead nodes count too, so the box may be larger than the live front but never smaller.
    for (int n = 1; n <= f.nnodes; ++n) {
        const DPoint3& p = f.pos[n];
        if (first) box = DRect3{p.x, p.y, p.z, p.x, p.y, p.z}, first = false;
        box.x0 = std::min(box.x0, p.x), box.x1 = std::max(box.x1, p.x);
        box.y0 = std::min(box.y0, p.y), box.y1 = std::max(box.y1, p.y);
        box.z0 = std::min(box.z0, p.z), box.z1 = std::max(box.z1, p.z);
    }
    const double extent = std::max({box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0});
    // The mesh's border box size is reused when it is positive; otherwise the longest side of the
    // front's extent is divided by the grid's box limit.
    f.build_boxes(box, 2, size > 0 ? size : extent / BoxGrid::kMaxBoxes);
}

void NodeFront3d::coerce_mesh() {
    const uint32_t started = GlobalData::elapsed_ms(0);
    FrontMesh& f = *front;
    // The order matters: front nodes with a common parent are merged, the mesh is stretched, the
    // border order is refreshed for the moved nodes, and only then does the front copy the new
    // positions.
    f.merge_parents();
    mesh->stretch_mesh3(region, mesh->nodescale, kStretchTolerance);
    f.border_order.reorder();
    for (int n = 1; n <= f.nnodes; ++n) {
        if (!live_node(f, n)) continue;
        f.pos[n] = mesh->pos[f.parent[n]];
        // The shrink accumulates over the coercions: a scale of 10 becomes 9, then 8.1.
        f.nodescale[n] *= kScaleShrink;
    }
    timing_line("COERCE/STRETCH TIME = %d MS\n", started);
}

void NodeFront3d::special_fixes(int) {
    LVector2 nodechain, cellchain;
    nodechain.set_name("nodechain");
    cellchain.set_name("cellchain");
    // The chains themselves are dropped on return; growfront3 uses only the count, to decide
    // whether the region failed.
    active_count = front->build_chains(nodechain, cellchain);
}

double NodeFront3d::advance_weight(int n) const { return front->solidang[n] * front->nodescale[n]; }

void NodeFront3d::queue_node(int n) {
    advance_queue.push({advance_weight(n), n});
}

void NodeFront3d::queue_touched() {
    // Touched nodes can be newer than the active list or already done; both are skipped. Queuing a
    // node again leaves its older entry behind for next_advance to discard.
    for (int n : front->touched_nodes)
        if (n >= 1 && n <= active.length() && active[n]) queue_node(n);
    front->touched_nodes.clear();
}

// If node 5 is queued at 1.2 and its weight then falls to 0.8, both entries exist. The 0.8 entry
// comes out first and is used; when 1.2 comes out later, the node is inactive or the weight
// differs, and the entry is dropped. Exact comparison works because an unchanged node recomputes
// the same product.
int NodeFront3d::next_advance() {
    while (!advance_queue.empty()) {
        const Weighted top = advance_queue.top();
        advance_queue.pop();
        // A stale entry: the node went inactive or its weight changed since (the
        // change queued it again).
        if (active[top.node] && top.weight == advance_weight(top.node)) return top.node;
    }
    return 0;
}

int NodeFront3d::do_advances(bool& tunnel) {
    TRACE_OWNED("NodeFront3d::do_advances", trace_owner);
    const uint32_t started = GlobalData::elapsed_ms(0);
    FrontMesh& f = *front;
    // Entries left from an earlier pass would carry old weights and perhaps old node numbers, so
    // the queue is refilled from the active list alone.
    advance_queue = {};
    f.touched_nodes.clear();
    for (int n = 1; n <= active.length(); ++n)
        if (active[n]) queue_node(n);
    int made = 0;
    for (int iteration = 0;; ++iteration) {
        const int n = next_advance();
        if (n == 0) break;
        if (iteration % kPollEvery == 0) {
            show_progress();
            f.test_interrupt();
        }
        // Cleared before the advance so that queue_touched cannot queue the node again. Nothing in
        // this loop sets the flag back, so a node is advanced at most once per call.
        active[n] = 0;
        const int result = f.advance3d(n, tunnel);
        // A negative result also counts as an advance, but turns tunnelling off for the rest of
        // this pass; linkup sets it afresh for the next one.
        if (result < 0) {
            tunnel = false;
            ++made;
        } else if (result > 0) {
            // The nodes near a successful advance sit out until the next vertex pass rebuilds
            // their data. Nodes made during this pass lie past the end of the active list, hence
            // the length test.
            ++made;
            for (int m : f.nearset[n])
                if (m <= active.length()) active[m] = 0;
        }
        queue_touched();
    }
    timing_line("ADVANCE TIME = %d MS\n", started);
    return made;
}

int NodeFront3d::linkup(PlanEvaluator& evaluator) {
    TRACE_OWNED("NodeFront3d::linkup", trace_owner);
    const uint32_t started = GlobalData::elapsed_ms(0);
    FrontMesh& f = *front;
    f.node_resize();
    f.cell_resize();
    for (int c = 1; c <= f.ncells; ++c) {
        f.face_data(c);
        if (c % kPollEvery == 0) f.test_interrupt();
    }
    const FrontSpacing spacing = region_spacing(evaluator);
    f.spacing = spacing;
    PDEData* r = run();
    int total = 0;
    // Starting k at 1 only lets the loop begin. It ends after a pass in which neither tacos nor
    // advances made anything, so active_count then describes the final front and growfront3 can
    // take 0 as closed.
    for (int k = 1; k > 0;) {
        bool tunnel = tunnel_objects && r && r->tunnel_objects;
        k = f.do_tacos(spacing, true);
        show_progress();
        const uint32_t vertex_started = GlobalData::elapsed_ms(0);
        active.resize(f.nnodes, f.maxnodes);
        active_count = 0;
        for (int n = 1; n <= f.nnodes; ++n) {
            active[n] = live_node(f, n) ? 1 : 0;
            if (!active[n]) continue;
            ++active_count;
            f.vertex_data(n);
        }
        if (shows_timing())
            if (FILE* log = log_of(trace_owner))
                std::fprintf(log, "BUILD VERTEX DATA NACTIVE=%d OF %d  TIME = %d MS\n", active_count, f.nnodes,
                             static_cast<int>(GlobalData::elapsed_ms(vertex_started)));
        if (active_count > 0) k += do_advances(tunnel);
        // Uses the live count from before the advances. With 1000 nodes, 499 live ones trigger the
        // compression and 500 do not.
        if (2 * active_count < f.nnodes) f.front_compress3();
        total += k;
    }
    timing_line("LINKUP3 = %d MS\n", started);
    return total;
}

void NodeFront3d::report_unclosed(int layer_number, int r) {
    const std::string message = format_text(
        "Mesh Construction Has Failed\nin Layer %d Region %d!\n(this will leave holes in the mesh)", layer_number, r);
    ThreadContext* context = find_thread_context(trace_owner);
    mesh_messages::compose(context, message);
    if (context->error_file) std::fprintf(context->error_file, "%s\n", message.c_str());
    if (mesh->debug_mesh) mesh->debug_mesh->show_mesh(front.get(), message.c_str(), true, 0, 0);
    // The front did not close: the layer would be left with holes, so the grid stage
    // is told to fail rather than go on.
    if (PDEData* job = run()) job->stop_code = std::max<int>(job->stop_code, stop_grids);
}

int NodeFront3d::relax_hooks3(int r) {
    const PDEData* job = run();
    // Without run data the clean-up still goes ahead. It does need evaluator_, which growfront3
    // sets to the address of its argument, so that evaluator must still exist when this is called.
    if ((job && !job->relax3_switch) || !evaluator_) return 0;
    return mesh->relax_hooks3(r, features, *evaluator_);
}

bool NodeFront3d::growfront3(const char* label, int r, int layer_number, PlanEvaluator& evaluator) {
    TRACE_OWNED("NodeFront3d::growfront3", trace_owner);
    (void)label;
    FrontMesh& f = *front;
    PDEData* job = run();
    layer = layer_number;
    region = r;
    evaluator_ = &evaluator;
    f.region = r;
    f.min_hit = 1;
    // With no domain, or a region outside it, the features from the previous region stay in use.
    if (domain && r >= 1 && r <= domain->regions.count()) features.assign(domain->regions[r].spaces);
    f.bspace_work.assign(features);
    // The border list comes before the boxes, and both before the spacing that points to them.
    build_border_scales(r);
    build_border_boxes(r);
    f.spacing = region_spacing(evaluator);
    if (f.nnodes > 0) {
        f.resolve_nabors2();
        f.near_factor = job ? job->excluderange : 0.5;
        if (!job || job->sheetlinks) f.sheet_links();
        for (;;) {
            linkup(evaluator);
            if (f.chopup() > 0) linkup(evaluator);
            // Closed without any stretch of the mesh, so coercion is skipped.
            if (active_count == 0) {
                f.near_factor -= kRangeStep;
                f.min_hit *= kStepShrink;
                break;
            }
            coerce_mesh();
            linkup(evaluator);
            f.near_factor -= kRangeStep;
            f.min_hit *= kStepShrink;
            if (active_count == 0) break;
            // Starting from a range of 0.5, four rounds lower it to 0.4, 0.3, 0.2 and 0.1, and the
            // last ends the loop. The limit of 0.11 leaves room for rounding in the repeated
            // subtraction.
            if (!(f.near_factor > kLastRange)) {
                special_fixes(r);
                if (active_count > 0) report_unclosed(layer_number, r);
                break;
            }
        }
        if (job) job->checkpoint();
    }
    mesh->merge_check();
    // The boxes and the border order belong to this region only. Emptying them also stops
    // clone_node from entering nodes in an old grid while the next front is being split.
    f.nodeboxes.clear();
    f.border_order.clear();
    // A stop code set before this region was filled gives false as well, even if this front
    // closed.
    return !(job && job->stop_code != 0);
}
