// FrontMesh, triangle fronts: the link check that DEBUG LINKCHECK runs after every change
// the front makes to its target. It holds the target's tetrahedra of the front's region
// against the front: a tetrahedron that is flat or turned inside out, and a front node
// that lies inside a tetrahedron (the front has been crossed), are reported to the
// thread's log and shown in the debug view. It reports and shows; it does not repair.
#include <cstdio>

#include "baselib/numerics/planes.h"
#include "baselib/numerics/point_math.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"
#include "geometry/meshgen/front_mesh.h"
#include "output/plots/debug_mesh.h"
#include "run/pde_data.h"

namespace {

// A tetrahedron whose signed volume is below this share of its mean leg length cubed
// is taken as flat or inverted.
constexpr double kFlatVolumeShare = 1e-6;
// A node counts as inside while its smallest scaled face distance is above this share
// of the mean leg length below zero.
constexpr double kInsideShare = 0.001;

struct TargetCell {
    int nodes[4];
    DPoint3 at[4];
};

TargetCell read_cell(const CompMesh& target, int cell) {
    TargetCell t;
    for (int k = 0; k < 4; ++k) {
        t.nodes[k] = target.nodix(cell, k + 1);
        t.at[k] = target.pos[t.nodes[k]];
    }
    return t;
}

double mean_leg_length(const TargetCell& t) {
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) sum += point_math::distance(t.at[i], t.at[j]);
    return sum / 6;
}

// The four nodes on one line, each " %5d(%g,%g,%g)".
void log_cell_nodes(FILE* log, const TargetCell& t) {
    if (!log) return;
    for (int k = 0; k < 4; ++k) std::fprintf(log, " %5d(%g,%g,%g)", t.nodes[k], t.at[k].x, t.at[k].y, t.at[k].z);
    std::fprintf(log, "\n");
}

bool is_corner(const TargetCell& t, int node) {
    return node == t.nodes[0] || node == t.nodes[1] || node == t.nodes[2] || node == t.nodes[3];
}

}  // namespace

bool FrontMesh::link_checking() const { return run() && run()->getdbflag("LINKCHECK"); }

void FrontMesh::link_check(const char* name, int node) {
    TRACE_OWNED("FrontMesh::link_check", trace_thread);
    if (!target) return;
    ThreadContext* context = find_thread_context(trace_thread);
    FILE* log = log_file();
    for (int i = 1; i <= target->ncells; ++i) {
        if (!(target->cellflags[i] & CellFlag::LIVE) || target->cellreg[i] != region) continue;
        const TargetCell t = read_cell(*target, i);
        const double G = mean_leg_length(t);
        const double v = CoreMesh::tet_volume(t.at[0], t.at[1], t.at[2], t.at[3]);
        if (v < kFlatVolumeShare * G * G * G) {
            const char* message = mesh_messages::compose(
                context, format_text("%s ILLEGAL LINK!\nCELL %d(%d,%d,%d,%d)\nHAS NEGATIVE VOLUME %g", name, i,
                                     t.nodes[0], t.nodes[1], t.nodes[2], t.nodes[3], v));
            if (log) std::fprintf(log, "%s\n", message);
            log_cell_nodes(log, t);
            if (debug_mesh) debug_mesh->show_and_pause(target, i, message);
        }
        // Each face plane on three corners, its normal towards the fourth.
        Plane faces[4];
        faces[0].from_points(t.at[1], t.at[3], t.at[2]);
        faces[1].from_points(t.at[2], t.at[3], t.at[0]);
        faces[2].from_points(t.at[0], t.at[3], t.at[1]);
        faces[3].from_points(t.at[0], t.at[1], t.at[2]);
        for (int j = 1; j <= nnodes; ++j) {
            if (!(nodeflags[j] & NodeFlag::LIVE) || is_corner(t, parent[j])) continue;
            const DPoint3& p = pos[j];
            if (CoreMesh::min_face_distance4(faces[0], faces[1], faces[2], faces[3], p) <= -kInsideShare * G) continue;
            if (reported.find_pair(j, i)) continue;
            const char* message = mesh_messages::compose(
                context, format_text("%s ILLEGAL LINK!\nNODE %d(P%d) IS INSIDE CELL %d\n(%d,%d,%d,%d)", name, j,
                                     parent[j], i, t.nodes[0], t.nodes[1], t.nodes[2], t.nodes[3]));
            if (log)
                std::fprintf(log, "\n%s\nPLANE DISTANCES=(%g,%g,%g,%g)\n", message, faces[0].distance(p),
                             faces[1].distance(p), faces[2].distance(p), faces[3].distance(p));
            log_cell_nodes(log, t);
            if (debug_mesh) debug_mesh->show_node(this, node, message, protopos.data(), true);
            reported.push(j, i);
        }
    }
}
