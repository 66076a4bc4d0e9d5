// The consistency check of CoreMesh and its traps. The check compares the arrays that
// describe one relation from both ends (neighbour links, vertex and node cell lists,
// side and leg links), the cell measures and the node positions, and stops at the
// first failure with the message of the trap that reported it. A trap writes its
// message, the trace chain and the rows of the entities involved to the calling
// thread's own file; the traps that can name a place end in the tangle report, which
// hands the message to the run through pause_quit, and the list traps log it as one
// line in the job log. While trapping is clear the traps stay silent.
#include <cmath>
#include <string>

#include "baselib/containers/bit_vector.h"
#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

namespace Check {
constexpr int kSameVertices = 0x01;   // with kNabors: neighbours share dim vertices
constexpr int kSides = 0x02;
constexpr int kLegs = 0x04;
constexpr int kMeasures = 0x08;
constexpr int kNabors = 0x10;
constexpr int kWarps = 0x20;
constexpr int kCoincidentNodes = 0x80;
}  // namespace Check

constexpr double kCoincidenceFraction = 1e-6;   // of the box diagonal
constexpr int kListWidth = 7;
constexpr int kListPerRow = 20;

// The timing lines of the check, in milliseconds since it started.
class CheckClock {
public:
    CheckClock() : on_(report_flags::timing()), start_(on_ ? GlobalData::elapsed_ms(0) : 0) {}
    void line(ThreadContext* here, const char* format) const {
        if (on_) mesh_messages::write_log(here, format_text(format, static_cast<int>(GlobalData::elapsed_ms(start_))));
    }

private:
    bool on_;
    uint32_t start_;
};

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

bool lists(const CoreMesh& mesh, int c, int b) {
    for (int k = 1; k <= mesh.nverts; ++k)
        if (mesh.nabor(c, k) == b) return true;
    return false;
}

// Vertex pairs equal between two cells, over all vertices of both.
int shared_vertices(const CoreMesh& mesh, int a, int b) {
    int count = 0;
    for (int i = 1; i <= mesh.nverts; ++i)
        for (int k = 1; k <= mesh.nverts; ++k)
            if (mesh.nodix(a, i) == mesh.nodix(b, k)) ++count;
    return count;
}

// How often side s occurs in the sidix row of c, and the last local index holding it.
int side_slots(const CoreMesh& mesh, int c, int s, int& last) {
    int count = 0;
    last = 0;
    for (int k = 1; k <= mesh.sidix.columns(); ++k)
        if (mesh.sidix(c, k) == s) {
            ++count;
            last = k;
        }
    return count;
}

