// Refinement of the strip [0,2] x [0,1] periodic in x, meshed by the real grid stage at
// order 3: a split across the periodic boundary splits the image cell too and links
// the halves crosswise, merging removes a boundary node and its image together, and
// all along the ties stay sound (the mesh check with its periodic option), the field
// does not change, and the cubic traces of paired sides agree after the map when the
// paired coefficients are equal. The two sides of a contact boundary are paired alike
// (without a map) and refine alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "language/descriptor/int_pair_list.h"

namespace {

using grid_test::descriptor;
using grid_test::grid_stage;

using PeriodicRefine = grid_test::GridJob;

constexpr int kNoLimit = 1000000;

// Where the paired sides lie: the image of a side is its partner moved by shift in x
// under map number map (0: a contact, whose two sides coincide).
struct Layout {
    double shift;
    int map;
};
constexpr Layout kStrip{2, 1};
constexpr Layout kContact{0, 0};

std::string strip() {
    return descriptor("cartesian2", "  NGRID = 6\n  ORDER = 3\n",
                      "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO (0,1)"
                      " PERIODIC(x+2,y) LINE TO CLOSE\n");
}

// Two unit squares with a contact on their shared side.
std::string contact() {
    return descriptor("cartesian2", "  NGRID = 6\n  ORDER = 3\n",
                      "  REGION 1\n    START(0,0) LINE TO (1,0) CONTACT(u) = -JUMP(u) LINE TO (1,1) NATURAL(u)=0"
                      " LINE TO (0,1) VALUE(u)=1 LINE TO CLOSE\n"
                      "  REGION 2\n    START(1,0) LINE TO (2,0) VALUE(u)=0 LINE TO (2,1) LINE TO (1,1) LINE TO CLOSE\n");
}

double cubic(const DPoint3& p) { return p.x * p.x * p.x - 2 * p.x * p.y + p.y * p.y * p.y; }

bool live_node(const CompMesh& mesh, int n) { return mesh.nodeflags[n] & NodeFlag::LIVE; }

// The heights of the live nodes on the line x = at, sorted.
std::vector<double> heights_at(const CompMesh& mesh, double at) {
    std::vector<double> ys;
    for (int n = 1; n <= mesh.nnodes; ++n)
        if (live_node(mesh, n) && std::fabs(mesh.pos[n].x - at) < 1e-9) ys.push_back(mesh.pos[n].y);
    std::sort(ys.begin(), ys.end());
    return ys;
}

bool same_heights(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-9) return false;
    return true;
}

// Every height on the line x = at held by exactly two nodes: the contact's two copies.
bool doubled_heights(const std::vector<double>& ys) {
    if (ys.empty() || ys.size() % 2 != 0) return false;
    for (size_t i = 0; i < ys.size(); i += 2)
        if (std::fabs(ys[i] - ys[i + 1]) > 1e-9 || (i + 2 < ys.size() && std::fabs(ys[i + 1] - ys[i + 2]) < 1e-9))
            return false;
    return true;
}

bool nodes_paired(const CompMesh& mesh, const Layout& layout) {
    if (layout.map == 0) return doubled_heights(heights_at(mesh, 1));
    return same_heights(heights_at(mesh, 0), heights_at(mesh, layout.shift));
}

bool mapped(const Layout& layout, const DPoint3& master, const DPoint3& image) {
    return std::fabs(master.x + layout.shift - image.x) < 1e-9 && std::fabs(master.y - image.y) < 1e-9;
}

// Each pair of sides once: from the side on the image edge, or the lower of a contact's.
bool image_side(const CompMesh& mesh, const Layout& layout, int s, int t) {
    return layout.map > 0 ? mesh.pos[mesh.srefnode[s]].x > 1 : s < t;
}

