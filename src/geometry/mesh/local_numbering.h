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

}  // namespace local_numbering
