// The boundary-condition tables of analysed descriptors on meshes of their domains: the
// value, natural and point tables with their entries, the coefficients that value
// conditions fix, the boundary flags, and the coefficient mapping that asks for them.
#include "solve/solver/residual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using fit_fixture::quad_mesh;
using Ints = std::vector<int>;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};

int condition_kind(PDEData& run, int b) { return run.parse_link->record().problem.bc_sets.conditions()[b].kind; }

// The (variable, kind) pairs of every entry of a side table, side by side.
std::multiset<std::pair<int, int>> entry_kinds(PDEData& run, const LVector2& map) {
    std::multiset<std::pair<int, int>> kinds;
    for (int i = 1; i <= map.length(); ++i)
        for (int entry : map[i])
            kinds.insert({Residual::entry_variable(entry), condition_kind(run, Residual::entry_condition(entry))});
    return kinds;
}

std::multiset<std::pair<int, int>> repeated(int n, int variable, int kind) {
    std::multiset<std::pair<int, int>> kinds;
    for (int i = 0; i < n; ++i) kinds.insert({variable, kind});
    return kinds;
}

// The coefficients of vbccofs that carry variable 1.
std::set<int> value_coefficients(PDEData& run) {
    std::set<int> out;
    for (int s = 1; s <= run.vbccofs.count(); ++s)
        if (run.vbccofs.test(s, 1)) out.insert(run.vbccofs.id(s));
    return out;
}

// The coefficients whose dof lies on the unit square's boundary, or on the side y = 0.
std::set<int> coefficients_where(CompMesh& mesh, bool (*on)(const DPoint3&)) {
    std::set<int> out;
    Element& element = mesh.scratch_element();
    for (int c = 1; c <= mesh.ncells; ++c) {
        mesh.load_element(element, c);
        for (int j = 1; j <= element.ndof; ++j) {
            element.locator.at_reference(mesh.dof_coefficient(j, c).coord);
            if (on(element.locator.point)) out.insert(element.ecofix[j]);
        }
    }
    return out;
}
bool near(double a, double b) { return std::fabs(a - b) < 1e-9; }
bool on_square(const DPoint3& p) { return near(p.x, 0) || near(p.x, 1) || near(p.y, 0) || near(p.y, 1); }
bool on_bottom(const DPoint3& p) { return near(p.y, 0); }

int flagged_sides(const CompMesh& mesh, uint8_t flag) {
    int n = 0;
    for (int s = 1; s <= mesh.nsides; ++s) n += (mesh.sideflags[s] & flag) != 0;
    return n;
}

// A value condition all round: every boundary side once in the value table, every
// boundary coefficient of the order fixed, and the B rows of the mapping are those
// coefficients, at order 1 and 2.
TEST_F(AnalysisJob, AValueConditionAllRoundFixesEveryBoundaryCoefficient) {
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        std::string text = descriptor("", "  u\n", "", "  div(grad(u)) + 1 = 0\n", analysis_fixture::kUnitSquare);
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, order);
            run.bcs_tabulated = false;
            Residual::tabulate_bcs(run, true);
            EXPECT_EQ(run.vbcsides.length(), 8);
            EXPECT_EQ(run.nbcsides.length(), 0);
            EXPECT_EQ(run.pointbcnodes.length(), 0);
            EXPECT_EQ(entry_kinds(run, run.vbcsidemap), repeated(8, 1, bc_kind::value));
            EXPECT_EQ(flagged_sides(mesh, SideFlag::VBC), 8);
            const std::set<int> boundary = coefficients_where(mesh, on_square);
            EXPECT_EQ(value_coefficients(run), boundary);
            for (int k = 1; k <= mesh.meshdof; ++k)
                EXPECT_EQ(run.cofvbc[1][k] != 0, boundary.count(k) == 1) << "coefficient " << k;
            for (int s : run.vbcsides) {
                const uint16_t flags = mesh.cellflags[mesh.sidecells(s, 1)];
                EXPECT_TRUE((flags & CellFlag::BOUNDING) && (flags & CellFlag::BC)) << "side " << s;
            }

            // A second call leaves the tables as they are.
            run.vbcsides.push(999);
            Residual::tabulate_bcs(run, false);
            EXPECT_EQ(run.vbcsides.length(), 9);
            run.vbcsides.resize(8);

            run.active_variables.resize(0);
            run.active_variables.push(1);
            run.active_count = 1;
            Loading::map_active_coefficients(run);
            Loading::map_master(run);
            EXPECT_EQ(run.master_matrix->n_b, static_cast<int>(boundary.size()));
            EXPECT_EQ(run.master_matrix->n_i, mesh.meshdof - static_cast<int>(boundary.size()));
        })));
    }
}