// What a stage of the run shows of the ties and the field.
struct Ties {
    std::string check;            // the mesh check with its periodic option
    bool nodes_paired = false;    // the nodes on x = 0 and x = 2 at the same heights, or doubled at x = 1
    bool sides_paired = true;     // every image side's ends and reference node map from its partner's
    int image_sides = 0;
    double field_change = 0;      // the largest change of the field at sample points
    double trace_gap = 0;         // the largest gap of paired cubic traces
    std::string raised;           // what the pairing of coefficients raised
};

// The side of cell c that is side s, and its two end points.
void side_ends(const CompMesh& mesh, int s, int& c, DPoint3& from, DPoint3& to) {
    int p = 0, q = 0;
    c = mesh.side_cell_local(s, p, q);
    from = mesh.pos[p];
    to = mesh.pos[q];
}

void look_at_sides(const CompMesh& mesh, const Layout& layout, Ties& ties) {
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int t = mesh.sideimage[s];
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || t <= 0 || !image_side(mesh, layout, s, t)) continue;
        int c = 0, p = 0;
        DPoint3 s1, s2, t1, t2;
        side_ends(mesh, s, c, s1, s2);
        side_ends(mesh, t, p, t1, t2);
        ++ties.image_sides;
        // The partner runs the other way, and the reference nodes are corresponding points.
        ties.sides_paired &= mapped(layout, t2, s1) && mapped(layout, t1, s2);
        ties.sides_paired &= mapped(layout, mesh.pos[mesh.srefnode[t]], mesh.pos[mesh.srefnode[s]]);
    }
}

DPoint3 along(const DPoint3& a, const DPoint3& b, double f) {
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), 0};
}

// Random coefficients, each image coefficient then equal to its master's: the field on
// every image side equals the field on its master side moved by the map.
double paired_trace_gap(CompMesh& mesh, const Layout& layout, Ties& ties) {
    DVector v;
    v.resize(mesh.meshdof);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-1, 1);
    for (int i = 1; i <= mesh.meshdof; ++i) v[i] = value(random);
    std::vector<std::pair<int, int>> sides;
    IntPairList pairs;
    try {
        for (int s = 1; s <= mesh.nsides; ++s) {
            const int t = mesh.sideimage[s];
            if (!(mesh.sideflags[s] & SideFlag::LIVE) || t <= 0 || !image_side(mesh, layout, s, t)) continue;
            mesh.find_images(pairs, s, t, layout.map);
            for (int i = 1; i <= pairs.count(); ++i) v[pairs[i].value] = v[pairs[i].key];
            sides.push_back({s, t});
        }
    } catch (const RTException& e) {
        ties.raised = e.message() ? e.message() : "";
        return 1e30;
    }
    std::vector<DVector*> saved = mesh.ucoflist;
    mesh.ucoflist = {&v};
    double gap = 0;
    for (auto [s, t] : sides) {
        int c = 0, p = 0;
        DPoint3 s1, s2, t1, t2;
        side_ends(mesh, s, c, s1, s2);
        side_ends(mesh, t, p, t1, t2);
        for (double f : {0.2, 0.5, 0.7}) {
            const double on_image = meshgen_test::field_at(mesh, v, along(s1, s2, f));
            const double on_master = meshgen_test::field_at(mesh, v, along(t2, t1, f));
            gap = std::max(gap, std::fabs(on_image - on_master));
        }
    }
    mesh.ucoflist = saved;
    return gap;
}

// Negated neighbours that name each other back (the periodic check does this on a
// periodic mesh only).
bool reciprocal_links(const CompMesh& mesh) {
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k) {
            const int w = -mesh.nabor(c, k);
            if ((mesh.cellflags[c] & CellFlag::LIVE) && w > 0 && mesh.nabor_slot(w, -c) == 0) return false;
        }
    return true;
}

