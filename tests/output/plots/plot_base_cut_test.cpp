// The flat plot mesh of the plane z = 0.5 through small working meshes of one or two
// tetrahedra: which cuts give triangles, the split of a four-sided cut along its shorter
// diagonal, the snapping of nodes near the plane, a face lying in the plane taken once,
// the orientation of every triangle and the area of the cut.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/mesh/element.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "output/plots/plot_mesh.h"
#include "solve/formulation/evaluator.h"

namespace {

using Tet = std::array<DPoint3, 4>;

// A working mesh of the tetrahedra (no sides or legs), each its own REFCELL.
std::unique_ptr<PlotMesh> working_mesh(const std::vector<Tet>& tets) {
    auto work = std::make_unique<PlotMesh>(nullptr, 3, nullptr);
    for (const Tet& t : tets) {
        const int c = work->new_cell(1);
        for (int k = 0; k < 4; ++k) {
            const int n = work->make_node(t[k], 0, 1e-12);
            work->nodix(c, k + 1) = n;
            work->new_nodecell(n, c);
        }
        work->REFCELL[c] = c;
    }
    return work;
}

DVector ones(int count) {
    DVector v;
    v.resize(count, count);
    for (int i = 1; i <= count; ++i) v[i] = 1;
    return v;
}

// A base cutting at z = 0.5 (the plot axes are x and y).
struct CutBase {
    PlotBaseList list;
    PlotBase* base = PlotBase::push(list, nullptr);
    CutBase() {
        base->oncutplane = true;
        base->cutplane.N = {0, 0, 1};
        base->cutplane.D0 = 0.5;
        base->cutplane.valid = 1;
    }
};

double signed_area(const PlotMesh& plot, int c) {
    const DPoint3& a = plot.pos[plot.nodix(c, 1)];
    const DPoint3& b = plot.pos[plot.nodix(c, 2)];
    const DPoint3& d = plot.pos[plot.nodix(c, 3)];
    return 0.5 * ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x));
}

TEST(CutPlotMesh, EachKindOfCutGivesItsTriangles) {
    struct Case {
        const char* name;
        std::vector<Tet> tets;
        int cells;
        double area;   // of the cut, in the plane
    };
    const DPoint3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    const Case cases[] = {
        {"one vertex above", {{o, x, y, DPoint3{0, 0, 1}}}, 1, 0.125},
        {"one vertex below", {{DPoint3{0, 0, 1}, DPoint3{1, 0, 1}, DPoint3{0, 1, 1}, o}}, 1, 0.125},
        {"a face in the plane", {{DPoint3{0, 0, 0.5}, DPoint3{1, 0, 0.5}, DPoint3{0, 1, 0.5}, o}}, 1, 0.5},
        {"two on, one above, one below",
         {{DPoint3{0, 0, 0.5}, DPoint3{1, 0, 0.5}, DPoint3{0, 1, 1}, DPoint3{0, 1, 0}}}, 1, 0.5},
        {"touching an edge", {{DPoint3{0, 0, 0.5}, DPoint3{1, 0, 0.5}, DPoint3{0, 1, 0}, o}}, 0, 0},
        {"touching a vertex", {{DPoint3{0, 0, 0.5}, x, y, DPoint3{1, 1, 0}}}, 0, 0},
        {"missing the plane", {{o, x, y, DPoint3{0, 0, 0.4}}}, 0, 0},
        // Two tetrahedra on either side of a face in the plane: it is made once.
        {"a shared face in the plane",
         {{DPoint3{0, 0, 0.5}, DPoint3{1, 0, 0.5}, DPoint3{0, 1, 0.5}, DPoint3{0, 0, 0}},
          {DPoint3{0, 0, 0.5}, DPoint3{1, 0, 0.5}, DPoint3{0, 1, 0.5}, DPoint3{0, 0, 1}}},
         1, 0.5},
        // A node 1e-5 above the plane is within 0.001 h (h = 0.1) and moves onto it: the
        // cut is the one triangle of the lone vertex above, not a sliver quadrilateral.
        {"a node snapped onto the plane", {{DPoint3{0, 0, 0.50001}, x, y, DPoint3{0, 0, 1}}}, 1, 0.125},
    };
    for (const Case& c : cases) {
        CutBase cut;
        const auto work = working_mesh(c.tets);
        PlotMesh& plot = cut.base->flatten_3dcut(*work, 0.1);
        EXPECT_EQ(plot.ncells, c.cells) << c.name;
        double area = 0;
        for (int i = 1; i <= plot.ncells; ++i) {
            EXPECT_GT(signed_area(plot, i), 0) << c.name << " cell " << i;
            EXPECT_GE(plot.REFCELL[i], 1) << c.name;
            for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(plot.REFPOS[plot.nodix(i, k)].z, 0.5) << c.name;
        }
        for (int i = 1; i <= plot.ncells; ++i) area += signed_area(plot, i);
        EXPECT_NEAR(area, c.area, 1e-12) << c.name;
        EXPECT_NEAR(plot.integrate_nodal(ones(plot.nnodes), {}), c.area, 1e-12) << c.name;
    }
}

