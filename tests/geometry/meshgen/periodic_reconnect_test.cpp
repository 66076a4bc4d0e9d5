// The periodic repair after mesh motion on the strip [0,2] x [0,1], its left side the
// master of its right side, meshed by the real grid stage at order 2. A cell at the
// master side whose apex moved close to that side moves across to the other image
// once the angle at its apex passes about 95.7 degrees: the ties of every periodic
// pair stay sound, the edges run through the old apex and its image, a field periodic
// in x moves with the cell unchanged (a quadratic one stays exact), the moved cell
// keeps no split record and merging afterwards keeps the ties. A broken tie is
// reported with the cells it joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "language/descriptor/int_pair_list.h"

namespace {

using grid_test::descriptor;
using grid_test::domain_of;
using grid_test::grid_stage;

using PeriodicReconnect = grid_test::GridJob;

constexpr double kPi = 3.14159265358979323846;
constexpr double kShift = 2;   // the map: (x + 2, y)
constexpr int kNoLimit = 1000000;

std::string strip() {
    return descriptor("cartesian2", "  NGRID = 6\n  ORDER = 2\n",
                      "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (2,1) TO (0,1)"
                      " PERIODIC(x+2,y) LINE TO CLOSE\n");
}

// Fields periodic in x: a quadratic one, which order 2 holds exactly, and one it does not.
double quadratic(const DPoint3& p) { return p.y * p.y - 0.6 * p.y + 0.2; }
double wavy(const DPoint3& p) { return std::cos(kPi * p.x) + p.y * p.y; }

bool live_cell(const CompMesh& mesh, int c) { return mesh.cellflags[c] & CellFlag::LIVE; }

int local_side(const CompMesh& mesh, int c, int s) {
    for (int k = 1; k <= 3; ++k)
        if (mesh.sidix(c, k) == s) return k;
    return 0;
}

// The side of the master edge whose cell has an interior apex and interior neighbours
// at its other two sides, nearest the middle of the edge.
int middle_master_side(const CompMesh& mesh, int master) {
    int best = 0;
    double nearest = 1e30;
    for (int s = 1; s <= mesh.nsides; ++s) {
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || mesh.sbdid[s] != master || mesh.sideimage[s] <= 0) continue;
        const int c = mesh.sidecells(s, 1), k = local_side(mesh, c, s);
        if (mesh.nodekind[mesh.nodix(c, k)] != NodeKind::Interior || mesh.nabor(c, k % 3 + 1) <= 0 ||
            mesh.nabor(c, (k + 1) % 3 + 1) <= 0)
            continue;
        int p = 0, q = 0;
        mesh.cell_side_vertices(p, q, c, k);
        const double off = std::fabs((mesh.pos[p].y + mesh.pos[q].y) / 2 - 0.5);
        if (off < nearest) nearest = off, best = s;
    }
    return best;
}

// The apex of side s's cell moved onto the side's bisector, where it sees the side
// under the angle.
void squeeze(CompMesh& mesh, int s, double degrees) {
    const int c = mesh.sidecells(s, 1), k = local_side(mesh, c, s);
    int p = 0, q = 0;
    mesh.cell_side_vertices(p, q, c, k);
    const DPoint3 a = mesh.pos[p], b = mesh.pos[q];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Inward: the cell runs p -> q -> apex counter-clockwise.
    const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
    const double d = length / 2 / std::tan(degrees * kPi / 360);
    mesh.pos[mesh.nodix(c, k)] = DPoint3{(a.x + b.x) / 2 + d * nx, (a.y + b.y) / 2 + d * ny, 0};
}

// The field at the dof points and the centre of every cell: where, and the value.
struct Sample {
    DPoint3 at;
    double value = 0;
};
using Samples = std::vector<std::vector<Sample>>;

Samples sample_field(CompMesh& mesh, const DVector& u) {
    Element& element = mesh.scratch_element();
    const double centre[4] = {1.0 / 3, 1.0 / 3, 1.0 / 3, 0};
    Samples samples(static_cast<size_t>(mesh.ncells) + 1);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live_cell(mesh, c)) continue;
        mesh.load_element(element, c);
        for (int d = 0; d <= element.ndof; ++d) {
            Sample sample;
            element.map_point(sample.at, d == 0 ? centre : (*mesh.ubasis->nodes)[d].coord);
            element.locator.localize(sample.at);
            sample.value = element.locator.interpolate_global(u);
            samples[static_cast<size_t>(c)].push_back(sample);
        }
    }
    return samples;
}

