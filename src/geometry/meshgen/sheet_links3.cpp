// FrontMesh, triangle fronts: sheet links. Where the faces of the two sheet tags face
// each other across a gap much thinner than the spacing, the prism between two facing
// faces is filled with tetrahedra before any advance, its three side quadrilaterals
// cut along the diagonals the front already has. The pattern word has a 4-bit group
// per quadrilateral, 1 or 2 for the diagonal found there, 0 for none.
#include <cmath>
#include <numbers>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/mesh_messages.h"
#include "geometry/meshgen/front_mesh.h"

using namespace point_math;

namespace {

// A face beside a sheet face is a wall when they meet within this of a right angle.
constexpr double kWallTolerance = 0.1;
// The gap must be thinner than this share of the node scales.
constexpr double kThinGap = 0.1;
// Every partner must lie within this share of the gap from its node.
constexpr double kPartnerReach = 1.1;

int cyclic(int k) { return (k - 1) % 3 + 1; }

bool in_ring(const FrontMesh& front, int n, int m) { return front.nearset[n].find(m) > 0; }

// One rule of the pattern table: the simple_taco calls, or a split first.
struct LinkRule {
    int pattern;
    bool split;
    int taco[3][4];   // node names: 0 d, 1 h, 2 e, 3 p, 4 q, 5 r, 6 the split node
};

// The names of the nodes in the rules below.
enum { D, H, E, P, Q, R, N };

constexpr LinkRule kRules[] = {
    {0x111, true, {{D, H, E, N}, {N, E, D, Q}, {}}},
    {0x222, true, {{D, H, E, N}, {N, D, H, R}, {}}},
    {0x210, false, {{D, H, E, Q}, {D, H, Q, R}, {D, R, Q, P}}},
    {0x212, false, {{D, H, E, Q}, {D, H, Q, R}, {D, R, Q, P}}},
    {0x200, false, {{D, H, E, Q}, {D, H, Q, R}, {D, R, Q, P}}},
    {0x220, false, {{H, E, D, P}, {H, E, P, Q}, {H, Q, P, R}}},
    {0x221, false, {{H, E, D, P}, {H, E, P, Q}, {H, Q, P, R}}},
    {0x120, false, {{H, E, D, P}, {P, H, E, R}, {P, R, E, Q}}},
    {0x121, false, {{H, E, D, P}, {P, H, E, R}, {P, R, E, Q}}},
    {0x110, false, {{D, H, E, R}, {D, R, E, Q}, {D, R, Q, P}}},
    {0x112, false, {{D, H, E, R}, {D, R, E, Q}, {D, R, Q, P}}},
    {0x100, false, {{D, H, E, R}, {D, R, E, Q}, {D, R, Q, P}}},
};

const LinkRule* rule_of(int pattern) {
    for (const LinkRule& rule : kRules)
        if (rule.pattern == pattern) return &rule;
    return nullptr;
}

int pattern_of(const FrontMesh& front, const int x[6]) {
    const int d = x[D], h = x[H], e = x[E], p = x[P], q = x[Q], r = x[R];
    int pattern = 0;
    if (in_ring(front, r, e)) pattern |= 0x100;
    else if (in_ring(front, q, h)) pattern |= 0x200;
    if (in_ring(front, q, d)) pattern |= 0x10;
    else if (in_ring(front, p, e)) pattern |= 0x20;
    if (in_ring(front, p, h)) pattern |= 0x1;
    else if (in_ring(front, r, d)) pattern |= 0x2;
    return pattern;
}

}  // namespace

void FrontMesh::sheet_link_failed(int pattern) {
    const std::string message = format_text("SHEET_LINK %03x FAILED!", pattern);
    mesh_messages::compose(find_thread_context(trace_thread), message);
    pause_quit(message.c_str(), 0);
}