// Two vertices on each side make a four-sided cut, split along its shorter diagonal:
// the two triangles share exactly the two nodes of that diagonal.
TEST(CutPlotMesh, AFourSidedCutSplitsAlongItsShorterDiagonal) {
    // Two vertices at z = 1 and two at z = 0: the crossings are the edges' midpoints.
    // The first shape's diagonals are 1.12 and 1.5 long, the second's 2 and 1.41.
    const std::vector<Tet> shapes[] = {
        {{DPoint3{0, 0, 1}, DPoint3{2, 1, 1}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}}},
        {{DPoint3{0, 0, 1}, DPoint3{1, 3, 1}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}}},
    };
    for (const auto& tets : shapes) {
        CutBase cut;
        const auto work = working_mesh(tets);
        PlotMesh& plot = cut.base->flatten_3dcut(*work, 0.1);
        ASSERT_EQ(plot.ncells, 2);
        ASSERT_EQ(plot.nnodes, 4);
        std::vector<int> shared;
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 3; ++j)
                if (plot.nodix(1, k) == plot.nodix(2, j)) shared.push_back(plot.nodix(1, k));
        ASSERT_EQ(shared.size(), 2u);
        const DPoint3& a = plot.pos[shared[0]];
        const DPoint3& b = plot.pos[shared[1]];
        const double used = std::hypot(a.x - b.x, a.y - b.y);
        // The other diagonal joins the two nodes not shared.
        std::vector<int> other;
        for (int n = 1; n <= 4; ++n)
            if (n != shared[0] && n != shared[1]) other.push_back(n);
        const double unused = std::hypot(plot.pos[other[0]].x - plot.pos[other[1]].x,
                                         plot.pos[other[0]].y - plot.pos[other[1]].y);
        EXPECT_LT(used, unused);
        for (int i = 1; i <= 2; ++i) EXPECT_GT(signed_area(plot, i), 0);
        // The two triangles are neighbours across the diagonal.
        int linked = 0;
        for (int k = 1; k <= 3; ++k) linked += plot.nabor(1, k) == 2;
        EXPECT_EQ(linked, 1);
    }
}

}  // namespace

namespace {

// One tetrahedron with curved geometry across z = 0.5 whose leg from (1,0,0) to (0,1,0)
// (one of its longest) bows out by the given fraction of its length, away from the
// origin; sides, legs and neighbours as a copy has them.
std::unique_ptr<PlotMesh> curved_tet(double bow) {
    init_mesh_tables_once();
    auto work = std::make_unique<PlotMesh>(nullptr, 3, nullptr);
    work->select_basis(3, 1, 2);
    const int o = work->new_node({0, 0, 0}, 0), x = work->new_node({1, 0, 0}, 0);
    const int y = work->new_node({0, 1, 0}, 0), z = work->new_node({0, 0, 1}, 0);
    const int c = work->new_cell3d(o, x, z, y, 1);
    if (CoreMesh::tet_volume(work->pos[o], work->pos[x], work->pos[z], work->pos[y]) < 0)
        std::swap(work->nodix(c, 3), work->nodix(c, 4));
    work->REFCELL[c] = 7;
    work->validsides = true;
    work->build_side_lists(false);
    work->build_leg_lists(false);
    work->resolve_nabors3(0);
    for (int k = 1; k <= 6; ++k) {
        int p = 0, q = 0;
        work->cell_leg_vertices(p, q, c, k);
        if ((p == x && q == y) || (p == y && q == x)) {
            const int leg = work->legix(c, k);
            work->bulge[leg] = {bow, bow, 0};   // |bulge| / length = bow
            work->legflags[leg] |= LegFlag::WARPED;
        }
    }
    work->cellflags[c] |= CellFlag::WARPED;
    return work;
}

}  // namespace

// The bulge pass splits a curved cell whose leg bows out by more than the limit times its
// length, at the curve's midpoint, and the pieces keep the parent's computational cell;
// a cell bowing out less stays whole, and the size pass splits a cell larger than the
// limit.
TEST(CutPlotMesh, RefinementSplitsBulgingAndLargeCellsKeepingTheirReferenceCell) {
    struct Case {
        const char* name;
        double bow, size, bulge;
        bool split;
    } cases[] = {
        {"bowing out 0.1 of its length, limit 0.05", 0.1, 0, 0.05, true},
        {"bowing out 0.01 of its length, limit 0.05", 0.01, 0, 0.05, false},
        {"straight, size limit 0.3", 0.0, 0.3, 0, true},
        {"straight, size limit 2", 0.0, 2, 0, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PlotMesh> work = curved_tet(c.bow);
        CutBase cut;
        Evaluator e;
        cut.base->refine_3d_plotmesh(*work, e, c.size, c.bulge);
        EXPECT_EQ(work->ncells > 1, c.split) << c.name;
        for (int i = 1; i <= work->ncells; ++i) EXPECT_EQ(work->REFCELL[i], 7) << c.name << " " << i;
        if (c.bow > 0 && c.split) {
            bool on_curve = false;
            for (int n = 1; n <= work->nnodes; ++n)
                on_curve = on_curve || (std::fabs(work->pos[n].x - 0.5 - c.bow) < 1e-12 &&
                                        std::fabs(work->pos[n].y - 0.5 - c.bow) < 1e-12);
            EXPECT_TRUE(on_curve) << c.name;
        }
    }
}
