// Node insertion into a triangle of the computational mesh: the star split that the 2D
// front mesher and the layer builder use while only node lists and neighbour links
// exist.
#include "geometry/mesh/comp_mesh.h"

// T = (x, y, z) becomes T = (x, y, m) with U = (y, z, m) on T's side 1 and W = (z, x, m)
// on its side 2; T keeps its side 3 and whatever lies across it.
void CompMesh::split_at_node2(int t, int m) {
    int region = cellreg[t];
    int u = new_cell(region);
    int w = new_cell(region);
    int x = nodix(t, 1), y = nodix(t, 2), z = nodix(t, 3);
    int across_1 = nabor(t, 1);
    int across_2 = nabor(t, 2);
    nodecells[m].resize(0);
    for (int c : {u, w}) cellmat[c] = cellmat[t];

    set_cell_nodes3(u, y, z, m);
    set_all_nabors(u, w, t, across_1, 0);
    patch_nabor(across_1, t, u);

    set_cell_nodes3(w, z, x, m);
    set_all_nabors(w, t, u, across_2, 0);
    patch_nabor(across_2, t, w);

    nodix(t, 3) = m;
    nabor(t, 1) = u;
    nabor(t, 2) = w;

    new_nodecell(y, u);
    patch_nodecell(z, t, u);
    new_nodecell(z, w);
    new_nodecell(x, w);
    new_nodecells(m, {u, w, t});
}
