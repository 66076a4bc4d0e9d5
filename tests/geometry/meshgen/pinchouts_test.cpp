// Layer regions of no thickness, through the grid stage of a job: a region merged in a
// layer becomes a pinch-out whose upper surface mesh is a copy of the lower one and whose
// faces become one, and the cases that are not pinch-outs or cannot be merged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "baselib/numerics/point_math.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "grid_job_fixture.h"
#include "solve/formulation/evaluator.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "support/capture.h"

using namespace point_math;

namespace {

std::string layered(const std::string& surfaces, const std::string& boundaries, const std::string& select = "") {
    return "TITLE 'pinch'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\n" + select +
           "VARIABLES u\nEQUATIONS div(grad(u)) = 0\nEXTRUSION " + surfaces + "\nBOUNDARIES\n" + boundaries + "END\n";
}

// The descriptor with a DEFINITIONS section before its equations.
std::string with_definitions(std::string text, const std::string& definitions) {
    text.insert(text.find("EQUATIONS"), definitions);
    return text;
}

const char* const kUnitSquare = " REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
// Under z = 0, 0.5, max(0.5, x) and 1.5 the second layer has no thickness over the left
// half (region 2): surfaces 2 and 3 coincide there and part along x = 0.5, where the
// right half's second layer rises from nothing.
const char* const kSurfaces = "z = 0, 0.5, max(0.5, x), 1.5";
const char* const kTwoHalves = " REGION 1\n  START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
                                " REGION 2\n  START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n";

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// The layer region of layer l that stands on plan region base.
int layer_region(DomainSpec& spec, int l, int base) {
    const Domain& layer = spec.layer_domains[l];
    for (int r = 1; r <= layer.regions.count(); ++r)
        if (layer.regions[r].base == base) return r;
    return 0;
}

int sheet_region(const Domain& sheet, int base) {
    for (int r = 1; r <= sheet.regions.count(); ++r)
        if (sheet.regions[r].base == base) return r;
    return 0;
}

// The centres of the live triangles of region r, in order.
std::vector<DPoint3> centres(const CompMesh& mesh, int r) {
    std::vector<DPoint3> list;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live_cell(mesh, c) && mesh.cellreg[c] == r)
            list.push_back(scaled(add(add(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)]), mesh.pos[mesh.nodix(c, 3)]),
                                  1.0 / 3));
    return list;
}

class Pinchouts : public grid_test::GridJob {};

// Over the merged region the upper surface's triangles are the lower ones, corner for
// corner; the lower face now separates the region below from the region above (none
// over the top layer), and the upper face names it as its merge. The layer thins out to
// nothing where two surfaces coincide, or where the region is declared MERGE in it: in
// a middle layer of the halves, or over the whole square in the top layer, also with
// the surfaces as tables meshed on one grid.
TEST_F(Pinchouts, ARegionOfNoThicknessTakesTheLowerSurfacesMeshAndFace) {
    const std::string merged_half = " REGION 1\n  START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
                                    " REGION 2\n  LAYER 2 MERGE\n  START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n";
    const std::string merged_square = " REGION 1\n  LAYER 2 MERGE\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
    const std::string tables = "DEFINITIONS\n  t1 = TABULATE VS x(0 BY 0.25 TO 1) VS y(0 BY 0.25 TO 1) : 0\n"
                               "  t2 = TABULATE VS x(0 BY 0.25 TO 1) VS y(0 BY 0.25 TO 1) : 0.5\n"
                               "  t3 = TABULATE VS x(0 BY 0.25 TO 1) VS y(0 BY 0.25 TO 1) : 1\n";
    struct Case {
        const char* what;
        std::string text;
        int base;   // the plan region that pinches out in layer 2
    };
    const Case cases[] = {
        {"coincident surfaces", layered(kSurfaces, kTwoHalves), 2},
        {"a half merged in the middle layer", layered(kSurfaces, merged_half), 2},
        {"the square merged in the top layer", layered("z = 0, 0.5, 1", merged_square), 1},
        {"table surfaces on one grid", with_definitions(layered("z = t1, t2, t3", merged_square, "  REGULAR_MESH\n"), tables),
         1},
        {"formula surfaces on one grid", layered("z = 0, 0.5, 0.5, 1", merged_half, "  REGULAR_MESH\n"), 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(c.text, [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled) << c.what;
            DomainSpec& spec = *run.parse_link->domain_spec();
            const Domain& D = *run.comp_mesh->domain;
            const int r = layer_region(spec, 2, c.base);
            ASSERT_GT(r, 0) << c.what;
            EXPECT_EQ(spec.layer_domains[2].regions[r].kind, pinchedreg) << c.what;
            const int rb = sheet_region(spec.sheet_domains[2], c.base), rt = sheet_region(spec.sheet_domains[3], c.base);
            const std::vector<DPoint3> lower = centres(spec.sheet_mesh(2), rb), upper = centres(spec.sheet_mesh(3), rt);
            ASSERT_GT(lower.size(), 0u) << c.what;
            ASSERT_EQ(lower.size(), upper.size()) << c.what;
            for (size_t k = 0; k < lower.size(); ++k) EXPECT_LT(distance(lower[k], upper[k]), 1e-12) << c.what << " " << k;
            const int t = spec.sheetfacemap[2][rb];
            const int u = spec.sheetfacemap[3][rt];
            EXPECT_EQ(u, t) << c.what << ": the upper surface's region maps to the lower face";
            int merged = 0;
            for (int f = 1; f <= D.faces.count(); ++f)
                if (D.faces[f].merge == t) merged = f;
            ASSERT_GT(merged, 0) << c.what;
            const int below = spec.layeregmap[1][layer_region(spec, 1, c.base)];
            const int above =
                spec.layer_domains.count() >= 3 ? spec.layeregmap[3][layer_region(spec, 3, c.base)] : 0;
            EXPECT_EQ(D.faces[t].lreg, below) << c.what;
            EXPECT_EQ(D.faces[t].rreg, above) << c.what;
            EXPECT_EQ(D.faces[merged].rreg, above) << c.what;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.what;
    }
}

// The finished mesh has no cell in the pinched region, fills the rest of the box, and
// passes the full check.
TEST_F(Pinchouts, APinchedRegionGetsNoCells) {
    ASSERT_TRUE(run_job(layered(kSurfaces, kTwoHalves), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        DomainSpec& spec = *run.parse_link->domain_spec();
        CompMesh& mesh = *run.comp_mesh;
        const int R = spec.layeregmap[2][layer_region(spec, 2, 2)];
        double volume = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live_cell(mesh, c)) continue;
            EXPECT_NE(mesh.cellreg[c], R) << "cell " << c;
            volume += CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)],
                                           mesh.pos[mesh.nodix(c, 3)], mesh.pos[mesh.nodix(c, 4)]);
        }
        // The box of height 1.5: the pinched half of layer 2 takes nothing from it.
        EXPECT_NEAR(volume, 1.5, 1e-12);
        EXPECT_EQ(mesh.check_mesh("GRID_3D", 319), nullptr);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Surfaces that do not coincide over the whole region are no pinch-out, and the region
