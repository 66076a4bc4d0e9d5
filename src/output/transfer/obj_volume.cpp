// The volume mesh of an OBJ run: region by region the front mesh's nodes become nodes
// of the run's mesh (a node on a face shared with an earlier region is found again),
// the front fills the region with tetrahedra, and the nodes on more than one face
// become nodes of the domain edge of those faces.
#include <algorithm>
#include <memory>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/faces.h"
#include "geometry/domain/joints.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/node_front3d.h"
#include "output/transfer/obj_import.h"
#include "output/transfer/obj_point_index.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// The face of an earlier tetrahedron that a front triangle lies on, and the front
// triangle take one face between them, each region joining it.
void settle_shared_triangle(OBJData& data, int r, FrontMesh& front, int t) {
    CompMesh& mesh = *data.run->comp_mesh;
    Domain& domain = *data.run->plain_domain;
    const int a = front.parent[front.nodix(t, 1)], b = front.parent[front.nodix(t, 2)], c = front.parent[front.nodix(t, 3)];
    const int cell = mesh.common_cell3(a, b, c);
    if (cell == 0) return;
    const int k = mesh.local_face3_either(cell, a, b, c);
    if (k == 0 || !mesh.has_sbdid_tags) return;
    auto& f1 = mesh.sbdid_tags(cell, k);
    auto& f2 = front.facetag[t];
    const int b1 = f1 >= 1 && f1 <= domain.faces.count() ? domain.faces[f1].bcset : 0;
    const int b2 = f2 >= 1 && f2 <= domain.faces.count() ? domain.faces[f2].bcset : 0;
    const int other = mesh.cellreg[cell];
    if (b1 != 0 && b2 != 0 && b1 != b2) fatal_error("\nConflicting boundary conditions!\n");
    if (b1 != 0 && b2 == 0) {
        f2 = static_cast<int>(f1);
        obj_join_face(domain, f1, r);
    } else if (b2 != 0 && b1 == 0) {
        f1 = static_cast<uint16_t>(f2);
        obj_join_face(domain, f2, other);
    } else {
        if (f1 >= 1) obj_join_face(domain, f1, r);
        if (f2 >= 1) obj_join_face(domain, f2, other);
    }
}

// The front's nodes as nodes of the run mesh, with their faces and scales; the region's
// border list and the front's parents. Whether each node was there before is returned.
std::vector<char> place_front_nodes(OBJData& data, ObjPointIndex& index, int r) {
    CompMesh& mesh = *data.run->comp_mesh;
    NodeFront3d& filler = *data.fronts[static_cast<size_t>(r) - 1];
    FrontMesh& front = *filler.front;
    const std::vector<std::vector<int>>& node_faces = data.front_node_faces[static_cast<size_t>(r) - 1];
    std::vector<char> existed(static_cast<size_t>(front.nnodes) + 1, 0);
    LDVector& border = mesh.borders[r];
    border.resize(0, border.capacity());
    filler.border_bits.resize(mesh.nnodes + front.nnodes, mesh.nnodes + front.nnodes);
    for (int n = 1; n <= front.nnodes; ++n) {
        const DPoint3& p = front.pos[n];
        int m = index.find(p);
        existed[static_cast<size_t>(n)] = m > 0;
        if (m == 0) {
            m = mesh.new_node(p, 0);
            index.insert(m, p);
        }
        if (static_cast<int>(data.mesh_node_faces.size()) <= m) data.mesh_node_faces.resize(static_cast<size_t>(m) + 1);
        std::vector<int>& faces = data.mesh_node_faces[static_cast<size_t>(m)];
        for (int f : node_faces[static_cast<size_t>(n)])
            if (std::find(faces.begin(), faces.end(), f) == faces.end()) faces.push_back(f);
        mesh.nodekind[m] = NodeKind::Face;
        mesh.nbdid[m] = node_faces[static_cast<size_t>(n)].empty() ? 0 : node_faces[static_cast<size_t>(n)].back();
        mesh.nodescale[m] = front.nodescale[n];
        border.push(m, front.nodescale[n]);
        front.parent[n] = m;
        if (filler.border_bits.length() < m) filler.border_bits.resize(m, m);
        filler.border_bits.set(m);
    }
    return existed;
}

}  // namespace

