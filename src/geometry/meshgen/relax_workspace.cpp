// Relaxation of one node: the sides (faces) opposite the node in its cells, their
// scales limited by the spread of the ring, and Newton steps on the summed potential.
#include "geometry/meshgen/relax_workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/numerics/point_math.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/meshgen/lane_math.h"

namespace {

constexpr double kExponentTolerance = 0.001;
constexpr double kStepTolerance = 0.001;    // of the mean side scale
constexpr double kRingShare = 0.5;          // the ring limit sqrt(0.5 sigma^2 / j)
// A side scale below this share of the side's length is raised to it: a ring whose
// other nodes lie on the side's line would give a scale of 0 and divide by it.
constexpr double kScaleFloor = 1e-3;
constexpr int kFirstFaceSlots = 100;        // faces a node may have before the array grows

// The cyclic successor of a local vertex of a triangle.
constexpr int next_vertex(int k) { return k % 3 + 1; }

// The nodes of the face of tetrahedron c opposite its vertex node, in the cell's stored
// face order: node_slot and cell_face_vertices read from the cell's row at once, being
// called for every cell of every node in each relaxation pass.
[[gnu::always_inline]] inline void opposite_face(const CoreMesh& m, int c, int node, int (&nodes)[3]) {
    const int32_t* row = m.nodix.row(c);
    int slot = 0;
    for (int k = 1; k <= 4 && slot == 0; ++k)
        if (row[k - 1] == node) slot = k;
    if (slot == 0) {
        m.cell_face_vertices(nodes[0], nodes[1], nodes[2], c, m.node_slot(c, node));
        return;
    }
    for (int j = 0; j < 3; ++j) nodes[j] = row[local_numbering::kTetFace[slot][j] - 1];
}

}  // namespace

// k solves the target ratio by a Newton iteration from k = 1 (six steps for v = 4).
RelaxWorkspace::RelaxWorkspace(int /*dimension*/, double v) : target(v), k(1) {
    double delta;
    do {
        double E = std::exp(k);
        delta = (E * E / v - 2 * k * E + 1) / (2 * (1 - k) * E - (k + 1));
        k += delta;
    } while (std::fabs(delta) > kExponentTolerance);
    B = 0.5 * k * std::exp(-k);
    A = std::exp(-k) + B;
    faces_.reserve(kFirstFaceSlots);
}

double RelaxWorkspace::relax_pass2(int node, const DVector* scales, double factor) {
    if (scales && scales->length() == 0) scales = nullptr;
    gather_sides(node, scales);
    if (sides_.empty()) {
        iterations = 0;
        return 0;
    }
    double tolerance = 0;
    for (const Side& side : sides_) tolerance += side.r * factor;
    tolerance = kStepTolerance * tolerance / static_cast<double>(sides_.size());
    limit_scales();
    return newton(node, tolerance);
}

// The side opposite the node in each of its cells, from a to b in the cell's cyclic
// order after the node, and the distinct nodes of those sides.
void RelaxWorkspace::gather_sides(int node, const DVector* scales) {
    const CoreMesh& m = *mesh;
    const LVector& cells = m.nodecells[node];
    sides_.resize(static_cast<size_t>(cells.length()));
    ring_.clear();
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        int slot = m.node_slot(c, node);
        Side& side = sides_[static_cast<size_t>(i - 1)];
        side.a = m.nodix(c, next_vertex(slot));
        side.b = m.nodix(c, next_vertex(next_vertex(slot)));
        const DPoint3& pa = m.pos[side.a];
        const DPoint3& pb = m.pos[side.b];
        double dx = pb.x - pa.x, dy = pb.y - pa.y;
        double length = std::hypot(dx, dy);
        // A side of no length has no direction: it adds nothing to the potential.
        side.nx = length > 0 ? -dy / length : 0;
        side.ny = length > 0 ? dx / length : 0;
        side.c = side.nx * pa.x + side.ny * pa.y;
        side.nxx = side.nx * side.nx;
        side.nxy = side.nx * side.ny;
        side.nyy = side.ny * side.ny;
        side.r = scales ? ((*scales)[node] + (*scales)[side.a] + (*scales)[side.b]) / 3 : 1;
        side.r = std::max(side.r, kScaleFloor * length);
        if (side.r <= 0) side.r = 1;
        for (int n : {side.a, side.b})
            if (std::find(ring_.begin(), ring_.end(), n) == ring_.end()) ring_.push_back(n);
    }
}