bool mapped(const DPoint3& master, const DPoint3& image) {
    return std::fabs(master.x + kShift - image.x) < 1e-9 && std::fabs(master.y - image.y) < 1e-9;
}

// What the periodic pairs show: every image side's ends and reference node are its
// partner's moved by the map, and the coefficient pairing accepts them.
struct Pairs {
    int image_sides = 0;
    bool mapped = true;
    std::string raised;
};

Pairs look_at_pairs(CompMesh& mesh, int image_edge) {
    Pairs seen;
    IntPairList pairs;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int t = mesh.sideimage[s];
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || t <= 0 || mesh.sbdid[s] != image_edge) continue;
        ++seen.image_sides;
        int s1 = 0, s2 = 0, t1 = 0, t2 = 0;
        mesh.side_cell_local(s, s1, s2);
        mesh.side_cell_local(t, t1, t2);
        seen.mapped &= mesh.sideimage[t] == s && (mesh.sideflags[t] & SideFlag::LIVE);
        seen.mapped &= mapped(mesh.pos[t2], mesh.pos[s1]) && mapped(mesh.pos[t1], mesh.pos[s2]);
        seen.mapped &= mapped(mesh.pos[mesh.srefnode[t]], mesh.pos[mesh.srefnode[s]]);
        try {
            mesh.find_images(pairs, s, t, 1);
        } catch (const RTException& e) {
            seen.raised = e.message() ? e.message() : "";
        }
    }
    return seen;
}

// One squeezed cell, before and after the repair.
struct Repair {
    std::string stopped, moved_check = "unset", check = "unset", raised, raised_again, coarsened_check = "unset";
    int split_records = -1;
    int nodes = 0, cells = 0, nodes_after = 0, cells_after = 0, nodes_again = 0;
    double lowest_x = 0, highest_x = 0;   // of the squeezed cell's vertices, after
    bool apex_on_master = false, apex_image_on_image = false;
    Pairs before, after;
    double error = 1e30;        // the largest gap of the field to the function
    double moved_gap = 1e30;    // of the moved cell's field to its old field, carried by the map
    double kept_gap = 1e30;     // of the other cells' fields to their old ones
    bool carried = false;       // the moved cell's points are its old ones, carried by the map
};

// The samples after against those before: the cell c is carried by the map when moved.
void compare(const Samples& before, const Samples& after, int c, bool moved, Repair& seen) {
    seen.moved_gap = seen.kept_gap = 0;
    seen.carried = true;
    for (size_t j = 1; j < before.size() && j < after.size(); ++j)
        for (size_t i = 0; i < before[j].size() && i < after[j].size(); ++i) {
            const Sample& was = before[j][i];
            const Sample& is = after[j][i];
            const double gap = std::fabs(was.value - is.value);
            if (static_cast<int>(j) == c && moved) {
                seen.moved_gap = std::max(seen.moved_gap, gap);
                seen.carried &= mapped(was.at, is.at);
            } else {
                seen.kept_gap = std::max(seen.kept_gap, gap);
            }
        }
}

// The estimate on the cells tied across the boundary, high enough for two splits.
void refine_tied_cells(CompMesh& mesh) {
    mesh.measure.fill(0);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k)
            if (live_cell(mesh, c) && mesh.nabor(c, k) < 0) mesh.measure[c] = 3;
    mesh.refine(kNoLimit, false, 0.5, 0);
}

// Merge passes with every estimate 0 until nothing merges.
void coarsen(CompMesh& mesh) {
    for (int pass = 0; pass < 10; ++pass) {
        mesh.measure.fill(0);
        if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
    }
}