int FrontMesh::sheet_link(int f, int k, int g, int m) {
    int x[7] = {nodix(f, cyclic(k)), nodix(f, cyclic(k + 1)), nodix(f, cyclic(k + 2)),
                nodix(g, cyclic(m)), nodix(g, cyclic(m + 1)), nodix(g, cyclic(m + 2)), 0};
    if (!in_ring(*this, x[H], x[R])) pause_quit("MISSING 2-2 LINK", 0);
    if (!in_ring(*this, x[E], x[Q])) pause_quit("MISSING 3-3 LINK", 0);
    int pattern = pattern_of(*this, x);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const LinkRule* rule = rule_of(pattern);
        if (rule) {
            int expected = 3;
            if (rule->split) {
                expected = 2;
                x[N] = rule->pattern == 0x111 ? split_crossing_edge4(x[H], x[E], x[D], x[Q])
                                              : split_crossing_edge4(x[E], x[D], x[H], x[R]);
            }
            if (!rule->split || x[N] > 0) {
                int sum = 0;
                for (int i = 0; i < expected; ++i) {
                    const int* t = rule->taco[i];
                    sum += simple_taco(x[t[0]], x[t[1]], x[t[2]], x[t[3]]);
                }
                if (sum != expected) sheet_link_failed(pattern);
                return sum;
            }
        }
        // The next rotation keeps the partners paired: (d, h, e) to (h, e, d) and
        // (p, q, r) to (r, p, q).
        pattern = (pattern >> 8) | ((pattern << 4) & 0xff0);
        const int d = x[D], p = x[P];
        x[D] = x[H], x[H] = x[E], x[E] = d;
        x[P] = x[R], x[R] = x[Q], x[Q] = p;
    }
    return 0;
}

int FrontMesh::sheet_links() {
    TRACE_OWNED("FrontMesh::sheet_links", trace_thread);
    // Without two tags there are no sheets to link.
    if (sheet_tag1 <= 0 || sheet_tag2 <= 0) return 0;
    node_resize();
    cell_resize();
    for (int f = 1; f <= ncells; ++f) face_data(f);
    for (int n = 1; n <= nnodes; ++n) rebuild_vertex(n);
    build_tacos();
    int total = 0;
    while (ncells > 0) {
        int made = 0;
        for (int j = 1; j <= ncells; ++j) {
            if (!(cellflags[j] & CellFlag::LIVE)) continue;
            int other;
            if (facetag[j] == sheet_tag1) other = sheet_tag2;
            else if (facetag[j] == sheet_tag2) other = sheet_tag1;
            else continue;
            made += link_sheet_face(j, other);
        }
        if (made == 0) break;
        total += made;
    }
    return total;
}

int FrontMesh::link_sheet_face(int j, int other) {
    int o = nodix(j, 1), g = nodix(j, 2), h = nodix(j, 3);
    for (int l = 1; l <= 3; ++l) {
        int t = common_cell(g, h);
        if (t == j) t = last_common_cell(g, h);
        if (t <= 0 || t == j) return 0;
        const double angle = facedata[j].angle_to(facedata[t], sub(pos[g], pos[h]));
        if (std::abs(angle - std::numbers::pi / 2) <= kWallTolerance) {
            int a = 0;
            for (int s = 1; s <= 3; ++s)
                if (nodix(t, s) != g && nodix(t, s) != h) a = nodix(t, s);
            const double w = facedata[j].Plane::distance(pos[a]);
            if (a > 0 && w < kThinGap * std::min(nodescale[o], nodescale[a])) {
                const double Hg = distance(pos[g], pos[a]), Hh = distance(pos[h], pos[a]);
                LVector faces;
                faces.assign(nodecells[a]);
                for (int J : faces) {
                    if (!(cellflags[J] & CellFlag::LIVE) || facetag[J] != other) continue;
                    const int s = node_slot(J, a);
                    const int J1 = nodix(J, cyclic(s + 1)), J2 = nodix(J, cyclic(s + 2));
                    int po, pg, ph, rotation;
                    if (Hg < Hh) po = J1, pg = a, ph = J2, rotation = cyclic(s + 1);
                    else po = J2, pg = J1, ph = a, rotation = cyclic(s + 2);
                    const double reach = kPartnerReach * w;
                    if (distance(pos[o], pos[po]) <= reach && distance(pos[g], pos[pg]) <= reach &&
                        distance(pos[h], pos[ph]) <= reach)
                        return sheet_link(j, l, J, rotation);
                }
            }
        }
        const int first = o;
        o = g, g = h, h = first;
    }
    return 0;
}