// A side's scale is at most the RMS distance of the other ring nodes from its line
// (times sqrt(0.5)), so that a thin ring does not push the node out of itself.
void RelaxWorkspace::limit_scales() {
    const CoreMesh& m = *mesh;
    for (Side& side : sides_) {
        double sum = 0;
        int count = 0;
        for (int n : ring_) {
            if (n == side.a || n == side.b) continue;
            double distance = side.nx * m.pos[n].x + side.ny * m.pos[n].y - side.c;
            sum += distance * distance;
            ++count;
        }
        if (count == 0) continue;
        double length = std::hypot(m.pos[side.b].x - m.pos[side.a].x, m.pos[side.b].y - m.pos[side.a].y);
        double limit = std::max(std::sqrt(sum * kRingShare / count), kScaleFloor * length);
        if (limit > 0) side.r = std::min(side.r, limit);
    }
}

// Newton steps on the summed potential; a singular or overflowing system stops the
// pass where it is.
double RelaxWorkspace::newton(int node, double tolerance) {
    DPoint3& X = mesh->pos[node];
    double step = 0;
    for (iterations = 1; iterations <= kMaxIterations; ++iterations) {
        double hxx = 0, hxy = 0, hyy = 0, gx = 0, gy = 0;
        for (const Side& side : sides_) {
            double s = (side.nx * X.x + side.ny * X.y - side.c) / side.r;
            double decay = std::exp(-k * s);
            double g = (k * k * decay + 2 * B) / (side.r * side.r);
            double d = (2 * B * s - k * decay) / side.r;
            hxx += g * side.nxx;
            hxy += g * side.nxy;
            hyy += g * side.nyy;
            gx -= d * side.nx;
            gy -= d * side.ny;
        }
        double det = hxx * hyy - hxy * hxy;
        if (det == 0 || !std::isfinite(det)) return 0;
        double dx = (gx * hyy - gy * hxy) / det;
        double dy = (hxx * gy - hxy * gx) / det;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return 0;
        X.x += dx;
        X.y += dy;
        step = std::hypot(dx, dy);
        if (step <= tolerance) return step;
    }
    iterations = kMaxIterations;
    return step;
}

// ---- tetrahedra ----

// Made twice, the second for processors with fused multiply-add, whose instruction
// the face normals then use instead of a library call; this file is compiled without
// contraction, so both round alike and move the nodes alike.
FMA_CLONES double RelaxWorkspace::relax_pass3(int node, const DVector& scales,
                                                                            double factor) {
    gather_faces(node, scales, factor);
    if (faces_.empty()) {
        iterations = 0;
        return 0;
    }
    double tolerance = 0;
    for (const Face& face : faces_) tolerance += face.r;
    tolerance = kStepTolerance * tolerance / static_cast<double>(faces_.size());
    limit_face_scales();
    lay_out_faces();
    return newton3(node, tolerance);
}

// The place of node n in the ring, n added at its end when it is not in it yet.
[[gnu::always_inline]] inline int RelaxWorkspace::add_to_ring(int n) {
    RingMark& mark = ring_marks_[static_cast<size_t>(n)];
    if (mark.stamp == stamp_) return mark.place;
    mark.stamp = stamp_;
    mark.place = static_cast<int>(ring_.size());
    ring_.push_back(n);
    const DPoint3& p = mesh->pos[n];
    ring_x_.push_back(p.x);
    ring_y_.push_back(p.y);
    ring_z_.push_back(p.z);
    return mark.place;
}