void ReadOBJ::build_compmeshes(OBJData& data) {
    TRACE_OWNED("ReadOBJ::build_compmeshes", data.thread);
    PDEData& run = *data.run;
    CompMesh& mesh = *run.comp_mesh;
    job_window::progress_start(run, "Volume Mesh", 100, true);
    mesh.borders.set_name("borders");
    mesh.borders.Resize(data.region_count(), data.region_count());
    mesh.boxes.resize(data.region_count(), data.region_count());
    data.mesh_index = std::make_unique<ObjPointIndex>(data.tolerance);
    for (int r = 1; r <= data.region_count(); ++r) build_compmesh(data, r);
    data.mesh_index.reset();
}

void ReadOBJ::build_compmesh(OBJData& data, int r) {
    TRACE_OWNED("ReadOBJ::build_compmesh", data.thread);
    PDEData& run = *data.run;
    CompMesh& mesh = *run.comp_mesh;
    NodeFront3d& filler = *data.fronts[static_cast<size_t>(r) - 1];
    FrontMesh& front = *filler.front;
    const std::vector<char> existed = place_front_nodes(data, *data.mesh_index, r);
    if (front.dim != 2) fatal_error("\nFront mesh has incorrect node count!\n");
    if (r > 1)
        for (int t = 1; t <= front.ncells; ++t)
            if (existed[static_cast<size_t>(front.nodix(t, 1))] && existed[static_cast<size_t>(front.nodix(t, 2))] &&
                existed[static_cast<size_t>(front.nodix(t, 3))])
                settle_shared_triangle(data, r, front, t);
    filler.region = r;
    filler.tunnel_objects = true;
    filler.growfront3("OBJ", r, 0, *run.evaluator);
    mesh.resolve_nabors3(r);
    if (run.relax3_switch) filler.relax_hooks3(r);
    if (run.domain_review)
        run.pause_quit(format_text("Final Mesh Object %d : \"%s\"", r, data.object_names[r].c_str()).c_str(), true);
    run.checkpoint();
}

void ReadOBJ::build_edges(OBJData& data) {
    PDEData& run = *data.run;
    CompMesh& mesh = *run.comp_mesh;
    Domain& domain = *run.plain_domain;
    for (int m = 1; m <= mesh.nnodes && m < static_cast<int>(data.mesh_node_faces.size()); ++m) {
        std::vector<int> faces = data.mesh_node_faces[static_cast<size_t>(m)];
        if (faces.size() <= 1) continue;
        std::sort(faces.begin(), faces.end());
        int e = 0;
        for (int k = 1; k <= domain.edges.count() && e == 0; ++k) {
            std::vector<int> held(domain.edges[k].faces.begin(), domain.edges[k].faces.end());
            std::sort(held.begin(), held.end());
            if (held == faces) e = k;
        }
        if (e == 0) {
            // an edge of the model has no end points of its own: one joint at its first
            // node stands for both ends, and that node is the joint's
            const int j = domain.joints.new_joint(mesh.pos[m], 0);
            mesh.nodekind[m] = NodeKind::Joint;
            mesh.nbdid[m] = j;
            e = Edge::new_edge(domain.edges, j, j, "");
            Edge& edge = domain.edges[e];
            for (int f : faces) {
                edge.faces.push(f);
                for (int side : {domain.faces[f].lreg, domain.faces[f].rreg})
                    if (side > 0) edge.regions.find_or_push(side);
            }
            continue;
        }
        mesh.nodekind[m] = NodeKind::Edge;
        mesh.nbdid[m] = e;
    }
}
