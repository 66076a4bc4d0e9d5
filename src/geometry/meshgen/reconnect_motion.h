// The motion the 2D reconnection predicts: one time step of the run (0 outside a time
// run) at each node's velocity, which is zero on a mesh that does not move (nodevel
// then empty).
#pragma once

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/solver/time_state.h"

namespace reconnect_motion {

inline double time_step(const PDEData* run) {
    const TimeState* state = run ? run->time_state.get() : nullptr;
    return state ? state->dt : 0;
}

inline DPoint2 velocity(const CompMesh& mesh, int n) {
    if (n < 1 || n > mesh.nodevel.length()) return DPoint2{};
    const DPoint3& v = mesh.nodevel[n];
    return DPoint2{v.x, v.y};
}

// Node n's position after a step of dt, in the plane.
inline DPoint2 predicted(const CompMesh& mesh, int n, double dt) {
    const DPoint3& p = mesh.pos[n];
    const DPoint2 v = velocity(mesh, n);
    return DPoint2{p.x + dt * v.x, p.y + dt * v.y};
}

}  // namespace reconnect_motion
