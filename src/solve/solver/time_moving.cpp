// Moving meshes: the mesh follows its mover variables through a time run. The values
// of a mover are the node coordinates along its axis and its rates the node velocities;
// on a curved mesh its side (2D) or leg (3D) coefficients are the midpoint offsets of
// the warped ones. The deformation of the cells over a step enters the time error.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "baselib/containers/norm_accumulator.h"
#include "baselib/containers/tri_quality.h"
#include "baselib/numerics/tet_quality.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

constexpr double kTurnedOver = 4;          // the ratio a cell that turned over counts as
constexpr double kTriangleFactor = 1.1;    // weight of the shrinking ratio in 2D
constexpr double kLineFloor = 1e-6;        // 1D changes at or below this are not counted

// The mover variable of each coordinate (0: that coordinate stays).
struct Movers {
    int of[4] = {};
};

Movers movers_of(const PDEData& run) {
    Movers m;
    const DefinitionRecord* definitions = run.parse_link ? run.parse_link->definitions() : nullptr;
    if (!definitions) return m;
    for (int c = 1; c <= 3; ++c) m.of[c] = definitions->moving_variable[c];
    return m;
}

double& component(DPoint3& p, int c) { return c == 1 ? p.x : (c == 2 ? p.y : p.z); }

double value_at(const DVector2& vectors, int v, int k) {
    if (v < 1 || v > vectors.length()) return 0;
    const DVector& u = vectors[v];
    return k >= 1 && k <= u.length() ? u[k] : 0;
}

// The midpoint offsets of warped sides (2D) or legs (3D) from the movers' coefficients
// of those entities; straight ones keep none.
void move_midpoints(CompMesh& mesh, const Movers& movers, const SolutionSet& set) {
    const bool sides = mesh.dim == 2;
    const LVector2& lists = sides ? mesh.sidecoflist : mesh.legcoflist;
    const BVector& flags = sides ? mesh.sideflags : mesh.legflags;
    const int count = sides ? mesh.nsides : mesh.nlegs;
    if (lists.length() < 1 || mesh.bulge.length() < count) return;
    const uint8_t warped = sides ? SideFlag::WARPED : LegFlag::WARPED;
    for (int i = 1; i <= count && i <= lists[1].length(); ++i) {
        const int k = lists[1][i];
        const bool curved = (flags[i] & warped) != 0;
        for (int c = 1; c <= mesh.dim; ++c)
            if (movers.of[c] > 0) component(mesh.bulge[i], c) = curved ? value_at(set.values, movers.of[c], k) : 0;
    }
}

double doubled_area(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double six_volume(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double wx = d.x - a.x, wy = d.y - a.y, wz = d.z - a.z;
    return ux * (vy * wz - vz * wy) - uy * (vx * wz - vz * wx) + uz * (vx * wy - vy * wx);
}

DPoint3 moved(const DPoint3& p, const DPoint3& v, double dt) { return DPoint3{p.x + dt * v.x, p.y + dt * v.y, p.z + dt * v.z}; }

// |sqrt(q) - 1| of a volume ratio, q = 4 for a cell that turned over.
double root_change(double q) { return std::fabs(std::sqrt(q < 0 ? kTurnedOver : q) - 1); }

double triangle_ratio(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    TriQuality q;
    triangle_metrics(q, DPoint2{a.x, a.y}, DPoint2{b.x, b.y}, DPoint2{c.x, c.y});
    return q.ratio;
}

// The largest volume and skew changes over the live cells, with their cells.
struct Largest {
    double volume = 0, skew = 0;
    int volume_cell = 0, skew_cell = 0;

    void add(int cell, double dv, double ds) {
        if (dv > volume) volume = dv, volume_cell = cell;
        if (ds > skew) skew = ds, skew_cell = cell;
    }
};

const DPoint3& velocity_of(const CompMesh& mesh, int node) {
    static const DPoint3 still{};
    return node <= mesh.nodevel.length() ? mesh.nodevel[node] : still;
}

Largest plane_changes(const CompMesh& mesh, double dt) {
    Largest l;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        DPoint3 p[3], q[3];
        for (int i = 0; i < 3; ++i) {
            const int n = mesh.nodix(c, i + 1);
            p[i] = mesh.pos[n];
            q[i] = moved(p[i], velocity_of(mesh, n), dt);
        }
        const double a = doubled_area(p[0], p[1], p[2]), a2 = doubled_area(q[0], q[1], q[2]);
        if (a == 0) continue;   // no area to change: the ratios say nothing
        const double u = std::max(kTriangleFactor * a / a2, a2 / a);
        const double ratio = triangle_ratio(p[0], p[1], p[2]), ratio2 = triangle_ratio(q[0], q[1], q[2]);
        l.add(c, root_change(u), std::fabs(std::sqrt(ratio2 / ratio) - 1));
    }
    return l;
}