// The face opposite the node in each of its cells, in the cell's stored face order,
// whose plane normal then points towards the node; and the distinct nodes of the faces.
[[gnu::always_inline]] inline void RelaxWorkspace::gather_faces(int node, const DVector& scales, double factor) {
    const CoreMesh& m = *mesh;
    const LVector& cells = m.nodecells[node];
    faces_.resize(static_cast<size_t>(cells.length()));
    ring_.clear();
    ring_x_.clear();
    ring_y_.clear();
    ring_z_.clear();
    if (ring_marks_.size() <= static_cast<size_t>(m.nnodes)) ring_marks_.resize(static_cast<size_t>(m.nnodes) + 1);
    if (++stamp_ == 0) {   // the stamps wrapped round: none may pass for the current one
        std::fill(ring_marks_.begin(), ring_marks_.end(), RingMark{});
        stamp_ = 1;
    }
    auto scale_of = [&](int n) { return n <= scales.length() ? scales[n] : 0.0; };
    for (int i = 1; i <= cells.length(); ++i) {
        Face& face = faces_[static_cast<size_t>(i - 1)];
        opposite_face(m, cells[i], node, face.nodes);
        for (int j = 0; j < 3; ++j) face.at[j] = add_to_ring(face.nodes[j]);
    }
    ring_scale_.resize(ring_.size());
    for (size_t i = 0; i < ring_.size(); ++i) ring_scale_[i] = scale_of(ring_[i]);
    for (size_t first = 0; first < faces_.size(); first += 4) four_face_planes(first, scale_of(node), factor);
}

// The planes and scales of four faces at a time, one a lane, each as Plane::from_points
// and the scale rule give it for one face alone: the unit normal N of the cross product,
// of length A, and the offset N . a. Lanes past the last face repeat it and are dropped.
[[gnu::always_inline]] inline void RelaxWorkspace::four_face_planes(size_t first, double node_scale,
                                                                   double factor) {
    using lane_math::Lanes;
    Lanes x[3], y[3], z[3], s[3];
    for (size_t l = 0; l < 4; ++l) {
        const Face& face = faces_[std::min(first + l, faces_.size() - 1)];
        for (int j = 0; j < 3; ++j) {
            const auto at = static_cast<size_t>(face.at[j]);
            x[j][l] = ring_x_[at], y[j][l] = ring_y_[at], z[j][l] = ring_z_[at], s[j][l] = ring_scale_[at];
        }
    }
    Lanes nx, ny, nz;
    lane_math::cross(x[1] - x[0], y[1] - y[0], z[1] - z[0], x[2] - x[0], y[2] - y[0], z[2] - z[0], nx, ny, nz);
    Lanes A, root_A;
    lane_math::sqrt(nx * nx + ny * ny + nz * nz, A);
    lane_math::sqrt(A, root_A);
    const Lanes inverse = 1 / A;
    const Lanes mean = (s[0] + s[1] + s[2]) / 3;
    const Lanes weight = mean * node_scale;
    Lanes product;
    for (int l = 0; l < 4; ++l) product[l] = std::max(weight[l], 0.0);
    Lanes root;
    lane_math::sqrt(product, root);
    for (size_t l = 0; l < 4 && first + l < faces_.size(); ++l) {
        Face& face = faces_[first + l];
        // The unit normal, or the raw cross product of collinear points.
        const bool unit = A[l] != 0;
        face.n[0] = unit ? nx[l] * inverse[l] : nx[l];
        face.n[1] = unit ? ny[l] * inverse[l] : ny[l];
        face.n[2] = unit ? nz[l] * inverse[l] : nz[l];
        face.c = face.n[0] * x[0][l] + face.n[1] * y[0][l] + face.n[2] * z[0][l];
        face.nn[0] = face.n[0] * face.n[0], face.nn[1] = face.n[0] * face.n[1], face.nn[2] = face.n[0] * face.n[2];
        face.nn[3] = face.n[1] * face.n[1], face.nn[4] = face.n[1] * face.n[2], face.nn[5] = face.n[2] * face.n[2];
        face.floor = kScaleFloor * root_A[l];
        face.r = root[l] * factor;
        face.r = std::max(face.r, face.floor);
        if (face.r <= 0) face.r = 1;
    }
}

// A face's scale is at most the RMS distance of the other ring nodes from its plane,
// so that a flat shell does not push the node out of itself.
[[gnu::always_inline]] inline void RelaxWorkspace::limit_face_scales() {
    for (size_t first = 0; first < faces_.size(); first += 4) limit_four_faces(first);
}