// is meshed as usual: the upper surface leaves the lower one along all but one edge, or
// it meets it along the whole border but bulges inside.
TEST_F(Pinchouts, ARegionWhoseSurfacesPartSomewhereIsMeshedNormally) {
    const char* const cases[] = {"z = 0, 0.5*x", "z = 0, 4*x*(1-x)*y*(1-y)"};
    for (const char* surfaces : cases) {
        ASSERT_TRUE(run_job(layered(surfaces, kUnitSquare), [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled) << surfaces;
            DomainSpec& spec = *run.parse_link->domain_spec();
            EXPECT_EQ(spec.layer_domains[1].regions[1].kind, includereg) << surfaces;
            EXPECT_FALSE(spec.sheet_pinchout(1, 1, *run.evaluator)) << surfaces;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << surfaces;
    }
}

// The first layer pinches out over the square. Tested again with one upper boundary node
// moved off its partner: a little beyond gridlock it is snapped back, farther than 5 % of
// the node scales the job stops with the mismatch. Two upper boundary nodes that have
// traded places (numbered in another order than their partners below) still pair with
// their nearest partners.
TEST_F(Pinchouts, BoundaryNodesPairWithTheirNearestPartner) {
    ASSERT_TRUE(run_job(layered("z = 0, 0, 0.3", kUnitSquare), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        Domain& layer = spec.layer_domains[1];
        ASSERT_EQ(layer.regions[1].kind, pinchedreg);
        const CompMesh& lower = spec.sheet_mesh(1);
        CompMesh& upper = spec.sheet_mesh(2);
        const int e = 1;
        const LVector& A = lower.enodelist[e];
        const LVector& B = upper.enodelist[e];
        ASSERT_GE(B.length(), 4);
        const double lock = spec.bounds.gridlock;
        const double scale = std::min(lower.nodescale[A[2]], upper.nodescale[B[2]]);
        ASSERT_LT(3 * lock, 0.05 * scale);
        struct Case {
            double offset;
            bool stops;
        };
        const Case cases[] = {{3 * lock, false}, {0.2 * scale, true}};
        for (const Case& c : cases) {
            const DPoint3 home = upper.pos[B[2]];
            upper.pos[B[2]].z += c.offset;
            layer.regions[1].kind = includereg;
            const std::string raised = test_support::raised_by([&] { spec.sheet_pinchout(1, 1, *run.evaluator); });
            if (c.stops) {
                EXPECT_NE(raised.find("Boundary Node Pinchout Mismatch in Layer 1\n"), std::string::npos) << raised;
                EXPECT_NE(raised.find(") cannot merge with ("), std::string::npos) << raised;
                EXPECT_NE(raised.find("Boundary nodes must appear in both surfaces 1 and 2\n"), std::string::npos) << raised;
            } else {
                EXPECT_EQ(raised, "") << c.offset;
                EXPECT_EQ(distance(upper.pos[B[2]], lower.pos[A[2]]), 0) << "snapped onto its partner";
            }
            upper.pos[B[2]] = home;
        }
        std::swap(upper.pos[B[2]], upper.pos[B[3]]);
        layer.regions[1].kind = includereg;
        bool pinched = false;
        EXPECT_EQ(test_support::raised_by([&] { pinched = spec.sheet_pinchout(1, 1, *run.evaluator); }), "");
        EXPECT_TRUE(pinched);
        const std::vector<DPoint3> a = centres(lower, 1), b = centres(upper, 1);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) EXPECT_LT(distance(a[k], b[k]), 1e-12) << k;
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// The first layer pinches out over the square. With the second surface lowered a
// thousandth below the first, the proximity pass finds the two crossed at its nodes,
// unless the layer region between them is pinched.
TEST_F(Pinchouts, APinchedRegionIsNotReportedAsCrossed) {
    ASSERT_TRUE(run_job(layered("z = 0, 0, 0.3", kUnitSquare), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        Domain& upper = spec.sheet_domains[2];
        ASSERT_EQ(spec.layer_domains[1].regions[1].kind, pinchedreg);
        // F = z + 0.001: the height -0.001.
        upper.sheetreg.replace(1, tree_build::add(tree_build::coordinate(3), tree_build::real(0.001)));
        struct Case {
            int kind;
            bool reported;
        };
        const Case cases[] = {{pinchedreg, false}, {includereg, true}};
        for (const Case& c : cases) {
            spec.layer_domains[1].regions[1].kind = c.kind;
            const std::string raised = test_support::raised_by([&] { spec.proximity_pass(1, *run.evaluator, 0.25); });
            EXPECT_EQ(raised.find("Surfaces 1 and 2 are crossed at (") != std::string::npos, c.reported) << raised;
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

}  // namespace

namespace {

std::string aligned(double bend_fraction) {
    return "TITLE 'bends'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 6\n  ALIGN_MESH\n  BEND_FRACTION = " +
           std::to_string(bend_fraction) +
           "\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\nEXTRUSION z = 0.3*sin(6*x), 0.05 + 0.3*sin(6*x)\nBOUNDARIES\n" +
           kUnitSquare + "END\n";
}

class BendAdaptation : public grid_test::GridJob {};

// Two surfaces bent along x over a layer 0.05 thick, aligned, with curved cells. Without
// the bend limit (a fraction of 1e6) the first surface keeps its mesh; with 0.25 its
// triangles are bisected until none bends more; with 1e-4 the refinement stops at twice
// the nodes it started with. The second surface then has the first one's edge nodes, at
// the same plan places, on itself.
TEST_F(BendAdaptation, TrianglesThatBendAreBisectedUpToTwiceTheNodes) {
    int start = 0;
    struct Case {
        double fraction;
        bool limited;
    };
    const Case cases[] = {{1e6, false}, {0.25, false}, {1e-4, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(aligned(c.fraction), [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled) << c.fraction;
            DomainSpec& spec = *run.parse_link->domain_spec();
            CompMesh& first = spec.sheet_mesh(1);
            const CompMesh& second = spec.sheet_mesh(2);
            if (start == 0) {
                start = first.nnodes;
                return;
            }
            EXPECT_GT(first.nnodes, start) << c.fraction;
            if (c.limited) {
                EXPECT_GE(first.nnodes, 2 * start) << c.fraction;
                EXPECT_LE(first.nnodes, 2 * start + 8) << c.fraction;
            } else {
                EXPECT_LT(first.nnodes, 2 * start) << c.fraction;
                for (int k = 1; k <= first.ncells; ++k)
                    if (live_cell(first, k)) { EXPECT_LE(spec.bend_value(first, k, *run.evaluator), c.fraction) << k; }
            }
            for (int e = 1; e <= first.enodelist.length(); ++e) {
                const LVector& a = first.enodelist[e];
                const LVector& b = second.enodelist[e];
                ASSERT_EQ(a.length(), b.length()) << e;
                for (int k = 1; k <= a.length(); ++k) {
                    const DPoint3 &p = first.pos[a[k]], &q = second.pos[b[k]];
                    EXPECT_EQ(p.x, q.x) << e << " " << k;
                    EXPECT_EQ(p.y, q.y) << e << " " << k;
                    EXPECT_NEAR(q.z, 0.05 + 0.3 * std::sin(6 * q.x), 1e-12) << e << " " << k;
                }
            }
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.fraction;
    }
}

}  // namespace