// The volume ratio of a tetrahedron over the step and its six volumes before and after.
double tet_ratio(const CompMesh& mesh, int c, double dt, double& before, double& after, DPoint3 p[4], DPoint3 q[4]) {
    for (int i = 0; i < 4; ++i) {
        const int n = mesh.nodix(c, i + 1);
        p[i] = mesh.pos[n];
        q[i] = moved(p[i], velocity_of(mesh, n), dt);
    }
    before = six_volume(p[0], p[1], p[2], p[3]);
    after = six_volume(q[0], q[1], q[2], q[3]);
    return std::max(2 * before / after - 1, after / before);
}

Largest solid_changes(const CompMesh& mesh, double dt) {
    Largest l;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        DPoint3 p[4], q[4];
        double before = 0, after = 0;
        const double ratio_q = tet_ratio(mesh, c, dt, before, after, p, q);
        if (before == 0) continue;
        TetQuality old_shape, new_shape;
        const double ratio = old_shape.compute(p[0], p[1], p[2], p[3]);
        const double ratio2 = new_shape.compute(q[0], q[1], q[2], q[3]);
        l.add(c, root_change(ratio_q), std::fabs(std::sqrt(ratio / ratio2) - 1));
    }
    return l;
}

// The ENORM norm of the length changes of the live 1D cells, scaled to error units.
double line_changes(const PDEData& run, const CompMesh& mesh, double dt, double errlim, int& cell) {
    NormAccumulator sum(1 << run.enorm);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        const int n1 = mesh.nodix(c, 1), n2 = mesh.nodix(c, 2);
        const double length = mesh.pos[n2].x - mesh.pos[n1].x;
        if (length == 0) continue;
        const double length2 = length + (velocity_of(mesh, n2).x - velocity_of(mesh, n1).x) * dt;
        const double g = std::fabs(1 - std::max(2 * length / length2 - 1, length2 / length));
        if (g > kLineFloor) sum.add(c, 0, g);
    }
    cell = sum.count > 0 ? sum.first_tag : 0;
    return sum.norm() * errlim / run.volchange;
}

double errlim_of(const PDEData& run) { return run.active_errlim > 0 ? run.active_errlim : run.errlim; }

}  // namespace

namespace TimeSolve {

void move_nodes(PDEData& run, const SolutionSet& set) {
    CompMesh& mesh = *run.comp_mesh;
    const Movers movers = movers_of(run);
    mesh.moving = true;
    if (mesh.nodevel.length() < mesh.nnodes) mesh.nodevel.resize(mesh.nnodes);
    const LVector& coefficients = mesh.nodecoflist[1];
    for (int j = 1; j <= mesh.nnodes && j <= coefficients.length(); ++j) {
        const int k = coefficients[j];
        if (k < 1) continue;
        for (int c = 1; c <= mesh.dim; ++c) {
            const int v = movers.of[c];
            if (v < 1) continue;
            component(mesh.pos[j], c) = value_at(set.values, v, k);
            component(mesh.nodevel[j], c) = value_at(set.rates, v, k);
        }
    }
    if (mesh.curved && mesh.dim >= 2) move_midpoints(mesh, movers, set);
}

double vol_change(PDEData& run, int& cell, char& tag) {
    const CompMesh& mesh = *run.comp_mesh;
    const double dt = run.time_state ? run.time_state->dt : 0;
    const double errlim = errlim_of(run);
    cell = 0;
    tag = 'x';
    if (mesh.dim == 1) return line_changes(run, mesh, dt, errlim, cell);
    if (mesh.dim != 2 && mesh.dim != 3) return 0;
    const Largest l = mesh.dim == 2 ? plane_changes(mesh, dt) : solid_changes(mesh, dt);
    const double volume = l.volume / run.volchange * errlim;
    const double skew = l.skew / run.skewchange * errlim;
    if (skew > volume) {
        cell = l.skew_cell;
        tag = 's';
        return skew;
    }
    cell = l.volume_cell;
    return volume;
}

void dberrvol3(PDEData& run, int cell) {
    CompMesh& mesh = *run.comp_mesh;
    FILE* file = run.job_thread ? run.job_thread->debug_file() : nullptr;
    if (!file || mesh.dim != 3 || cell < 1 || cell > mesh.ncells) return;
    std::fprintf(file, "VOL CHANGE CELL %d REGION %d\n", cell, mesh.cellreg[cell]);
    mesh.print_cell(file, cell, static_cast<int16_t>(run.slot_index));
    std::fprintf(file, "NODES \n");
    mesh.print_node(file, {mesh.nodix(cell, 1), mesh.nodix(cell, 2), mesh.nodix(cell, 3), mesh.nodix(cell, 4)});
    DPoint3 p[4], q[4];
    double before = 0, after = 0;
    const double dt = run.time_state ? run.time_state->dt : 0;
    const double ratio = tet_ratio(mesh, cell, dt, before, after, p, q);
    std::fprintf(file, "VN=%g VP=%g ERRV1=%g ERRV=%g\n", before, after, ratio, root_change(ratio));
}

}  // namespace TimeSolve
