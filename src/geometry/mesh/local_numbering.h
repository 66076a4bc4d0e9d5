// The local numbering of the simplex cells: which local vertices make each side, face
// and leg of a triangle or tetrahedron, and the renumbering of a cubic triangle's ten
// local nodes that brings a given vertex first. Local vertices, sides, faces and legs
// are numbered from 1; side or face k lies opposite vertex k; row 0 of each table is
// unused. The mesh store, the basis tables and everything that walks a cell's entities
// read these tables, so the order of every row is fixed.
#pragma once

namespace local_numbering {

// 1D: side k lies at vertex 3 - k.
constexpr int line_side_vertex(int k) { return 3 - k; }

// Triangle side k runs from vertex k+1 to vertex k+2, cyclically.
constexpr int kTriangleSide[4][2] = {{0, 0}, {2, 3}, {3, 1}, {1, 2}};

// Tetrahedron face k: its three vertices in this order. Two cells that share a face see
// it in opposite orientations.
constexpr int kTetFace[5][3] = {{0, 0, 0}, {2, 4, 3}, {1, 3, 4}, {1, 4, 2}, {1, 2, 3}};

// Tetrahedron leg k runs between these vertices; the first three are the triangle sides.
constexpr int kTetLeg[7][2] = {{0, 0}, {2, 3}, {3, 1}, {1, 2}, {4, 1}, {4, 2}, {4, 3}};

// The leg joining local vertices a and b (either order); 0 on the diagonal.
constexpr int kLegOfPair[5][5] = {
    {0, 0, 0, 0, 0}, {0, 0, 3, 2, 4}, {0, 3, 0, 1, 5}, {0, 2, 1, 0, 6}, {0, 4, 5, 6, 0},
};

// The legs of tetrahedron face k.
constexpr int kFaceLegs[5][3] = {{0, 0, 0}, {6, 1, 5}, {6, 4, 2}, {5, 3, 4}, {1, 2, 3}};

// Row k: the ten local nodes of a cubic triangle renumbered so that vertex k comes
// first; entries 2 and 3 are the end vertices of side k. Column 0 is unused.
constexpr int kTriangleRotation[4][11] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
    {0, 2, 3, 1, 5, 6, 4, 8, 9, 7, 10},
    {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 10},
};


// The rotations of a tetrahedron: for local vertices i != j, the even permutation of
// the four vertices that carries vertex 1 to i and vertex 2 to j. nodes[1..4] are the
// images of the vertices and nodes[5..10] those of the mid-leg nodes (node 4 + k on
// leg k); legs[1..6] the local legs joining the images of the ends of legs 1 to 6.
// Every entry is 0 for i = j. Splitting and merging read a cell through its rotation
// so that a chosen leg becomes leg 3, from vertex 1 to vertex 2.
struct TetRotation {
    int nodes[11];
    int legs[7];
};

constexpr TetRotation make_tet_rotation(int i, int j) {
    TetRotation r{};
    if (i == j) return r;
    int rest[2] = {0, 0};
    int n = 0;
    for (int v = 1; v <= 4; ++v)
        if (v != i && v != j) rest[n++] = v;
    int image[5] = {0, i, j, rest[0], rest[1]};
    // An odd number of inversions means the other order of the last two.
    int inversions = 0;
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b)
            if (image[a] > image[b]) ++inversions;
    if (inversions % 2 != 0) {
        image[3] = rest[1];
        image[4] = rest[0];
    }
    for (int v = 1; v <= 4; ++v) r.nodes[v] = image[v];
    for (int k = 1; k <= 6; ++k) {
        r.legs[k] = kLegOfPair[image[kTetLeg[k][0]]][image[kTetLeg[k][1]]];
        r.nodes[4 + k] = 4 + r.legs[k];
    }
    return r;
}

struct TetRotationTable {
    TetRotation of[5][5];
};

constexpr TetRotationTable make_tet_rotations() {
    TetRotationTable t{};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) t.of[i][j] = make_tet_rotation(i, j);
    return t;
}

inline constexpr TetRotationTable kTetRotations = make_tet_rotations();

}  // namespace local_numbering
