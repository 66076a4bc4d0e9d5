// PlotBase::refine_3d_plotmesh: the working mesh of a 3D plot is refined before it is
// cut or flattened, by size (cells larger than the plot's resolution) and by bulge (curved
// cells whose legs bow out further than a fraction of their length), a few passes at
// most, the cells off the plot trimmed after each pass that split something.
#include <cmath>

#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr int kRefinePasses = 10;
constexpr int kCheckInterval = 4096;
constexpr double kRegularTetVolume = 0.11785;   // of a regular tetrahedron of unit edge

double squared(const DPoint3& a, const DPoint3& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// Larger than twice a regular tetrahedron of edge a, or legs longer than a on average.
bool too_large(const PlotMesh& mesh, int c, double a) {
    const DPoint3& p1 = mesh.pos[mesh.nodix(c, 1)];
    const DPoint3& p2 = mesh.pos[mesh.nodix(c, 2)];
    const DPoint3& p3 = mesh.pos[mesh.nodix(c, 3)];
    const DPoint3& p4 = mesh.pos[mesh.nodix(c, 4)];
    if (CoreMesh::tet_volume(p1, p2, p3, p4) > 2 * kRegularTetVolume * a * a * a) return true;
    double sum = 0;
    for (int k = 1; k <= 6; ++k)
        sum += squared(mesh.pos[mesh.nodix(c, ln::kTetLeg[k][0])], mesh.pos[mesh.nodix(c, ln::kTetLeg[k][1])]);
    return sum / 6 > a * a;
}

// A curved cell with a curved leg whose bulge exceeds b times the leg's length.
bool bulges(const PlotMesh& mesh, int c, double b) {
    if (!(mesh.cellflags[c] & CellFlag::WARPED) || !mesh.validlegs || !mesh.curved) return false;
    for (int k = 1; k <= 6; ++k) {
        const int l = mesh.legix(c, k);
        if (l <= 0 || l > mesh.bulge.length() || !(mesh.legflags[l] & LegFlag::WARPED)) continue;
        const DPoint3& g = mesh.bulge[l];
        const double length =
            std::sqrt(squared(mesh.pos[mesh.nodix(c, ln::kTetLeg[k][0])], mesh.pos[mesh.nodix(c, ln::kTetLeg[k][1])]));
        if (std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z) > b * length) return true;
    }
    return false;
}

// Splits every live cell of the mesh as it stands that the test picks; the count split.
template <class Test>
int split_where(PDEData* pdelink, PlotMesh& mesh, Test test) {
    int splits = 0;
    const int count = mesh.ncells;
    for (int c = 1; c <= count; ++c) {
        if (pdelink && c % kCheckInterval == 0) pdelink->checkpoint();
        if (live_cell(mesh, c) && test(c) && mesh.subdivide3(c, 0) > 0) ++splits;
    }
    return splits;
}

}  // namespace

void PlotBase::refine_3d_plotmesh(PlotMesh& mesh, Evaluator& e, double a, double b) {
    TRACE_OWNED("PlotBase::refine_3d_plotmesh", thread);
    for (int pass = 1; pass <= kRefinePasses; ++pass) {
        int splits = 0;
        if (a > 0) {
            if (mesh.ncells == 0) return;
            splits += split_where(pdelink, mesh, [&](int c) { return too_large(mesh, c, a); });
        }
        if (b > 0) splits += split_where(pdelink, mesh, [&](int c) { return bulges(mesh, c, b); });
        if (splits == 0) return;
        trim_3d_plotmesh(mesh, e);
    }
}

