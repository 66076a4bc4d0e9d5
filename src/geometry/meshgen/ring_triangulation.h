// PurgeWork: the scratch record of a node purge, which replaces the cells around a node
// by a triangulation of the ring of its neighbours (CompMesh::cut_ring chooses it).
#pragma once

#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_matrices.h"
#include "baselib/containers/integer_vectors.h"

struct PurgeWork {
    static constexpr int kMaxTriangles = 21;

    // Every list empty and named, the matrix sized for the largest triangulation.
    PurgeWork();

    double cut_length = 0;     // root mean square length of the chosen diagonals
    double longest_cut = 0;    // the longest (first, third) edge of the chosen triangles
    LMatrix cutnodes;          // the chosen triangles, one row each
    int triangles = 0;         // rows of cutnodes in use
    DVector cutvol;
    DVector cutdist;           // the (first, third) edge length of each chosen triangle
    LVector linked;            // existing ring diagonals, 256 x i + k for positions i < k
    LVector gotlink;           // one flag per entry of linked
    LVector comcells;
    LVector klink1;
    LVector klink2;
    LVector nlink1;            // the two nodes of each entry of linked
    LVector nlink2;
};