Repair repair(PDEData& run, double degrees, const meshgen_test::Field& field, bool refined) {
    Repair seen;
    seen.stopped = grid_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    mesh.build_coefficients();
    if (refined) refine_tied_cells(mesh);
    const Periodic& map = domain_of(run).plist[1];
    const int master = map.edgepairs[1].key, image = map.edgepairs[1].value;
    const int s = middle_master_side(mesh, master);
    if (s == 0) return seen;
    const int c = mesh.sidecells(s, 1), apex = mesh.nodix(c, local_side(mesh, c, s));
    squeeze(mesh, s, degrees);
    const char* fault = mesh.check_mesh("SQUEEZED", meshgen_test::kFullCheck | CompMesh::kCheckPeriodics);
    seen.moved_check = fault ? fault : "";
    DVector u;
    meshgen_test::link_field(mesh, u, field);
    const Samples before = sample_field(mesh, u);
    seen.nodes = mesh.live_nodes();
    seen.cells = mesh.live_cells();
    seen.before = look_at_pairs(mesh, image);
    try {
        mesh.reconnect_periodics();
    } catch (const RTException& e) {
        seen.raised = e.message() ? e.message() : "";
    }
    fault = mesh.check_mesh("REPAIRED", meshgen_test::kFullCheck | CompMesh::kCheckPeriodics);
    seen.check = fault ? fault : "";
    seen.nodes_after = mesh.live_nodes();
    seen.cells_after = mesh.live_cells();
    seen.lowest_x = 1e30;
    seen.highest_x = -1e30;
    for (int k = 1; k <= 3; ++k) {
        seen.lowest_x = std::min(seen.lowest_x, mesh.pos[mesh.nodix(c, k)].x);
        seen.highest_x = std::max(seen.highest_x, mesh.pos[mesh.nodix(c, k)].x);
    }
    seen.apex_on_master = mesh.enodelist[master].find(apex) != 0;
    for (int n : mesh.enodelist[image]) seen.apex_image_on_image |= mapped(mesh.pos[apex], mesh.pos[n]);
    seen.after = look_at_pairs(mesh, image);
    const Samples after = sample_field(mesh, u);
    compare(before, after, c, seen.nodes_after > seen.nodes, seen);
    seen.error = 0;
    for (const std::vector<Sample>& cell : after)
        for (const Sample& sample : cell) seen.error = std::max(seen.error, std::fabs(sample.value - field(sample.at)));
    // Once more: the edges through the moved apex pair up, and nothing else moves.
    try {
        mesh.reconnect_periodics();
    } catch (const RTException& e) {
        seen.raised_again = e.message() ? e.message() : "";
    }
    seen.nodes_again = mesh.live_nodes();
    // A merge never reaches behind the move: the moved cell keeps no split records.
    seen.split_records = mesh.splitnode[c].length();
    coarsen(mesh);
    fault = mesh.check_mesh("COARSENED", meshgen_test::kFullCheck | CompMesh::kCheckPeriodics);
    seen.coarsened_check = fault ? fault : "";
    mesh.ucoflist.clear();
    return seen;
}

TEST_F(PeriodicReconnect, ACellObtuseAtThePeriodicSideMovesToTheOtherImage) {
    struct Case {
        const char* what;
        double degrees;
        bool moves;
        bool quadratic;   // else the wavy field, which order 2 does not hold exactly
        bool refined;     // the cells at the periodic sides split twice first
    };
    const Case cases[] = {
        {"an apex angle of 100 degrees", 100, true, true, false},
        {"an apex angle of 100 degrees, a wavy field", 100, true, false, false},
        {"an apex angle of 100 degrees after refinement", 100, true, true, true},
        {"an apex angle of 94 degrees", 94, false, true, false},
        {"the periodic side not the longest", 50, false, true, false},
    };
    for (const Case& k : cases) {
        Repair seen;
        ASSERT_TRUE(run_job(strip(), [&](PDEData& run) {
            seen = repair(run, k.degrees, k.quadratic ? meshgen_test::Field(quadratic) : meshgen_test::Field(wavy),
                          k.refined);
        })) << k.what;
        SCOPED_TRACE(k.what);
        EXPECT_EQ(seen.stopped, "");
        ASSERT_EQ(seen.moved_check, "");
        EXPECT_EQ(seen.raised, "");
        EXPECT_EQ(seen.check, "");
        EXPECT_EQ(seen.cells_after, seen.cells);
        EXPECT_EQ(seen.before.raised, "");
        EXPECT_EQ(seen.after.raised, "");
        EXPECT_TRUE(seen.after.mapped);
        EXPECT_LT(seen.kept_gap, 1e-9);
        if (k.quadratic) {
            EXPECT_LT(seen.error, 1e-9);
        }
        EXPECT_EQ(seen.raised_again, "");
        EXPECT_EQ(seen.nodes_again, seen.nodes_after);
        EXPECT_EQ(seen.coarsened_check, "");
        if (k.moves) {
            EXPECT_EQ(seen.split_records, 0);
            // The apex's image is the one new node; one pair gave way to two.
            EXPECT_EQ(seen.nodes_after, seen.nodes + 1);
            EXPECT_GT(seen.lowest_x, kShift - 1e-9);
            EXPECT_TRUE(seen.carried);
            EXPECT_LT(seen.moved_gap, 1e-9);
            EXPECT_EQ(seen.after.image_sides, seen.before.image_sides + 1);
            EXPECT_TRUE(seen.apex_on_master);
            EXPECT_TRUE(seen.apex_image_on_image);
        } else {
            EXPECT_EQ(seen.nodes_after, seen.nodes);
            EXPECT_LT(seen.highest_x, 1);
            EXPECT_EQ(seen.after.image_sides, seen.before.image_sides);
            EXPECT_FALSE(seen.apex_on_master);
        }
    }
}

