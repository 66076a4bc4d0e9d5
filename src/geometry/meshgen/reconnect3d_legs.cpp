// The leg operators of tetrahedral reconnection: a long leg split at its middle, and
// the swap that re-meshes the closed ring of cells around an interior leg without that
// leg. Also the links that the new cells of a filled cavity make among themselves.
#include <algorithm>
#include <array>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/reconnect3d_cavity.h"

namespace ln = local_numbering;

namespace {

// In the masks face k has bit k + 3 and leg k has bit k + 7, so faces take bits 4 to 7, legs 8 to
// 13, and the interior the next one, 14.
constexpr int kInteriorBit = 0x4000;
constexpr double kWorstSwapRatio = 10;   // new cells less round than this undo the swap
constexpr double kCurvedSwapLimit = 2;   // nor may a curved ring's Jacobian ratio rise above this

bool live_leg(const CompMesh& mesh, int g) { return g >= 1 && g <= mesh.nlegs && (mesh.legflags[g] & LegFlag::LIVE); }
bool live_cell(const CompMesh& mesh, int c) { return c >= 1 && c <= mesh.ncells && (mesh.cellflags[c] & CellFlag::LIVE); }

// A live leg whose cells are all live; a dead one is a corrupt mesh.
void require_live_cells(CompMesh& mesh, int leg) {
    for (int c : mesh.legcells[leg])
        if (!live_cell(mesh, c)) mesh.report_dead_cell_reference("leg", leg, c);
}

// The operator's nesting level, released however the operator ends.
class NestLevel {
public:
    NestLevel(CompMesh& mesh, int item) : mesh_(mesh), level_(mesh.push_splitstack(item)) {}
    ~NestLevel() { mesh_.pop_splitstack(); }
    // A copy would pop the stack a second time for a single push.
    NestLevel(const NestLevel&) = delete;
    NestLevel& operator=(const NestLevel&) = delete;
    CellEnvironment& level() { return level_; }

private:
    CompMesh& mesh_;
    CellEnvironment& level_;
};

void refresh_quality(CompMesh& mesh, const LVector& cells) {
    // New cells may be numbered past the end of the records, and get_max_ratio skips such cells,
    // so the list must grow before the ratio is asked for.
    if (mesh.spheres.length() < mesh.ncells) mesh.spheres.resize(mesh.ncells, std::max(mesh.ncells, mesh.maxcells));
    for (int c : cells)
        mesh.spheres[c].compute(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

}  // namespace

int CompMesh::split_leg(int leg, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::split_leg", thread);
    if (!live_leg(*this, leg)) return DEADLEG;
    require_live_cells(*this, leg);
    NestLevel nest(*this, leg);
    CellEnvironment& env = nest.level();
    int a = 0, b = 0;
    leg_vertices(a, b, leg);
    // The halves share the cell's estimate, as a refinement split shares it.
    const double kept_factor = split_factor;
    split_factor = 0.5;
    const int node = split_leg_by_nodes(a, b, env);
    // Put back before the result is tested, so that a refused split does not leave the factor at
    // 0.5 for later ones.
    split_factor = kept_factor;
    if (node < 1) return BADRECONNECT;
    for (const LVector* cells : {&env.kcells, &env.lcells})
        for (int c : *cells)
            if (c > 0) mark_relinked(c, evaluator);
    return RECONNECTOK;
}

// Builds the new cells while the ring still exists, links and measures them, and deletes the ring
// only after they pass. Until then a refusal can put the mesh back.
int CompMesh::swap_leg(int leg, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_3d::swap_leg", thread);
    if (!live_leg(*this, leg)) return DEADLEG;
    if (leg == nlegs) return LOOPING;
    require_live_cells(*this, leg);
    NestLevel nest(*this, leg);
    CellEnvironment& env = nest.level();
    int a = 0, b = 0;
    leg_vertices(a, b, leg);
    // Nothing in the mesh has been changed yet, so this refusal needs no roll-back.
    if (build_leg_environment(a, b, env) < 1) return NOTINTERIOR;
    LVector& ring = env.kcells;

    ring_nodes(cavity_nodes, a, b);
    cavity_nodes.push(a);
    cavity_nodes.push(b);
    double jr_old = 1;
    max_jacobian_ratio(ring, jr_old);

    CavityFill fill(*this, evaluator, ring[1], ring.length(), 0.1);
    // Must come before the loop below takes the ring cells out of these lists, since a roll-back
    // restores the copies made here.
    fill.save_node_cells(cavity_nodes);
    // The old coefficients are read while the ring is whole; the interpolation at the end samples
    // from them after the ring has gone.
    if (!ucoflist.empty()) load_elements(ring, elements);
    sdump.resize(0);
    for (int c : ring) {
        // The faces opposite a and b bound the cavity; the two that hold the leg go.
        for (int end : {a, b}) {
            const int k = node_slot(c, end);
            fill.add_cell_face(c, k);
            int p = 0, q = 0, r = 0;
            cell_face_vertices(p, q, r, c, k);
            // The face opposite a holds b and two ring nodes, the one opposite b holds a and the
            // same two, so after both passes the cell is out of the lists of all its four nodes.
            for (int v : {p, q, r}) nodecells[v].remove_value(c);
        }
        for (int k = 1; k <= 4; ++k) {
            const int s = validsides ? sidix(c, k) : 0;
            // A face opposite a ring node holds the leg and is shared by two ring cells, so its
            // side is collected once. These sides are deleted only when the swap is accepted.
            if (nodix(c, k) != a && nodix(c, k) != b && s > 0 && !sdump.find(s)) sdump.push(s);
        }
    }
    // Named before the tacos run, so that the fill does not join a and b again by the leg being
    // removed.
    fill.front.keep_apart1 = fill.front_node(a);
    fill.front.keep_apart2 = fill.front_node(b);
    if (!fill.close() || !fill.run_tacos()) return fill.roll_back();

    LVector& cells = env.lcells;
    LVector& masks = env.lflags;
    fill.new_cells(cells, masks);
    // The cells of the boundary sides in their order, which a relink of the old cells
    // would not give back.
    std::vector<std::array<int, 3>> side_cells;
    for (int i = 1; i <= sbdidsave.rows(); ++i)
        if (const int s = sbdidsave(i, 4); s > 0 && validsides) side_cells.push_back({s, sidecells(s, 1), sidecells(s, 2)});
    relink_cells3(cells, nullptr);
    LMatrix saved_legs;
    // inner_links empties lbdidsave and fills it with the inner legs, but undoing the swap needs
    // the cavity's own saved legs.
    saved_legs.assign(lbdidsave);
    inner_links(cells, masks);

    refresh_quality(*this, cells);
    double longest = 0;
    const double ratio = get_max_ratio(cells, longest);
    double jr_new = 1;
    const bool curved = max_jacobian_ratio(cells, jr_new);
    // A curved result is refused only when it is both no better than before and over 2: from 1.5
    // to 1.8 passes, from 3 to 2.5 passes, from 1.5 to 2.2 does not. A Ratio over 10 is refused in
    // either case.
    if ((curved && jr_new >= jr_old && jr_new > kCurvedSwapLimit) || ratio > kWorstSwapRatio) {
        // The saved legs return first, because relinking the ring relies on them; then the new
        // cells are pruned, and last they are taken out of the lists of the legs that remain.
        lbdidsave.assign(saved_legs);
        relink_cells3(ring, nullptr);
        fill.roll_back();
        for (const auto& [s, first, second] : side_cells) set_sidecell(s, first, second);
        for (int i = 1; i <= lbdidsave.rows(); ++i) {
            const int g = lbdidsave(i, 3);
            if (g > 0 && g <= nlegs)
                for (int c : cells) legcells[g].remove_value(c);
        }
        return BADRECONNECT;
    }

    ring.sort();
    for (int c : ring) {
        for (int k = 1; k <= 6; ++k)
            if (legix(c, k) > 0) legcells[legix(c, k)].remove_value(c);
        delete_cell(c);
    }
    // A deleted cell left in a node's list would be reported as a dead reference by the next
    // operator that reads it.
    for (int n : cavity_nodes)
        for (int c : ring) nodecells[n].remove_value(c);
    for (int s : sdump) delete_side(s);
    delete_leg(leg);
    for (int c : cells) {
        fix_bflag3(c);
        mark_relinked(c, evaluator);
    }
    if (!ucoflist.empty()) interpolate_split(cells, masks, split_measures, elements, 0);
    return RECONNECTOK;
}

// Joins the new cells to each other where relink_cells3 has left faces and legs unlinked, and sets
// in flags what each cell has to sample. The flags need one entry per cell.
void CompMesh::inner_links(const LVector& cells, LVector& flags) {
    TRACE_OWNED("CompRefine_3d::inner_links", thread);
    lbdidsave.Resize(0, 4, std::max(lbdidsave.row_limit(), 1));
    for (int j = 1; j <= cells.length(); ++j) {
        const int a = cells[j];
        flags[j] |= kInteriorBit;
        for (int k = 1; k <= 4; ++k) {
            if (nabor(a, k) >= 1) continue;
            int x = 0, y = 0, z = 0;
            cell_face_vertices(x, y, z, a, k);
            // Starting after j is enough, since earlier cells have already tried their open faces
            // against this one.
            for (int i = j + 1; i <= cells.length(); ++i) {
                const int m = cells[i];
                // The neighbour sees the shared face from the other side, so its nodes are sought
                // in reversed order.
                const int l = local_face3(m, x, z, y);
                if (l == 0 || nabor(m, l) >= 1) continue;
                nabor(a, k) = m;
                nabor(m, l) = a;
                if (validsides) {
                    const int s = new_side(a, m);
                    sidix(a, k) = s;
                    sidix(m, l) = s;
                }
                // Only the first cell of the pair gets the bit, so the shared face is sampled
                // once; face 2 sets 1 << 5 = 32.
                flags[j] |= 1 << (k + 3);
                break;
            }
        }
        if (!validlegs) continue;
        for (int k = 1; k <= 6; ++k) {
            if (legix(a, k) != 0) continue;
            int p = 0, q = 0;
            cell_leg_vertices(p, q, a, k);
            int g = 0;
            // A leg made for an earlier new cell is found here by its end nodes and shared;
            // otherwise one is made and saved for the cells that follow.
            if (const int row = find_saved_leg(p, q)) g = lbdidsave(row, 3);
            if (g <= 0) {
                g = new_leg(0, 0);
                save_leg_bdid(p, q, g, 1);
            }
            legix(a, k) = g;
            add_legcell(g, a);
            if (validlegrefs) lrefnode[g] = p;
            // Unlike a face, an inner leg is marked in every new cell that takes it here, whether
            // found or newly made.
            flags[j] |= 1 << (k + 7);
        }
    }
}