double box_diagonal(const DRect3& box) {
    double dx = box.x1 - box.x0, dy = box.y1 - box.y0, dz = box.z1 - box.z0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- the check ----

// The caller's text is named only in the leg boundary-tag messages of 3D meshes.
const char* CoreMesh::check_mesh(const char* caller, int options) {
    TRACE_OWNED("CoreMesh::check_mesh", thread);
    ThreadContext* here = trace_scope_.context();
    trapping = true;
    CheckClock clock;
    if ((options & Check::kNabors) && validnabors) {
        if (const char* m = check_nabor_reciprocity(options)) return m;
        clock.line(here, "Timing: Nabor reciprocity ms=%d\n");
    }
    if (const char* m = check_vertex_lists()) return m;
    clock.line(here, "Timing: Nodix:Nodecell reciprocity ms=%d\n");
    if (const char* m = check_node_cell_lists()) return m;
    clock.line(here, "Timing: Nodecell:Nodix reciprocity ms=%d\n");
    LVector bad;
    bad.set_name("badlist");
    if (options & Check::kMeasures)
        if (const char* m = check_measures(bad)) return m;
    if ((options & Check::kNabors) && validnabors)
        if (const char* m = dim == 3 ? check_face_nabors() : dim == 2 ? check_side_nabors() : nullptr) return m;
    if (options & Check::kCoincidentNodes) {
        trapping = true;
        if (const char* m = check_coincident_nodes()) return m;
    }
    if ((options & Check::kSides) && validsides)
        if (const char* m = check_side_links(options, bad)) return m;
    if ((options & Check::kLegs) && validlegs && legcells.length() > 0) {
        if (const char* m = check_cell_legs(caller, options, bad)) return m;
        if (const char* m = check_leg_cells(bad)) return m;
    }
    clock.line(here, "Timing: Check Coremesh ms=%d\n");
    return nullptr;
}

// Every positive neighbour is live and names the cell back (with kSameVertices,
// sharing dim vertices with it).
const char* CoreMesh::check_nabor_reciprocity(int options) {
    for (int l = 1; l <= ncells; ++l) {
        if (!live_cell(*this, l)) continue;
        for (int m = 1; m <= nverts; ++m) {
            int n = nabor(l, m);
            if (n <= 0) continue;
            bool sound = n <= ncells && live_cell(*this, n) && lists(*this, n, l);
            if (sound && (options & Check::kSameVertices)) sound = shared_vertices(*this, l, n) == dim;
            if (!sound) return trapnabor(l, n, nullptr);
        }
    }
    return nullptr;
}

// Every vertex of a live cell is a live node that lists the cell.
const char* CoreMesh::check_vertex_lists() {
    for (int l = 1; l <= ncells; ++l) {
        if (!live_cell(*this, l)) continue;
        for (int m = 1; m <= nverts; ++m) {
            int v = nodix(l, m);
            if (v < 1) return trapnodix(l, 0, false, nullptr);
            if (v > nnodes || !(nodeflags[v] & NodeFlag::LIVE)) return trapnodix(l, v, true, nullptr);
            if (!nodecells[v].find(l)) return trapnodix(l, v, false, nullptr);
        }
    }
    return nullptr;
}

// Every cell a live node lists has it as a vertex, and is listed once.
const char* CoreMesh::check_node_cell_lists() {
    for (int v = 1; v <= nnodes; ++v) {
        if (!(nodeflags[v] & NodeFlag::LIVE)) continue;
        const LVector& cells = nodecells[v];
        for (int i = 1; i <= cells.length(); ++i) {
            int c = cells[i];
            if (c < 1 || c > ncells || node_slot(c, v) == 0) return trapnodecell(v, c, nullptr);
            for (int j = 1; j < i; ++j)
                if (cells[j] == c) return trapdupnodecell(v, c, nullptr);
        }
    }
    return nullptr;
}

// No live cell of measure 0 or below (inverted).
const char* CoreMesh::check_measures(LVector& bad) {
    bad.resize(0);
    for (int c = 1; c <= ncells; ++c)
        if (live_cell(*this, c) && scratch_cell_area(c) <= 0) bad.push(c);
    return bad.length() > 0 ? traparea(bad, nullptr) : nullptr;
}

// 2D: the neighbour across each side is the other cell of its two end nodes, or
// nothing positive when the side has no other cell.
const char* CoreMesh::check_side_nabors() {
    for (int l = 1; l <= ncells; ++l) {
        if (!live_cell(*this, l)) continue;
        for (int j = 1; j <= 3; ++j) {
            int p, q;
            cell_side_vertices(p, q, l, j);
            if (p == 0 || q == 0) return trapnabor(l, j, nullptr);
            int b = first_common_cell(p, q);
            if (b == l) b = last_common_cell(p, q);
            bool sound = b == l ? nabor(l, j) <= 0 : b >= 1 && lists(*this, b, l) && nabor(l, j) == b;
            if (!sound) return trapnabor(l, j, nullptr);
        }
    }
    return nullptr;
}

// 3D: a face of two cells links them (by a negative link where the other cell does not
// name this one); any other face has no positive neighbour. The cells of a face are
// read through the vertex rows, which the steps before have matched with the lists.
const char* CoreMesh::check_face_nabors() {
    FaceCells faces[5];
    for (int l = 1; l <= ncells; ++l) {
        if (!live_cell(*this, l)) continue;
        cells_on_faces(l, faces);
        for (int m = 1; m <= 4; ++m) {
            const FaceCells& f = faces[m];
            bool sound;
            if (f.count == 2) {
                sound = nabor(l, m) == (lists(*this, f.other, l) ? f.other : -f.other);
            } else {
                sound = nabor(l, m) <= 0;
            }
            if (!sound) return trapnabor(l, m, nullptr);
        }
    }
    return nullptr;
}

const char* CoreMesh::check_coincident_nodes() {
    double tol = kCoincidenceFraction * box_diagonal(bbox);
    for (int i = 1; i <= nnodes; ++i) {
        if (!(nodeflags[i] & NodeFlag::LIVE)) continue;
        for (int k = i + 1; k <= nnodes; ++k)
            if ((nodeflags[k] & NodeFlag::LIVE) && point_math::distance(pos[i], pos[k]) < tol)
                return trapdupnode(i, k);
    }
    return nullptr;
}

// Sides and cells name each other; warp flags agree; the reference node is an end of
// the side, which runs the other way in its second cell.
const char* CoreMesh::check_side_links(int options, LVector& bad) {
    bad.resize(0);
    if (sidecells.rows() > 0)
        for (int l = 1; l <= ncells; ++l) {
            if (!live_cell(*this, l)) continue;
            for (int k = 1; k <= sidix.columns(); ++k) {
                int s = sidix(l, k);
                if (s > 0 && sidecells(s, 1) != l && sidecells(s, 2) != l) bad.push_nonzero(l);
            }
        }
    for (int s = 1; s <= nsides; ++s) {
        if (!(sideflags[s] & SideFlag::LIVE)) continue;
        for (int slot = 1; slot <= 2; ++slot) {
            int c = sidecells(s, slot);
            if (c > 0) check_side_of_cell(s, c, options, bad);
        }
    }
    if (validsiderefs && dim == 2)
        for (int s = 1; s <= nsides; ++s)
            if (sideflags[s] & SideFlag::LIVE) check_side_refnode(s, bad);
    return bad.length() > 0 ? trapbadside(bad, nullptr) : nullptr;
}

void CoreMesh::check_side_of_cell(int s, int c, int options, LVector& bad) {
    int f;
    if (c > ncells || side_slots(*this, c, s, f) != 1) {
        bad.push_nonzero(c);
        return;
    }
    if (!(options & Check::kWarps)) return;
    bool side_warped = sideflags[s] & SideFlag::WARPED;
    if (side_warped && !(cellflags[c] & CellFlag::WARPED)) {
        bad.push_nonzero(c);
        if (FILE* own = thread_file()) std::fprintf(own, "SIDE %d CELL %d WARP FLAGS DISAGREE\n", s, c);
    }
    if (!(options & Check::kLegs) || !validlegs || side_warped) return;
    int legs[3];
    cell_face_legs(legs[0], legs[1], legs[2], c, f);
    for (int g : legs)
        if (g > 0 && g <= nlegs && (legflags[g] & LegFlag::WARPED)) {
            bad.push_nonzero(c);
            if (FILE* own = thread_file()) std::fprintf(own, "LEG %d SIDE %d CELL %d WARP FLAGS DISAGREE\n", g, s, c);
        }
}

void CoreMesh::check_side_refnode(int s, LVector& bad) {
    int u = sidecells(s, 1);
    if (u < 1 || u > ncells) return;
    int a = 0;
    for (int k = 3; k >= 1 && a == 0; --k)
        if (sidix(u, k) == s) a = k;
    // A side its first cell does not hold has no ends to compare with.
    if (a == 0) {
        bad.push_nonzero(u);
        return;
    }
    int ref = srefnode[s];
    int A, B;
    cell_side_vertices(A, B, u, a);
    bool first_sound = ref == A || ref == B;
    if (!first_sound) {
        if (FILE* own = thread_file()) {
            std::fprintf(own, "BAD SIDE REFNODES SIDE %d REF %d CELLS %d NODES(%d,%d)\n", s, ref, u, A, B);
            write_trace(own);
        }
        bad.push_nonzero(u);
    }
    int v = sidecells(s, 2);
    if (v < 1 || v > ncells) return;
    int b = 0;
    for (int k = 3; k >= 1 && b == 0; --k)
        if (sidix(v, k) == s) b = k;
    int G = 0, H = 0;
    if (b > 0) cell_side_vertices(G, H, v, b);
    if (b > 0 && H == A && B == G && (ref == G || ref == H) && first_sound) return;
    if (FILE* own = thread_file()) {
        std::fprintf(own, "BAD SIDE REFNODES SIDE %d REF %d CELLS(%d,%d) NODES(%d,%d)(%d,%d)\n", s, ref, u, v, A, B, G,
                     H);
        write_trace(own);
    }
    bad.push_nonzero(u);
}

// Each leg of a live cell is live, lists the cell, and lists exactly the cells that
// hold both its nodes; warp flags agree; on a computational mesh its kind and id are
// those of the domain edge or face its nodes share.
const char* CoreMesh::check_cell_legs(const char* caller, int options, LVector& bad) {
    bad.resize(0);
    LVector common;
    common.set_name("KCELLS");
    FILE* own = thread_file();
    // A leg's cell list does not depend on the cell that asks: once found sound, it is
    // not compared again from its other cells.
    BitVector sound_legs;
    sound_legs.create(nlegs, nlegs);
    for (int l = 1; l <= ncells; ++l) {
        if (!live_cell(*this, l)) continue;
        for (int k = 1; k <= 6; ++k) {
            int g = legix(l, k);
            if (g <= 0 || g > nlegs || !(legflags[g] & LegFlag::LIVE)) {
                bad.push_nonzero(l);
                if (own) std::fprintf(own, "CELL %d LEG %d(%d) IS EMPTY\n", l, k, g);
                continue;
            }
            if (!legcells[g].find(l)) {
                bad.push_nonzero(l);
                continue;
            }
            if (!sound_legs.test(g) && check_leg_cell_list(l, g, common, bad)) sound_legs.set(g);
            if ((options & Check::kWarps) && (legflags[g] & LegFlag::WARPED) && !(cellflags[l] & CellFlag::WARPED)) {
                bad.push_nonzero(l);
                if (own) {
                    std::fprintf(own, "CELL %d LEG %d WARP FLAGS DISAGREE\n", l, g);
                    print_leg_rows(own, {g});
                    print_cell_rows(own, {l});
                }
            }
            if (mesh_kind == 1) check_leg_tags(l, g, caller, bad);
        }
    }
    return bad.length() > 0 ? trapbadleg(bad, "BAD CELL/LEG LINKS", nullptr) : nullptr;
}

// The cells that hold both nodes of leg g are the leg's own cells; false, with l on
// the bad list, when they are not.
bool CoreMesh::check_leg_cell_list(int l, int g, LVector& common, LVector& bad) {
    int p = 0, q = 0;
    leg_vertices(p, q, g);
    int count = edge_cells_by_vertices(common, p, q);
    const LVector& cells = legcells[g];
    FILE* own = thread_file();
    if (count != cells.length()) {
        bad.push_nonzero(l);
        if (own)
            std::fprintf(own, "CELL %d LEG %d CELL COUNTS DON'T MATCH (Common=%d, Legcells=%d)\n", l, g, count,
                         cells.length());
    }
    bool sound = count == cells.length();
    for (int c : common) {
        if (cells.find(c)) continue;
        sound = false;
        bad.push_nonzero(l);
        if (own) {
            std::fprintf(own, "CELL %d LEG %d CELL LISTS DON'T MATCH\n", l, g);
            common.print_row(own, "KCELLS", kListWidth, kListPerRow);
            cells.print_row(own, "LEGCELLS", kListWidth, kListPerRow);
        }
    }
    return sound;
}

void CoreMesh::check_leg_tags(int l, int g, const char* caller, LVector& bad) {
    int p = 0, q = 0;
    leg_vertices(p, q, g);
    const char* format = nullptr;
    if (int e = shared_edge(p, q); e >= 1) {
        if (legkind[g] != NodeKind::Edge || lbdid[g] != e) format = "CELL %d LEG %d EDGE TAGS DISAGREE (%s)\n";
    } else if (int f = shared_face(p, q); f >= 1) {
        if (legkind[g] != NodeKind::Face || lbdid[g] != f) format = "CELL %d LEG %d FACE TAGS DISAGREE (%s)\n";
    }
    if (!format) return;
    bad.push_nonzero(l);
    FILE* own = thread_file();
    if (!own) return;
    std::fprintf(own, format, l, g, caller ? caller : "");
    write_trace(own);
    print_cell_rows(own, {l});
    print_leg_rows(own, {g});
    print_node(own, {p, q});
}

// Every live leg has cells, each of which holds it exactly once; its reference node
// is one of its ends.
const char* CoreMesh::check_leg_cells(LVector& bad) {
    bad.resize(0);
    FILE* own = thread_file();
    for (int g = 1; g <= nlegs; ++g) {
        if (!(legflags[g] & LegFlag::LIVE)) continue;
        const LVector& cells = legcells[g];
        if (cells.length() == 0) bad.push_nonzero(g);
        for (int c : cells) {
            if (c <= 0) continue;
            int count = 0;
            for (int k = 1; k <= 6; ++k) count += c <= ncells && legix(c, k) == g;
            if (count == 0) bad.push_nonzero(g);
            if (count > 1) {
                bad.push_nonzero(g);
                if (own) {
                    std::fprintf(own, "CELL %d LEG %d DUPLICATED\n", c, g);
                    print_cell_rows(own, {c});
                }
            }
        }
        if (validlegrefs && cells.length() > 0) check_leg_refnode(g, bad);
    }
    return bad.length() > 0 ? trapbadleg(bad, "LEGS WITH BAD DATA", nullptr) : nullptr;
}

void CoreMesh::check_leg_refnode(int g, LVector& bad) {
    int S = legcells[g][1];
    if (S <= 0 || S > ncells) return;
    int q = 0;
    for (int k = 1; k <= 6; ++k)
        if (legix(S, k) == g) q = k;
    int A = q > 0 ? nodix(S, ln::kTetLeg[q][0]) : 0;
    int B = q > 0 ? nodix(S, ln::kTetLeg[q][1]) : 0;
    int ref = lrefnode[g];
    if (q > 0 && (ref == A || ref == B)) return;
    if (FILE* own = thread_file()) {
        std::fprintf(own, "BAD LEG REFNODES LEG %d REF %d CELL %d NODES(%d,%d)\n", g, ref, S, A, B);
        write_trace(own);
    }
    bad.push_nonzero(g);
}

// ---- traps ----

void CoreMesh::write_trace(FILE* file) const {
    ThreadContext* here = find_thread_context(thread);
    if (here->trace) here->trace->print_chain(file, mesh_messages::kTraceDepth);
}

// The head of every trap report: the message and the trace chain.
FILE* CoreMesh::open_trap_report(const char* message) {
    FILE* own = thread_file();
    if (own) {
        std::fprintf(own, "%s\n", message);
        write_trace(own);
    }
    return own;
}

void CoreMesh::close_trap_report(FILE* own, const char* text) {
    if (!own) return;
    if (text) std::fprintf(own, "%s\n", text);
    std::fflush(own);
}

DPoint3 CoreMesh::cell_centre(int c) const {
    DPoint3 sum;
    for (int k = 1; k <= nverts; ++k) {
        const DPoint3& p = pos[nodix(c, k)];
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    return {sum.x / nverts, sum.y / nverts, sum.z / nverts};
}

const char* CoreMesh::trapnabor(int cell, int nabor_value, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(here, format_text("Cell %d Nabor %d Nonreciprocal!", cell, nabor_value));
    if (FILE* own = open_trap_report(message)) {
        print_cell_rows(own, {cell, nabor_value < 0 ? -nabor_value : nabor_value});
        close_trap_report(own, text);
    }
    return report_tangle(message, cell_centre(cell));
}

const char* CoreMesh::trapnodix(int cell, int node, bool dead, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(
        here, format_text(dead ? "Cell %d Live, Vertex %d Dead!" : "Cell %d Vertex %d Nonreciprocal!", cell, node));
    if (FILE* own = open_trap_report(message)) {
        print_cell_rows(own, {cell});
        print_node(own, {node});
        close_trap_report(own, text);
    }
    int at = node;
    for (int k = 1; k <= nverts && at < 1; ++k)
        if (nodix(cell, k) > 0) at = nodix(cell, k);
    return at >= 1 && at <= nnodes ? report_tangle(message, pos[at]) : message;
}

const char* CoreMesh::trap_node_and_cell(const char* message, int node, int cell, const char* text) {
    if (FILE* own = open_trap_report(message)) {
        print_cell_rows(own, {cell});
        print_node(own, {node});
        close_trap_report(own, text);
    }
    return report_tangle(message, pos[node]);
}

const char* CoreMesh::trapnodecell(int node, int cell, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(here, format_text("Node %d Cell %d Nonreciprocal!\n", node, cell));
    return trap_node_and_cell(message, node, cell, text);
}

const char* CoreMesh::trapdupnodecell(int node, int cell, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(here, format_text("Node %d Cell %d Listed Twice!\n", node, cell));
    return trap_node_and_cell(message, node, cell, text);
}

const char* CoreMesh::trapmidnode(int node, bool midnode, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(
        here, format_text(midnode ? "Node %d is mislabeled as midnode!" : "Node %d is mislabeled as vertex!", node));
    if (FILE* own = open_trap_report(message)) {
        print_node(own, {node});
        close_trap_report(own, text);
    }
    return report_tangle(message, pos[node]);
}

const char* CoreMesh::trapskewnode(int cell, int node, int other, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message =
        mesh_messages::compose(here, format_text("Cell %d Node (%d,%d) Segment is Unbalanced!", cell, node, other));
    if (FILE* own = open_trap_report(message)) {
        if (text) std::fprintf(own, "%s\n", text);
        print_cell_links(own, cell);
        std::fprintf(own, "%s\n", message);
        close_trap_report(own, nullptr);
    }
    return report_tangle(message, pos[node]);
}

const char* CoreMesh::trapdupnode(int node, int other) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(here, format_text("Node %d Duplicates Node %d!", node, other));
    if (FILE* own = open_trap_report(message)) {
        print_mesh(own, "DUPLICATE NODE", 0);
        std::fprintf(own, "%s\n", message);
        close_trap_report(own, nullptr);
    }
    return report_tangle(message, pos[node]);
}

// The list traps: the message, the list, the trace chain and the links of every
// listed cell, then one line in the job log.
const char* CoreMesh::trap_cell_list(const std::string& text_of_message, const LVector& list, const char* text) {
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(here, text_of_message);
    FILE* own = thread_file();
    if (own) {
        std::fprintf(own, "%s\n", message);
        list.print_row(own, "", kListWidth, kListPerRow);
        write_trace(own);
        for (int i = 1; i <= list.length(); ++i) print_cell_links(own, list[i]);
    }
    if (PDEData* r = run()) r->log_line(message);
    close_trap_report(own, text);
    return message;
}

const char* CoreMesh::traparea(const LVector& list, const char* text) {
    if (FILE* own = thread_file())
        std::fprintf(own, " %d Cells Are Inverted! trapping=%d areatrap=%d\n", list.length(), trapping ? 1 : 0,
                     areatrap ? 1 : 0);
    if (!trapping || !areatrap) return nullptr;
    const char* message = trap_cell_list(format_text(" %d Cells Are Inverted!\n", list.length()), list, text);
    trapping = false;
    return message;
}

const char* CoreMesh::trapbadside(const LVector& list, const char* text) {
    if (!trapping) return nullptr;
    return trap_cell_list(format_text("%d Cells With Inconsistent Side Links!", list.length()), list, text);
}

const char* CoreMesh::trapbowtie(const LVector& list, const char* text) {
    if (!trapping) return nullptr;
    return trap_cell_list(format_text("%d BOWTIE LEG LINK CELLS!", list.length()), list, text);
}

const char* CoreMesh::trapbdid(const LVector& list, const char* text) {
    if (!trapping) return nullptr;
    return trap_cell_list(
        format_text("%d Cells have Inconsistent Boundary Identifiers!\nBoundary Conditions may be mis-applied.",
                    list.length()),
        list, text);
}

const char* CoreMesh::trapbadleg(const LVector& list, const char* kind, const char* text) {
    if (!trapping) return nullptr;
    ThreadContext* here = find_thread_context(thread);
    const char* message = mesh_messages::compose(here, format_text("%d %s!", list.length(), kind ? kind : ""));
    FILE* own = thread_file();
    if (own) {
        std::fprintf(own, "%s\n", message);
        list.print_row(own, "", kListWidth, kListPerRow);
        write_trace(own);
        print_leg_list(own, list, 0);
    }
    if (PDEData* r = run()) r->log_line(message);
    close_trap_report(own, text);
    return message;
}

// ---- measures ----

// The measure of a cell as the check and the reports take it: loaded into the mesh's
// scratch Element and measured with the largest dimension the mesh had.
double CoreMesh::scratch_cell_area(int c) {
    Element& element = scratch_element();
    load_element(element, c);
    return element.cell_area(maxdim);
}