// Four faces at a time, one a lane: each lane adds its squared distances in ring order,
// as one face alone would, so the sums are the same to the last bit. Lanes past the
// last face repeat it and are dropped.
[[gnu::always_inline]] inline void RelaxWorkspace::limit_four_faces(size_t first) {
    using lane_math::Lanes;
    using Places = lane_math::LaneMask;   // ring places, compared lane by lane
    Lanes nx, ny, nz, c;
    Places a0, a1, a2;
    for (size_t l = 0; l < 4; ++l) {
        const Face& face = faces_[std::min(first + l, faces_.size() - 1)];
        nx[l] = face.n[0], ny[l] = face.n[1], nz[l] = face.n[2], c[l] = face.c;
        a0[l] = face.at[0], a1[l] = face.at[1], a2[l] = face.at[2];
    }
    Lanes sum = {0, 0, 0, 0};
    Places count = {0, 0, 0, 0};
    const Lanes zero = {0, 0, 0, 0};
    const Places none = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    for (size_t i = 0; i < ring_.size(); ++i) {
        const Lanes distance = nx * ring_x_[i] + ny * ring_y_[i] + nz * ring_z_[i] - c;
        const auto at = static_cast<long long>(i);
        const Places other = (a0 != at) & (a1 != at) & (a2 != at);
        sum += other ? distance * distance : zero;
        count += other ? one : none;
    }
    for (size_t l = 0; l < 4 && first + l < faces_.size(); ++l) {
        if (count[l] == 0) continue;
        Face& face = faces_[first + l];
        const double limit = std::max(std::sqrt(sum[l] / static_cast<double>(count[l])), face.floor);
        if (limit > 0) face.r = std::min(face.r, limit);
    }
}

// The faces' numbers in the arrays of the Newton steps; padding faces sit at distance
// 0 with scale 1 and weigh nothing.
[[gnu::always_inline]] inline void RelaxWorkspace::lay_out_faces() {
    const size_t count = faces_.size();
    const size_t padded = (count + 3) / 4 * 4;
    for (std::vector<double>* a : {&face_n0_, &face_n1_, &face_n2_, &face_c_, &face_r_, &face_w_, &face_d_})
        a->resize(padded);
    for (size_t i = 0; i < padded; ++i) {
        const bool real = i < count;
        face_n0_[i] = real ? faces_[i].n[0] : 0;
        face_n1_[i] = real ? faces_[i].n[1] : 0;
        face_n2_[i] = real ? faces_[i].n[2] : 0;
        face_c_[i] = real ? faces_[i].c : 0;
        face_r_[i] = real ? faces_[i].r : 1;
    }
}

// Newton steps on the summed face potential; a singular or overflowing system stops
// the pass where it is. Each face's weights are worked out four faces at a time, one a
// lane, rounding as one face alone; they are then added up face by face in order.
[[gnu::always_inline]] inline double RelaxWorkspace::newton3(int node, double tolerance) {
    using lane_math::Lanes;
    using lane_math::load;
    Lanes n0, n1, n2, c, r;
    DPoint3& X = mesh->pos[node];
    const size_t padded = face_r_.size();
    double step = 0;
    for (iterations = 1; iterations <= kMaxIterations; ++iterations) {
        for (size_t i = 0; i < padded; i += 4) {
            load(n0, face_n0_, i), load(n1, face_n1_, i), load(n2, face_n2_, i);
            load(c, face_c_, i), load(r, face_r_, i);
            const Lanes s = (n0 * X.x + n1 * X.y + n2 * X.z - c) / r;
            Lanes decay;
            for (int l = 0; l < 4; ++l) decay[l] = std::exp(-k * s[l]);
            const Lanes w = (k * k * decay + 2 * B) / (r * r);
            const Lanes d = (2 * B * s - k * decay) / r;
            std::memcpy(&face_w_[i], &w, sizeof w);
            std::memcpy(&face_d_[i], &d, sizeof d);
        }
        double h[6] = {};
        double g[3] = {};
        for (size_t i = 0; i < faces_.size(); ++i) {
            const Face& face = faces_[i];
            const double w = face_w_[i], d = face_d_[i];
            for (int j = 0; j < 6; ++j) h[j] += w * face.nn[j];
            for (int j = 0; j < 3; ++j) g[j] -= d * face.n[j];
        }
        const double det = det3(h[0], h[1], h[2], h[1], h[3], h[4], h[2], h[4], h[5]);
        if (det == 0 || !std::isfinite(det)) return 0;
        double dx = 0, dy = 0, dz = 0;
        solve3_values(dx, dy, dz, h[0], h[1], h[2], h[1], h[3], h[4], h[2], h[4], h[5], g[0], g[1], g[2]);
        if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return 0;
        X.x += dx;
        X.y += dy;
        X.z += dz;
        step = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (step <= tolerance) return step;
    }
    iterations = kMaxIterations;
    return step;
}
