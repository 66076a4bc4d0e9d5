// Boundary conditions on the domain: a joint takes the conditions of the live edges
// that meet there, the look-ups by entity and variable that the assembly and the
// evaluator make at every boundary point, the conflict message, and the jump (CONTACT)
// marks with their check that a jump lies between two regions.
#include <cstdlib>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "solve/formulation/bc_sets.h"

namespace {

// Condition v of a stored set; 0 for set 0 or a variable beyond the set.
uint16_t set_entry(const BCSetTable& table, int set, int variable) {
    if (set <= 0) return 0;
    const NVector& entries = table.set(set);
    return variable >= 1 && variable <= entries.length() ? entries[variable] : 0;
}

// Whether any variable of the set has a jump condition.
bool has_jump(const BCSetTable& table, int set) {
    if (set <= 0) return false;
    const NVector& entries = table.set(set);
    for (int v = 1; v <= entries.length(); ++v)
        if (entries[v] > 0 && table.conditions()[entries[v]].kind == bc_kind::jump) return true;
    return false;
}

}  // namespace

void Domain::bc_conflict(int variable, const TextLoc& place) const {
    const std::string message = format_text(
        "Domain Boundary Condition Conflict!\nMore than one definition of the BC\nfor variable %d at a point or on a boundary.",
        variable);
    place.parse_error(message.c_str());
}

// Only live edges count: a path that the analysis dropped (outside the domain, or
// inside one region) must not put its conditions on a corner of the domain.
void Domain::joint_bcs(BCSetTable& table, int nvars) {
    TRACE_OWNED("Domain::joint_bcs", owner);
    NVector working;
    for (int j = 1; j <= joints.count(); ++j) {
        Joint& joint = joints[j];
        if (joint.number != j) exec_error("INVALID JOINT ENTRY");
        working.resize(0);
        if (joint.bcset > 0) working.assign(table.set(joint.bcset));
        while (working.length() < nvars) working.push(0);
        for (int e : joint.edges) {
            const Edge& edge = edges[e];
            if ((edge.flags & edge_alive) && edge.bcset > 0) table.merge(working, edge.bcset);
        }
        // Faces as edges: a dead face bounds nothing here.
        for (int f : joint.faces) {
            const Face& face = faces[f];
            if (face.alive && face.bcset > 0) table.merge(working, face.bcset);
        }
        joint.bcset = table.intern(working);
    }
}

void Domain::edge_bcs(BCSetTable& table, int nvars) {
    TRACE_OWNED("Domain::edge_bcs", owner);
    NVector working;
    for (int e = 1; e <= edges.count(); ++e) {
        Edge& edge = edges[e];
        if (edge.number != e) exec_error("INVALID EDGE ENTRY");
        working.resize(0);
        if (edge.bcset > 0) working.assign(table.set(edge.bcset));
        while (working.length() < nvars) working.push(0);
        for (int f : edge.faces) {
            const Face& face = faces[f];
            if (face.alive && face.bcset > 0) table.merge(working, face.bcset);
        }
        edge.bcset = table.intern(working);
    }
}

uint16_t Domain::find_surf_bc(int entity, int variable, const BCSetTable& table) const {
    TRACE("Domain::find_surf_bc");
    if (entity < 1) return 0;
    switch (dim) {
        case 1: return find_joint_bc(entity, variable, table);
        case 3: return find_face_bc(entity, variable, table);
        default: return find_edge_bc(entity, variable, table);
    }
}

uint16_t Domain::find_face_bc(int face, int variable, const BCSetTable& table) const {
    TRACE("Domain::find_face_bc");
    return face < 1 ? 0 : set_entry(table, faces[face].bcset, variable);
}

uint16_t Domain::find_edge_bc(int edge, int variable, const BCSetTable& table) const {
    return edge < 1 ? 0 : set_entry(table, edges[edge].bcset, variable);
}

uint16_t Domain::find_joint_bc(int joint, int variable, const BCSetTable& table) const {
    TRACE("Domain::find_joint_bc");
    return joint < 1 ? 0 : set_entry(table, joints[joint].bcset, variable);
}

void Domain::map_jumps1(const BCSetTable& table) {
    TRACE_OWNED("Domain::map_jumps1", owner);
    for (int j = 1; j <= joints.count(); ++j) {
        Joint& joint = joints[j];
        joint.flags &= ~static_cast<uint32_t>(joint_jump);
        if (!has_jump(table, joint.bcset)) continue;
        const LVector& around = joint.regions;
        if (around.length() < 2 || around[1] == 0 || around[2] == 0)
            joint.loc.parse_error("JUMP condition on exterior boundary");
        joint.flags |= joint_jump;
        jump_joints.find_or_push(j);
    }
}

void Domain::map_jumps2(const BCSetTable& table) {
    TRACE_OWNED("Domain::map_jumps2", owner);
    for (int e = 1; e <= edges.count(); ++e) {
        Edge& edge = edges[e];
        edge.flags &= ~static_cast<uint32_t>(edge_jump);
        if (!has_jump(table, edge.bcset)) continue;
        if (dim == 2 && (edge.leftregion == 0 || edge.rightregion == 0))
            edge.loc.parse_error("JUMP condition on exterior boundary");
        edge.flags |= edge_jump;
        jump_edges.find_or_push(e);
    }
    if (dim != 3) return;
    // An edge of a jump face is on the jump too, without being a jump edge itself.
    for (int e = 1; e <= edges.count(); ++e) {
        Edge& edge = edges[e];
        for (int f : edge.faces)
            if (faces[f].jump) edge.flags |= edge_jump;
    }
}

void Domain::map_jumps3(const BCSetTable& table, const TextLocVector* surface_places) {
    TRACE_OWNED("Domain::map_jumps3", owner);
    for (int f = 1; f <= faces.count(); ++f) {
        Face& face = faces[f];
        face.jump = 0;
        if (!has_jump(table, face.bcset)) continue;
        if (face.lreg == 0 || face.rreg == 0) jump_place(face, surface_places).parse_error("JUMP condition on exterior boundary");
        face.jump = 1;
        jump_faces.find_or_push(f);
    }
    map_jumps2(table);
}

// A patch's condition was given on its surface; a sidewall's on the path of its layer
// edge, whose bottom edges lead its loop.
const TextLoc& Domain::jump_place(const Face& face, const TextLocVector* surface_places) const {
    static const TextLoc nowhere;
    if (face.shape == face_patch && surface_places && face.layer >= 1 && face.layer <= surface_places->length())
        return (*surface_places)[face.layer];
    for (int l : face.loops)
        for (int e : loops[std::abs(l)].edges) return edges[std::abs(e)].loc;
    return nowhere;
}