// The mapping tabulates the conditions of a mesh that has no tables yet.
TEST_F(AnalysisJob, TheMappingTabulatesAMeshWithoutTables) {
    std::string text = descriptor("", "  u\n", "", "  div(grad(u)) + 1 = 0\n", analysis_fixture::kUnitSquare);
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 2, 2, 1);
        run.bcs_tabulated = false;
        run.active_variables.resize(0);
        run.active_variables.push(1);
        run.active_count = 1;
        Loading::map_active_coefficients(run);
        Loading::map_master(run);
        EXPECT_TRUE(run.bcs_tabulated);
        EXPECT_EQ(run.master_matrix->n_b, 8);
    })));
}

// Value, natural and point conditions go to their own tables: a value bottom, a flux
// on the right, the rest without a condition (natural 0 is no entry), and a point value
// at the origin.
TEST_F(AnalysisJob, EachKindOfConditionGoesToItsTable) {
    std::string text = descriptor("", "  u\n", "", "  div(grad(u)) + 1 = 0\n",
                                  "  REGION 1\n    START(0,0) POINT VALUE(u)=1 VALUE(u)=0 LINE TO (1,0) NATURAL(u)=1 LINE TO "
                                  "(1,1) NATURAL(u)=0 LINE TO (0,1) TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 1);
        run.bcs_tabulated = false;
        Residual::tabulate_bcs(run, false);
        EXPECT_EQ(run.vbcsides.length(), 2);
        EXPECT_EQ(entry_kinds(run, run.vbcsidemap), repeated(2, 1, bc_kind::value));
        EXPECT_EQ(run.nbcsides.length(), 6) << "the flux sides and the sides of NATURAL(u)=0";
        EXPECT_EQ(entry_kinds(run, run.nbcsidemap).count({1, bc_kind::natural}), 6u);
        EXPECT_EQ(flagged_sides(mesh, SideFlag::NBC), 6);
        ASSERT_EQ(run.pointbcnodes.length(), 1);
        const int node = run.pointbcnodes[1];
        EXPECT_TRUE(near(mesh.pos[node].x, 0) && near(mesh.pos[node].y, 0));
        ASSERT_EQ(run.pointbcmap[1].length(), 1);
        EXPECT_EQ(condition_kind(run, Residual::entry_condition(run.pointbcmap[1][1])), bc_kind::point_value);
        std::set<int> fixed = coefficients_where(mesh, on_bottom);
        EXPECT_EQ(value_coefficients(run), fixed) << "the point value's node is on the bottom already";
    })));
}

// A flux on the interface of two regions is a natural side with both cells, flagged BC.
TEST_F(AnalysisJob, AnInterfaceConditionListsTheSidesBetweenTheRegions) {
    std::string text = descriptor(
        "", "  u\n", "", "  div(grad(u)) + 1 = 0\n",
        "  REGION 'left'\n    START(0,0) VALUE(u)=0 LINE TO (0.5,0) NATURAL(u)=1 LINE TO (0.5,1) VALUE(u)=0 LINE TO "
        "(0,1) TO CLOSE\n"
        "  REGION 'right'\n    START(0.5,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0.5,1) NATURAL(u)=1 LINE TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 1);
        run.bcs_tabulated = false;
        Residual::tabulate_bcs(run, false);
        ASSERT_EQ(run.nbcsides.length(), 2);
        for (int s : run.nbcsides) {
            const int c1 = mesh.sidecells(s, 1), c2 = mesh.sidecells(s, 2);
            ASSERT_GT(c2, 0) << "an interior side";
            EXPECT_NE(mesh.cellreg[c1], mesh.cellreg[c2]);
            EXPECT_TRUE(mesh.cellflags[c1] & CellFlag::BC);
            EXPECT_TRUE(mesh.cellflags[c2] & CellFlag::BC);
        }
    })));
}

// Entries keep condition numbers of 16 bits: 4096 is neither natural nor condition 0.
TEST(BoundaryEntries, KeepSixteenBitsOfConditionNumber) {
    for (int b : {1, 4095, 4096, 4097, 65535}) {
        const int32_t entry = Residual::bc_entry(3, b);
        EXPECT_EQ(Residual::entry_condition(entry), b);
        EXPECT_EQ(Residual::entry_variable(entry), 3);
    }
}

}  // namespace
