// FrontMesh, triangle fronts: the split of a long leg. Closing a taco makes the leg a-d
// between its tips; when that leg is much longer than the spacing there, link_taco
// splits it at its midpoint at once, in the front (the two new faces on a-d become
// four) and in the target (every tetrahedron on the leg is cut in two), so that the
// new front node stands for the target's new node and the front and the target stay
// one surface.
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/front_mesh.h"

int FrontMesh::split_long_leg(const Taco& taco, const FrontSpacing& spacing) {
    TRACE_OWNED("FrontMesh::split_long_leg", trace_thread);
    const int a = taco.tip_a, b = taco.edge_b, c = taco.edge_c, d = taco.tip_d;
    const int f1 = taco.cell1, f2 = taco.cell2;
    const int pa = parent[a], pd = parent[d];
    // The front's nesting level lends its environment to the target's leg split.
    CellEnvironment& env = push_splitstack(0);
    const SideSplit split = split_cell2(f1, nabor_slot(f1, f2), f2, nabor_slot(f2, f1));
    const int n = split.node;
    node_resize();
    if (scaled) nodescale[n] = spacing_at(spacing, pos[n]);
    box_node(n);
    cell_resize();
    // Each new half keeps the tag of the face it was cut from.
    facetag[split.new_of_a] = facetag[f1];
    facetag[split.new_of_d] = facetag[f2];
    target->renabor_node(pa);
    target->renabor_node(pd);
    parent[n] = target->split_leg_by_nodes(pa, pd, env);
    for (int f : nodecells[n]) face_data(f);
    for (int f : nodecells[n]) rebuild_tacos(f);
    for (int m : {n, a, b, c, d}) rebuild_vertex(m);
    pop_splitstack();
    return n;
}
