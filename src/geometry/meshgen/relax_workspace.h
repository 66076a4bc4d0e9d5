// RelaxWorkspace: moves one interior node of a triangle or tetrahedral mesh to the
// minimum of a potential built from the sides (faces) opposite it in its cells. Each
// side i pulls the node to the distance r_i (its local size) from itself and keeps it
// off the side:
//
//     phi(s) = B s^2 + exp(-k s),   s = (n_i . X - c_i) / r_i,   phi'(1) = 0.
//
// A relaxation sweep builds one workspace and passes every interior node through it:
//
//     RelaxWorkspace relax(2, 4.0);
//     relax.mesh = &mesh;
//     for (int n : interior_nodes) relax.relax_pass2(n, &mesh.nodescale, 1.0);
//
// The per-side arrays grow with the largest ring met and are reused from node to node.
#pragma once

#include <vector>

#include "baselib/numerics/points.h"

class CoreMesh;
class DVector;

class RelaxWorkspace {
public:
    // Newton steps of one pass at most: the potential is strictly convex inside the
    // ring, so a pass that has not settled by then meets a degenerate ring.
    static constexpr int kMaxIterations = 50;

    // Solves the weight exponent k for the target ratio v; the dimension is not used.
    RelaxWorkspace(int dimension, double v);

    // Moves node V of the linked mesh in x and y to the minimum of the potential of its
    // opposite sides; scales (may be null or empty) gives the side sizes, factor scales
    // the stopping tolerance. The length of the last Newton step. V must have a closed
    // ring of cells.
    double relax_pass2(int node, const DVector* scales, double factor);
    // The same for node V of a tetrahedral mesh, moved in x, y and z against the faces
    // opposite it; the face sizes sqrt(mean scale of the face x scale of V) are
    // multiplied by factor. V must have a closed shell of cells.
    double relax_pass3(int node, const DVector& scales, double factor);

    CoreMesh* mesh = nullptr;   // not owned
    int iterations = 0;         // Newton steps of the last pass
    double target = 0;          // v
    double k = 0;               // weight exponent
    double B = 0;               // quadratic weight, k exp(-k) / 2
    double A = 0;               // the potential at its minimum, exp(-k) + B

private:
    // One entry per opposite side of the current node.
    struct Side {
        double nx = 0, ny = 0;     // unit normal towards the node
        double c = 0;              // offset: n . X = c on the side's line
        double nxx = 0, nxy = 0, nyy = 0;
        double r = 0;              // scale
        int a = 0, b = 0;          // end nodes
    };
    // One entry per opposite face of the current node (3D).
    struct Face {
        double n[3] = {};          // unit normal towards the node
        double c = 0;              // offset: n . X = c on the face's plane
        double nn[6] = {};         // n n^T: xx, xy, xz, yy, yz, zz
        double r = 0;              // scale
        double floor = 0;          // the smallest scale the face may take
        int nodes[3] = {};
        int at[3] = {};            // the places of the nodes in the ring
    };
    void gather_sides(int node, const DVector* scales);
    void limit_scales();
    double newton(int node, double tolerance);
    void gather_faces(int node, const DVector& scales, double factor);
    void limit_face_scales();
    double newton3(int node, double tolerance);
    int add_to_ring(int n);
    void limit_four_faces(size_t first);
    void lay_out_faces();
    void four_face_planes(size_t first, double node_scale, double factor);

    std::vector<Side> sides_;
    std::vector<Face> faces_;
    std::vector<int> ring_;
    // The coordinates of ring_ (3D), at hand for the face scales.
    std::vector<double> ring_x_, ring_y_, ring_z_, ring_scale_;
    // The place in ring_ of each node of the mesh, valid where its stamp is that of the
    // current node: the ring is gathered without searching it.
    struct RingMark {
        unsigned stamp = 0;
        int place = 0;
    };
    std::vector<RingMark> ring_marks_;
    unsigned stamp_ = 0;
    // The faces' normals, offsets and scales one array each, padded to whole sets of
    // four for the Newton steps, and the weights of the current step.
    std::vector<double> face_n0_, face_n1_, face_n2_, face_c_, face_r_, face_w_, face_d_;
};