Ties look(CompMesh& mesh, const Layout& layout, const DVector& u) {
    Ties ties;
    const char* fault = mesh.check_mesh("IMAGE REFINE", meshgen_test::kFullCheck | CompMesh::kCheckPeriodics);
    ties.check = fault ? fault : "";
    if (!reciprocal_links(mesh)) ties.check += " links not reciprocal";
    ties.nodes_paired = nodes_paired(mesh, layout);
    look_at_sides(mesh, layout, ties);
    for (double x : {0.01, 0.3, 1.1, 1.7, 1.99})
        for (double y : {0.02, 0.4, 0.93}) {
            const DPoint3 at{x, y, 0};
            ties.field_change = std::max(ties.field_change, std::fabs(meshgen_test::field_at(mesh, u, at) - cubic(at)));
        }
    ties.trace_gap = paired_trace_gap(mesh, layout, ties);
    return ties;
}

void expect_sound(const Ties& ties, const std::string& stage) {
    EXPECT_EQ(ties.check, "") << stage;
    EXPECT_TRUE(ties.nodes_paired) << stage;
    EXPECT_TRUE(ties.sides_paired) << stage;
    EXPECT_GT(ties.image_sides, 2) << stage;
    EXPECT_LT(ties.field_change, 1e-9) << stage;
    EXPECT_LT(ties.trace_gap, 1e-9) << stage;
    EXPECT_EQ(ties.raised, "") << stage;
}

// The estimate on the cells tied across the boundary, high enough for two splits.
void mark_tied_cells(CompMesh& mesh) {
    mesh.measure.fill(0);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k)
            if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.nabor(c, k) < 0) mesh.measure[c] = 3;
}

// Each layout refined across its paired sides and coarsened pass by pass back to the
// grid's mesh, every stage checked.
TEST_F(PeriodicRefine, SplitsAndMergesKeepPairedSidesTied) {
    struct Case {
        const char* what;
        std::string text;
        Layout layout;
        double boundary_at;   // where new nodes show a split across the paired sides
    };
    const Case cases[] = {
        {"the strip periodic in x", strip(), kStrip, 0},
        {"two squares with a contact", contact(), kContact, 1},
    };
    for (const Case& k : cases) {
        struct Seen {
            std::string stopped;
            Ties grid, refined;
            std::vector<Ties> coarsened;
            size_t boundary_nodes = 0, refined_boundary_nodes = 0, coarsened_boundary_nodes = 0;
            int nodes = 0, coarsened_nodes = 0;
        } seen;
        ASSERT_TRUE(run_job(k.text, [&](PDEData& run) {
            seen.stopped = grid_stage(run);
            CompMesh& mesh = *run.comp_mesh;
            mesh.build_coefficients();
            DVector u;
            meshgen_test::link_field(mesh, u, cubic);
            seen.nodes = mesh.live_nodes();
            seen.boundary_nodes = heights_at(mesh, k.boundary_at).size();
            seen.grid = look(mesh, k.layout, u);
            mark_tied_cells(mesh);
            mesh.refine(kNoLimit, false, 0.5, 0);
            seen.refined_boundary_nodes = heights_at(mesh, k.boundary_at).size();
            seen.refined = look(mesh, k.layout, u);
            // Pass after pass with every estimate 0, each checked, until nothing merges.
            for (int pass = 0; pass < 10; ++pass) {
                mesh.measure.fill(0);
                if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
                seen.coarsened.push_back(look(mesh, k.layout, u));
            }
            seen.coarsened_nodes = mesh.live_nodes();
            seen.coarsened_boundary_nodes = heights_at(mesh, k.boundary_at).size();
            mesh.ucoflist.clear();
        })) << k.what;
        SCOPED_TRACE(k.what);
        EXPECT_EQ(seen.stopped, "");
        expect_sound(seen.grid, "grid");
        expect_sound(seen.refined, "refined");
        EXPECT_GT(seen.refined_boundary_nodes, seen.boundary_nodes) << "splits across the paired sides";
        ASSERT_FALSE(seen.coarsened.empty());
        for (size_t i = 0; i < seen.coarsened.size(); ++i)
            expect_sound(seen.coarsened[i], "merge pass " + std::to_string(i + 1));
        EXPECT_EQ(seen.coarsened_nodes, seen.nodes);
        EXPECT_EQ(seen.coarsened_boundary_nodes, seen.boundary_nodes);
    }
}

}  // namespace
