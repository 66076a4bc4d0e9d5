// The shells of the regions of an OBJ run: one front driver per region, whose surface
// mesh takes the model's triangles of that object (turned to face into the region, so
// that coinciding vertices share a node), with node scales from the lengths of the
// sides at each node.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/node_front3d.h"
#include "output/transfer/obj_import.h"
#include "output/transfer/obj_point_index.h"
#include "run/job_window.h"
#include "run/pde_data.h"

using namespace point_math;

// The sign of add_region's result picks the sign of the entry: for face 3, a negative result lists
// 3 in the region and a positive one lists -3. Zero means the face took no further region and ends
// in the error. A group spread over several face lists comes here once per list, and find_or_push
// keeps its entry single.
void obj_join_face(Domain& domain, int face, int region) {
    Face& f = domain.faces[face];
    const int side = f.add_region(region);
    if (side == 0) fatal_error("\nToo many regions on face!\n");
    // a region lists +f where it is the face's lreg, -f where it is its rreg
    domain.regions[region].faces.find_or_push(side < 0 ? face : -face);
}

// Must run before any call of front_mesh, which dereferences fronts[r - 1]. Clearing first lets a
// repeated call start again with one driver per region.
void ReadOBJ::init_nodefronts(OBJData& data) {
    TRACE_OWNED("ReadOBJ::init_nodefronts", data.thread);
    PDEData& run = *data.run;
    data.fronts.clear();
    data.front_node_faces.assign(static_cast<size_t>(data.region_count()), {});
    data.largest_scales.assign(static_cast<size_t>(data.region_count()), 0.0);
    for (int r = 1; r <= data.region_count(); ++r)
        data.fronts.push_back(std::make_unique<NodeFront3d>(run.context_slot, run.comp_mesh.get(), run.plain_domain,
                                                            true, 1e36, 4));
}

void ReadOBJ::build_frontmeshes(OBJData& data) {
    TRACE_OWNED("ReadOBJ::build_frontmeshes", data.thread);
    PDEData* run = data.run;
    if (run) job_window::progress_start(*run, "Build Front Mesh", data.region_count(), false);
    for (int r = 1; r <= data.region_count(); ++r) {
        build_frontmesh(data, r);
        if (run) job_window::progress_increment(*run, 1);
    }
}

// Gathers the region's triangles from every face list that carries its object name, so an object
// interrupted by several groups still gives one shell.
void ReadOBJ::build_frontmesh(OBJData& data, int r) {
    TRACE_OWNED("ReadOBJ::build_frontmesh", data.thread);
    Domain& domain = *data.run->plain_domain;
    FrontMesh& front = data.front_mesh(r);
    front.select_basis(2, 1, 1);
    front.region = r;
    front.scaled = true;
    std::vector<std::vector<int>>& node_faces = data.front_node_faces[static_cast<size_t>(r) - 1];
    // Slot 0 is a filler because nodes count from 1. Each new node appends one slot, which keeps
    // node_faces[n] in step with node n.
    node_faces.assign(1, {});
    // The index lives for one region only: a point shared by two regions gets a node in each of
    // their fronts.
    ObjPointIndex index(data.tolerance);
    const BString& name = data.object_names[r];
    for (const OBJFaceList& list : data.face_lists) {
        if (!(list.object == name)) continue;
        const int face = data.group_names.find(list.group);
        obj_join_face(domain, face, r);
        for (const auto& t : list.triangles) {
            int nodes[3];
            for (int k = 0; k < 3; ++k) {
                const DPoint3& p = data.vertices[t[static_cast<size_t>(k)]];
                // With a tolerance of 1e-5, vertices 4e-6 apart on each axis get one node, placed
                // where the first of them was.
                int n = index.find(p);
                if (n == 0) {
                    n = front.new_node(p, face);
                    front.node_resize();
                    front.nodekind[n] = NodeKind::Face;
                    index.insert(n, p);
                    node_faces.emplace_back();
                }
                data.vertex_nodes[t[static_cast<size_t>(k)]] = n;
                std::vector<int>& faces = node_faces[static_cast<size_t>(n)];
                // A node where two groups meet collects both faces, each once however many
                // triangles touch it.
                if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
                nodes[k] = n;
            }
            const int cell = front.new_frontcell();
            front.cell_resize();
            front.facetag[cell] = face;
            // turned: the model's faces look out of the object, the front's into it
            const int corners[3] = {nodes[0], nodes[2], nodes[1]};
            // Swapping the last two corners reverses the winding: nodes 5, 6, 7 are stored as 5,
            // 7, 6.
            for (int k = 1; k <= 3; ++k) {
                front.nodix(cell, k) = corners[k - 1];
                front.new_nodecell(corners[k - 1], cell);
            }
        }
    }
    front.resolve_nabors2();
    set_initial_scales(data, r);
}

// A node's scale is the root mean square of the distances to its distinct neighbours: sides of 3
// and 4 give sqrt((9 + 16) / 2), about 3.54. It relies on the nodecells lists filled by
// build_frontmesh.
void ReadOBJ::set_initial_scales(OBJData& data, int r) {
    TRACE_OWNED("ReadOBJ::set_initial_scales", data.thread);
    FrontMesh& front = data.front_mesh(r);
    double largest = 0;
    std::vector<int> joined;
    for (int n = 1; n <= front.nnodes; ++n) {
        joined.clear();
        for (int c : front.nodecells[n])
            for (int k = 1; k <= 3; ++k) {
                const int m = front.nodix(c, k);
                // A side shared by two triangles offers the same neighbour twice; counting it once
                // keeps its length from weighing double.
                if (m != n && std::find(joined.begin(), joined.end(), m) == joined.end()) joined.push_back(m);
            }
        double sum = 0;
        for (int m : joined) {
            const double d = distance(front.pos[n], front.pos[m]);
            sum += d * d;
        }
        // A node without neighbours gets 0, which avoids dividing by zero.
        front.nodescale[n] = joined.empty() ? 0 : std::sqrt(sum / static_cast<double>(joined.size()));
        largest = std::max(largest, front.nodescale[n]);
    }
    data.largest_scales[static_cast<size_t>(r) - 1] = largest;
}