// A pairing broken by hand: the repair names the master side's cells (c, d) and the
// cells (e, f) of the side it takes for the image, as (c,f)(d,e).
TEST_F(PeriodicReconnect, ABrokenPairingIsAMismatch) {
    enum class Break { SideImage, CellPair };
    struct Case {
        const char* what;
        Break broken;
    };
    const Case cases[] = {
        {"a side image naming another image side", Break::SideImage},
        {"an image side's cell pair without its partner", Break::CellPair},
    };
    for (const Case& k : cases) {
        std::string raised, expected;
        ASSERT_TRUE(run_job(strip(), [&](PDEData& run) {
            grid_stage(run);
            CompMesh& mesh = *run.comp_mesh;
            const int master = domain_of(run).plist[1].edgepairs[1].key;
            mesh.build_esidelist(master);
            const LVector& sides = mesh.esidelist[master];
            const int s = sides[2], other = sides[3];
            int t = mesh.sideimage[s];
            if (k.broken == Break::SideImage) {
                t = mesh.sideimage[other];
                mesh.sideimage[s] = t;
            } else {
                mesh.sidecells(t, 2) = 0;
            }
            expected = "PERIODIC MISMATCH(" + std::to_string(mesh.sidecells(s, 1)) + "," +
                       std::to_string(mesh.sidecells(t, 2)) + ")(" + std::to_string(mesh.sidecells(s, 2)) + "," +
                       std::to_string(mesh.sidecells(t, 1)) + ") IN RECONNECT_2D_PERIODICS";
            try {
                mesh.reconnect_periodics();
            } catch (const RTException& e) {
                raised = e.message() ? e.message() : "";
            }
        })) << k.what;
        // The message as raised, within the error's own wording.
        EXPECT_NE(raised.find(expected), std::string::npos) << k.what << ": " << raised;
    }
}

// A 1D mesh has no periodic sides to repair: the rod with a periodic point stays as
// the grid made it.
TEST_F(PeriodicReconnect, NothingHappensOnALine) {
    std::string raised = "unset";
    int nodes = 0, nodes_after = 0;
    ASSERT_TRUE(run_job(descriptor("cartesian1", "  NGRID = 8\n",
                                   "  REGION 1\n    START(0) POINT PERIODIC(x+1) LINE TO (1)\n"),
                        [&](PDEData& run) {
                            grid_stage(run);
                            CompMesh& mesh = *run.comp_mesh;
                            nodes = mesh.live_nodes();
                            try {
                                mesh.reconnect_periodics();
                                raised = "";
                            } catch (const RTException& e) {
                                raised = e.message() ? e.message() : "";
                            }
                            nodes_after = mesh.live_nodes();
                        }));
    EXPECT_EQ(raised, "");
    EXPECT_GT(nodes, 2);
    EXPECT_EQ(nodes_after, nodes);
}

}  // namespace
