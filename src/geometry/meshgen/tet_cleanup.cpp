// The clean-up of a block of tetrahedra that the 3D front has just filled: interior
// nodes relax towards the minimum of the potential of their opposite faces, legs much
// longer than the local size are removed by re-triangulating their ring, and flat or
// inverted cells are dissolved by removing one of their legs. Each removal is complete
// before the next, so an interrupt between them leaves a consistent mesh.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/meshgen/lane_math.h"
#include "geometry/meshgen/relax_workspace.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace ln = local_numbering;
namespace pm = point_math;

namespace {

constexpr int kInterruptEvery = 4096;      // nodes or cells between interrupt tests
constexpr double kFlatShare = 0.4;         // opposite legs closer than this share of the shortest leg
constexpr int kFlatAttempts = 6;
constexpr double kTriedLeg = 0.01;         // a leg tried once counts this much shorter
constexpr double kFlatLegFactor = 2;       // the cut limit of a flat cell's removal
constexpr int kRelaxPasses = 20;
constexpr int kRelaxMethod = 6;
constexpr double kRelaxTolerance = 0.01;
constexpr double kRelaxFactor = 1.0;
constexpr int kCleanupPasses = 10;
constexpr double kFirstLegRatio = 1.4;     // the long-leg limit of pass 0
constexpr double kLegRatioStep = 0.025;    // and its decrease a pass
constexpr int kCompressAll = 319;

bool live_node(const CoreMesh& m, int n) { return (m.nodeflags[n] & NodeFlag::LIVE) != 0; }

bool in_block(const CoreMesh& m, int n, int block) {
    return live_node(m, n) && m.nodekind[n] == NodeKind::Interior && (block == 0 || m.nbdid[n] == block);
}

double scale_of(const CoreMesh& m, int n) { return n <= m.nodescale.length() ? m.nodescale[n] : 0; }

// Equal to the last bit (a NaN equals only itself, 0 and -0 differ): what a node's
// relaxation or scale reads is then the same.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
bool same_place(const DPoint3& a, const DPoint3& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

// The dihedral angle of a tetrahedron at one edge, as the sine and cosine parts that
// atan2 takes: the projections of the two other vertices off the edge line.
struct DihedralParts {
    double y = 0;   // |u x v|
    double x = 0;   // u . v
};

[[gnu::always_inline]] inline double angle_of(const DihedralParts& d) { return std::atan2(d.y, d.x); }

// Squares of |u| |v| outside this range may have overflowed or lost their precision.
constexpr double kLeastSquare = 1e-280;
constexpr double kMostSquare = 1e280;

// tan(angle / 2) of an angle below a right one (u . v > 0): it grows with the angle and
// keeps a relative error of a few ulps, its denominator being at least |u| |v|. NaN
// where the squares leave their range.
[[gnu::always_inline]] inline double half_tangent(const DihedralParts& d) {
    const double r2 = d.x * d.x + d.y * d.y;
    if (!(r2 >= kLeastSquare && r2 <= kMostSquare)) return std::nan("");
    return d.y / (std::sqrt(r2) + d.x);
}

// Angles whose half tangents lie within this share of the least are all measured: the
// rounding of the half tangents and of atan2 is far below it.
constexpr double kTangentMargin = 1e-9;
// Below this least half tangent (an angle of about 89.4 degrees) the angles of a right
// angle or more (u . v <= 0) cannot be the least and are not measured.
constexpr double kBelowRight = 0.99;

// The least of six dihedral angles, the same value as the least of their atan2: atan2 is
// taken only for the angles that can be the least. A cell with parts or half tangents
// that are not finite has all six measured.
[[gnu::always_inline]] inline double least_angle(const DihedralParts (&parts)[6]) {
    double t[6];
    double least_t = 1e300;
    bool finite = true;
    for (int i = 0; i < 6; ++i) {
        t[i] = parts[i].x > 0 ? half_tangent(parts[i]) : 1e300;
        finite = finite && std::isfinite(parts[i].x) && std::isfinite(parts[i].y) && std::isfinite(t[i]);
        least_t = std::min(least_t, t[i]);
    }
    auto may_be_least = [&](int i) {
        if (!finite) return true;
        if (parts[i].x > 0) return t[i] <= least_t * (1 + kTangentMargin);
        return !(least_t < kBelowRight);
    };
    double least = 4;
    bool first = true;
    for (int i = 0; i < 6; ++i) {
        if (!may_be_least(i)) continue;
        const double angle = angle_of(parts[i]);
        least = first ? angle : std::min(least, angle);
        first = false;
    }
    return least;
}

// Four dihedral angles at a time, one a lane, each lane rounding as one angle alone
// would: the six angles of a cell take two lane sets instead of six separate passes
// through their divisions and square roots.
using lane_math::LaneMask;
using lane_math::Lanes;

struct LanePoints {
    Lanes x, y, z;
};

[[gnu::always_inline]] inline LanePoints lane_points(const DPoint3* const (&points)[4]) {
    LanePoints p;
    for (int l = 0; l < 4; ++l) p.x[l] = points[l]->x, p.y[l] = points[l]->y, p.z[l] = points[l]->z;
    return p;
}

// The dihedral angle at the edge p-q, between the faces towards r and towards s, lane by
// lane: the projections u and v of r and s off the edge line give y = |u x v| and
// x = u . v. An edge of no length gives the angle 0 (both parts 0). The first count
// lanes go to parts.
[[gnu::always_inline]] inline void dihedral_lanes(const LanePoints& p, const LanePoints& q, const LanePoints& r,
                                                  const LanePoints& s, DihedralParts* parts, int count) {
    const Lanes ex = q.x - p.x, ey = q.y - p.y, ez = q.z - p.z;
    const Lanes ee = ex * ex + ey * ey + ez * ez;
    Lanes ux = r.x - p.x, uy = r.y - p.y, uz = r.z - p.z;
    Lanes vx = s.x - p.x, vy = s.y - p.y, vz = s.z - p.z;
    const Lanes tu = (ux * ex + uy * ey + uz * ez) / ee;
    const Lanes tv = (vx * ex + vy * ey + vz * ez) / ee;
    ux = ux - ex * tu, uy = uy - ey * tu, uz = uz - ez * tu;
    vx = vx - ex * tv, vy = vy - ey * tv, vz = vz - ez * tv;
    Lanes cx, cy, cz;
    lane_math::cross(ux, uy, uz, vx, vy, vz, cx, cy, cz);
    const Lanes cc = cx * cx + cy * cy + cz * cz;
    const Lanes uv = ux * vx + uy * vy + uz * vz;
    Lanes root;
    lane_math::sqrt(cc, root);
    const LaneMask edge = ee > 0;
    for (int l = 0; l < count; ++l)
        parts[l] = edge[l] ? DihedralParts{root[l], uv[l]} : DihedralParts{};
}

// The smallest dihedral angle of cell c, or -1 when the cell is flat or inverted.
// Made twice, the second for processors with fused multiply-add, whose instruction
// the cross products then use instead of a library call; this file is compiled
// without contraction, so both round alike and give the same meshes.
FMA_CLONES double worst_angle_of_cell(const CoreMesh& m, int c) {
    const DPoint3& a = m.pos[m.nodix(c, 1)];
    const DPoint3& b = m.pos[m.nodix(c, 2)];
    const DPoint3& d = m.pos[m.nodix(c, 3)];
    const DPoint3& e = m.pos[m.nodix(c, 4)];
    if (!(CoreMesh::tet_volume(a, b, d, e) > 0)) return -1;
    // The edges (a, b), (a, d), (a, e), (b, d), (b, e), (d, e), each between the faces
    // towards the two other vertices; the second lane set repeats its last two.
    DihedralParts parts[6];
    dihedral_lanes(lane_points({&a, &a, &a, &b}), lane_points({&b, &d, &e, &d}), lane_points({&d, &b, &b, &a}),
                   lane_points({&e, &e, &d, &e}), parts, 4);
    dihedral_lanes(lane_points({&b, &d, &b, &d}), lane_points({&e, &e, &e, &e}), lane_points({&a, &a, &a, &a}),
                   lane_points({&d, &b, &d, &b}), parts + 4, 2);
    return least_angle(parts);
}

// The cosine of the least dihedral angle of cell c from its four face normals, a
// fraction of the cost of worst_angle_of_cell and within 1e-11 of the cosine of its
// angle; infinity (no bound passes) for a cell with a needle face or a volume near 0 or
// any value not finite, where that is not sure.
double least_angle_cosine(const CoreMesh& m, int c) {
    using pm::dot, pm::norm2, pm::sub;
    // Plain products: the margin covers their rounding, and a library call for each
    // fused multiply-add would cost more than the estimate saves.
    auto cross = [](const DPoint3& a, const DPoint3& b) {
        return DPoint3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    constexpr double kNotSure = std::numeric_limits<double>::infinity();
    constexpr double kNeedle = 1e-4;    // the smallest face normal, as a share of the longest leg squared
    constexpr double kFlat = 1e-6;      // the smallest volume, as a share of the legs' product
    const DPoint3& p0 = m.pos[m.nodix(c, 1)];
    const DPoint3 e1 = sub(m.pos[m.nodix(c, 2)], p0), e2 = sub(m.pos[m.nodix(c, 3)], p0),
                  e3 = sub(m.pos[m.nodix(c, 4)], p0);
    const DPoint3 f = sub(e2, e1), g = sub(e3, e1);
    // The face normals, all towards the cell when it is upright.
    const DPoint3 n[4] = {cross(g, f), cross(e2, e3), cross(e3, e1), cross(e1, e2)};
    const double longest = std::max({norm2(e1), norm2(e2), norm2(e3), norm2(f), norm2(g), norm2(sub(e3, e2))});
    double inverse[4];
    for (int i = 0; i < 4; ++i) {
        const double length = std::sqrt(norm2(n[i]));
        if (!(length >= kNeedle * longest)) return kNotSure;
        inverse[i] = 1 / length;
    }
    if (!(dot(e3, n[3]) > kFlat * std::sqrt(norm2(e1) * norm2(e2) * norm2(e3)))) return kNotSure;
    double most = -1;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) most = std::max(most, -dot(n[i], n[j]) * inverse[i] * inverse[j]);
    return most;
}

// The cosine that a cell's least_angle_cosine must not pass for its worst angle to be
// surely above the given angle: the margin lies far above the estimate's error. -2 (no
// cell passes) outside the range where the cosine falls with the angle and the least
// dihedral angle of a cell can lie.
double cosine_bound(double angle) {
    constexpr double kMargin = 1e-9;
    return angle >= 0 && angle <= std::numbers::pi / 2 ? std::cos(angle) - kMargin : -2;
}

// The smallest dihedral angle of each live cell, kept while one relaxation moves one node
// at a time: a node's cells are measured again after its move only, and a move taken
// back leaves them as they were.
class CellAngles {
public:
    explicit CellAngles(const CoreMesh& m)
        : m_(m), angle_(static_cast<size_t>(m.ncells) + 1, kUnknown),
          cosine_(static_cast<size_t>(m.ncells) + 1, std::nan("")) {}

    // The smallest angle of the live cells around node n (4 without one). The cells
    // whose angle is known come first; a cell whose angle is not known is measured
    // only when its estimate may lie below the least so far.
    double worst_at(int n) {
        double worst = 4;
        worst_cell_ = 0;
        bool unknown = false;
        for (int c : m_.nodecells[n]) {
            if (!(m_.cellflags[c] & CellFlag::LIVE)) continue;
            const double angle = angle_[static_cast<size_t>(c)];
            if (angle == kUnknown) unknown = true;
            else if (angle < worst) worst = angle, worst_cell_ = c;
        }
        if (!unknown) return worst;
        double bound = cosine_bound(worst);
        for (int c : m_.nodecells[n]) {
            if (!(m_.cellflags[c] & CellFlag::LIVE)) continue;
            double& angle = angle_[static_cast<size_t>(c)];
            if (angle != kUnknown) continue;
            double& cosine = cosine_[static_cast<size_t>(c)];
            if (std::isnan(cosine)) cosine = least_angle_cosine(m_, c);
            if (worst_cell_ != 0 && cosine <= bound) continue;
            angle = worst_angle_of_cell(m_, c);
            if (angle < worst) worst = angle, worst_cell_ = c, bound = cosine_bound(worst);
        }
        return worst;
    }
    // After node n moved: whether a live cell of n now has an angle below worst, the
    // value worst_at(n) gave. When none has, the cells' estimates and angles are kept
    // (the angle not known of a cell surely above worst); otherwise they stay those
    // before the move. The cell that had the worst angle is measured first: a move is
    // mostly taken back for making that cell sharper.
    bool sharpened_at(int n, double worst) {
        fresh_.clear();
        const int first = worst_cell_;
        const double bound = cosine_bound(worst);
        auto sharpened = [&](int c) {
            Fresh cell{c, kUnknown, least_angle_cosine(m_, c)};
            if (!(cell.cosine <= bound)) {
                cell.angle = worst_angle_of_cell(m_, c);
                if (cell.angle < worst) return true;
            }
            fresh_.push_back(cell);
            return false;
        };
        if (first != 0 && sharpened(first)) return true;
        for (int c : m_.nodecells[n]) {
            if (c == first || !(m_.cellflags[c] & CellFlag::LIVE)) continue;
            if (sharpened(c)) return true;
        }
        for (const Fresh& f : fresh_) {
            angle_[static_cast<size_t>(f.c)] = f.angle;
            cosine_[static_cast<size_t>(f.c)] = f.cosine;
        }
        return false;
    }

private:
    static constexpr double kUnknown = -2;
    struct Fresh {
        int c;
        double angle, cosine;
    };
    const CoreMesh& m_;
    // Per cell, apart so that the first look at a node's cells reads the angles alone:
    std::vector<double> angle_;    // worst_angle_of_cell, when known
    std::vector<double> cosine_;   // least_angle_cosine, NaN until estimated
    std::vector<Fresh> fresh_;
    int worst_cell_ = 0;   // the cell of the last worst_at
};

}  // namespace

// The nodes whose last relaxation left them where they were (its move taken back, or
// none) and whose neighbourhood is unchanged since. A node's relaxation and the angle
// guard of its move read only its cells and the positions and scales of their nodes, so
// relaxing such a node again would repeat the same steps to the same place: it is
// passed over. Any change in a node's neighbourhood unsettles it: a move of a node of its
// cells, a changed scale (both seen by comparing with the values when last relaxed),
// and a leg removal that rebuilt cells around it.
class SettledNodes {
public:
    // Whether node n may be passed over.
    bool settled(int n) const { return static_cast<size_t>(n) < settled_.size() && settled_[static_cast<size_t>(n)]; }

    // Unsettles the neighbourhood of every node whose position or scale is not what it
    // was when this record last saw it; at the start of each relaxation.
    void catch_up(const CoreMesh& m) {
        const auto count = static_cast<size_t>(m.nnodes) + 1;
        if (seen_.size() < count) {
            settled_.resize(count, 0);
            seen_.resize(count, Seen{{std::nan(""), 0, 0}, std::nan("")});
        }
        for (int n = 1; n <= m.nnodes; ++n)
            if (!same(seen_[static_cast<size_t>(n)], Seen{m.pos[n], scale_of(m, n)})) {
                unsettle_around(m, n);
                seen_[static_cast<size_t>(n)] = Seen{m.pos[n], scale_of(m, n)};
            }
    }
    // After node n was relaxed from the place old.
    void relaxed(const CoreMesh& m, int n, const DPoint3& old) {
        if (same_place(m.pos[n], old)) {
            settled_[static_cast<size_t>(n)] = 1;
            return;
        }
        unsettle_around(m, n);
        seen_[static_cast<size_t>(n)].at = m.pos[n];
    }
    // After the leg removals listed from place first on: their ends and the nodes of the
    // ends' cells, which hold every node whose cells were rebuilt (the old cells' nodes
    // all keep a leg to both ends unless that leg went too, which lists it).
    void legs_removed(const CoreMesh& m, const LVector& ends1, const LVector& ends2, int first) {
        for (int i = first; i <= ends1.length(); ++i) {
            unsettle_around(m, ends1[i]);
            unsettle_around(m, ends2[i]);
        }
    }

private:
    struct Seen {
        DPoint3 at;
        double scale;
    };
    static bool same(const Seen& a, const Seen& b) { return same_place(a.at, b.at) && same_bits(a.scale, b.scale); }
    void unsettle_around(const CoreMesh& m, int n) {
        if (static_cast<size_t>(n) >= settled_.size()) return;
        settled_[static_cast<size_t>(n)] = 0;
        for (int c : m.nodecells[n]) {
            const int32_t* row = m.nodix.row(c);
            for (int k = 0; k < 4; ++k)
                if (row[k] > 0 && static_cast<size_t>(row[k]) < settled_.size()) settled_[static_cast<size_t>(row[k])] = 0;
        }
    }
    std::vector<char> settled_;
    std::vector<Seen> seen_;
};

namespace {

// One relaxation of the block: sweeps of every interior node until the RMS scaled move of
// a sweep is at most the tolerance, passing over the settled nodes (each adds a move of 0).
void relax_block(CompMesh& mesh, int block, double tolerance, double factor, SettledNodes& settled) {
    PDEData* r = mesh.run();
    RelaxWorkspace relax(3, 4.0);
    relax.mesh = &mesh;
    CellAngles angles(mesh);
    settled.catch_up(mesh);
    for (int pass = 1; pass <= kRelaxPasses; ++pass) {
        double sum = 0;
        int moved = 0;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            if (!in_block(mesh, n, block) || mesh.nodecells[n].length() == 0) continue;
            ++moved;
            if (settled.settled(n)) continue;
            const DPoint3 old = mesh.pos[n];
            const double worst = angles.worst_at(n);
            relax.relax_pass3(n, mesh.nodescale, factor);
            // A move that sharpens the worst angle of the node's cells is taken back,
            // so that relaxing never makes a block's worst cell worse.
            if (angles.sharpened_at(n, worst)) mesh.pos[n] = old;
            settled.relaxed(mesh, n, old);
            const double h = factor * scale_of(mesh, n);
            const double move = pm::distance(mesh.pos[n], old) / (h > 0 ? h : 1);
            sum += move * move;
        }
        const double rms = sum > 0 ? std::sqrt(sum / moved) : 0;
        if (r) r->checkpoint();
        if (rms <= tolerance) break;
    }
}

// The milliseconds since construction, written as a line to the mesh's thread file
// while the TIMING switch is on.
class CleanupClock {
public:
    CleanupClock() : on_(report_flags::timing()), start_(on_ ? GlobalData::elapsed_ms(0) : 0) {}
    void line(FILE* file, const char* format) const {
        if (on_ && file) std::fprintf(file, format, static_cast<int>(GlobalData::elapsed_ms(start_)));
    }

private:
    bool on_;
    uint32_t start_;
};

// What scan_flat_cells knows of one cell's legs. Whether a leg lies on a domain face is
// asked only of a flat cell's legs (mark_face_legs).
struct CellLegs {
    int ends[7][2] = {};
    double length[7] = {};
    bool on_face[7] = {};
    int shortest = 1;
};

CellLegs legs_of(const CoreMesh& m, int c) {
    CellLegs legs;
    for (int j = 1; j <= 6; ++j) {
        int p = m.nodix(c, ln::kTetLeg[j][0]), q = m.nodix(c, ln::kTetLeg[j][1]);
        legs.ends[j][0] = p;
        legs.ends[j][1] = q;
        legs.length[j] = pm::distance(m.pos[p], m.pos[q]);
        if (legs.length[j] < legs.length[legs.shortest]) legs.shortest = j;
    }
    return legs;
}

void mark_face_legs(const CoreMesh& m, CellLegs& legs) {
    for (int j = 1; j <= 6; ++j) legs.on_face[j] = m.shared_face(legs.ends[j][0], legs.ends[j][1]) != 0;
}

// Inverted, or two opposite legs closer than a share of the shortest leg.
bool flat_cell(const CoreMesh& m, int c, const CellLegs& legs) {
    const double volume =
        m.tet_volume_of_nodes(m.nodix(c, 1), m.nodix(c, 2), m.nodix(c, 3), m.nodix(c, 4));
    if (volume < 0) return true;
    double closest = 1e300;
    for (int k = 1; k <= 3; ++k) {
        const int* e = legs.ends[k];
        const int* f = legs.ends[k + 3];
        closest = std::min(closest, segment_segment_distance(m.pos[e[0]], m.pos[e[1]], m.pos[f[0]], m.pos[f[1]]));
    }
    return closest < kFlatShare * legs.length[legs.shortest];
}

// The longest leg not on a domain face, 0 when every leg lies on one.
int longest_free_leg(const CellLegs& legs) {
    int best = 0;
    double longest = 0;
    for (int j = 1; j <= 6; ++j)
        if (!legs.on_face[j] && legs.length[j] > longest) best = j, longest = legs.length[j];
    return best;
}

}  // namespace

namespace {

// Whether some leg of node n is longer than the limit (L as scan_legs_3d measures it).
// The legs are read from the node's cells, each up to three times: the test only says
// whether the leg taken at n can exceed the limit, which it cannot when none does.
bool has_long_leg(const CoreMesh& m, int n, double limit) {
    const double sn = scale_of(m, n);
    for (int c : m.nodecells[n]) {
        const int32_t* row = m.nodix.row(c);
        for (int k = 0; k < 4; ++k) {
            const int q = row[k];
            if (q != n && q > 0 && pm::norm2(pm::sub(m.pos[n], m.pos[q])) / (sn * scale_of(m, q)) > limit) return true;
        }
    }
    return false;
}

}  // namespace

// The nodes joined to a node by a cell leg, in the order node_nabors lists them (the
// order of the node's cells and of their vertices), found through a stamp per node
// instead of a search of the list.
class NodeNabors {
public:
    explicit NodeNabors(const CoreMesh& m) : m_(m), stamp_(static_cast<size_t>(m.nnodes) + 1, 0) {}

    const std::vector<int>& of(int n) {
        if (stamp_.size() <= static_cast<size_t>(m_.nnodes)) stamp_.resize(static_cast<size_t>(m_.nnodes) + 1, 0);
        list_.clear();
        ++current_;
        for (int c : m_.nodecells[n]) {
            const int32_t* row = m_.nodix.row(c);
            for (int k = 0; k < 4; ++k) {
                const int q = row[k];
                if (q == n) continue;
                unsigned& seen = stamp_[static_cast<size_t>(q)];
                if (seen == current_) continue;
                seen = current_;
                list_.push_back(q);
            }
        }
        return list_;
    }

private:
    const CoreMesh& m_;
    std::vector<unsigned> stamp_;
    unsigned current_ = 0;
    std::vector<int> list_;
};

int CompMesh::scan_legs_3d(int block, double ratio) {
    TRACE_OWNED("CompMesh::scan_legs_3d", thread);
    CleanupClock clock;
    NodeNabors nabors(*this);
    const double limit = ratio * ratio;
    int removed = 0;
    for (int n = 1; n <= nnodes; ++n) {
        if (n % kInterruptEvery == 0) test_interrupt();
        if (!in_block(*this, n, block) || !has_long_leg(*this, n, limit)) continue;
        int far = 0;
        double largest = 0;
        for (int m : nabors.of(n)) {
            const double L = pm::norm2(pm::sub(pos[n], pos[m])) / (scale_of(*this, n) * scale_of(*this, m));
            // Only a leg that would be taken needs the face test.
            if (far != 0 && !(L > largest)) continue;
            if (shared_face(n, m) != 0) continue;
            far = m, largest = L;
        }
        if (far > 0 && largest > limit) removed += remove_leg(n, far, ratio) ? 1 : 0;
    }
    clock.line(error_file(), "Timing: SCAN_LEGS3 TIME = %d MS\n");
    return removed;
}

int CompMesh::scan_flat_cells(int block) {
    TRACE_OWNED("CompMesh::scan_flat_cells", thread);
    CleanupClock clock;
    int removals = 0;
    int examined = 0;
    for (int c = 1; c <= ncells; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE) || (block != 0 && cellreg[c] != block)) continue;
        if (examined++ % kInterruptEvery == 0) test_interrupt();
        CellLegs legs = legs_of(*this, c);
        if (!flat_cell(*this, c, legs)) continue;
        mark_face_legs(*this, legs);
        for (int attempt = 1; attempt <= kFlatAttempts; ++attempt) {
            const int j = longest_free_leg(legs);
            if (j == 0) break;
            legs.length[j] *= kTriedLeg;
            if (remove_leg(legs.ends[j][0], legs.ends[j][1], kFlatLegFactor)) {
                ++removals;
                break;
            }
        }
    }
    clock.line(error_file(), "Timing: Scan_Flat_Cells ms=%d\n");
    return removals;
}

void CompMesh::relax3(int block, double tolerance, double factor) {
    SettledNodes settled;
    relax3_settled(block, tolerance, factor, settled);
}

// relax3 passing over the nodes that the earlier relaxations of the block left settled.
void CompMesh::relax3_settled(int block, double tolerance, double factor, SettledNodes& settled) {
    TRACE_OWNED("CompMesh::relax3", thread);
    CleanupClock clock;
    PDEData* r = run();
    // The workspace's trace output follows the mesh's debug level, kept per run.
    if (r && r->debug.relax < compmesh_debug) r->debug.relax = compmesh_debug;
    relax_block(*this, block, tolerance, factor, settled);
    clock.line(error_file(), "RELAX3 = %d MS\n");
}

void CompMesh::do_relax3(int method, int block, double tolerance, double factor) {
    if (method == kRelaxMethod) relax3(block, tolerance, factor);
}

int CompMesh::relax_hooks3(int region, const NVector& features, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompMesh::relax_hooks3", thread);
    CleanupClock clock;
    PDEData* r = run();
    const int method = r ? r->relax3 : kRelaxMethod;
    // The block's relaxations share what each leaves settled: a later one relaxes again
    // only round what moved, changed scale or was rebuilt by a leg removal since.
    SettledNodes settled;
    std::vector<DPoint3> scaled_at;   // where each node took its scale from the border
    auto relax = [&] {
        if (method == kRelaxMethod) relax3_settled(region, kRelaxTolerance, kRelaxFactor, settled);
    };
    relax();
    const bool bordered = region >= 1 && region <= borders.length();
    if (bordered && boxes.count() < region) boxes.resize(region, region);
    int fixed = 0;
    int passes = 0;
    while (passes < kCleanupPasses) {
        const int pass = passes++;
        if (bordered) rescale_block(region, features, evaluator, scaled_at);
        // Each pass may remove again what an earlier one removed: on a block whose cells
        // are linked to their neighbours the fixes fall pass by pass without taking turns.
        removed_leg1.resize(0);
        removed_leg2.resize(0);
        const int flats = scan_flat_cells(region);
        settled.legs_removed(*this, removed_leg1, removed_leg2, 1);
        if (flats > 0) relax();
        const int before_legs = removed_leg1.length();
        const int legs = scan_legs_3d(region, kFirstLegRatio - kLegRatioStep * pass);
        settled.legs_removed(*this, removed_leg1, removed_leg2, before_legs + 1);
        if (legs > 0) relax();
        if (r && r->stop_code > 0) return passes;
        if (r) r->checkpoint();
        fixed += flats + legs;
        if (flats + legs == 0) break;
    }
    if (fixed > 0) mesh_compress(kCompressAll, false);
    clock.line(error_file(), "RELAX_HOOKS3 TIME = %d MS\n");
    return passes;
}

// The scale of every interior node of the block from the block's border boxes. The
// scale depends on the node's place alone (the border nodes stay), so a node where
// scaled_at says it was last scaled keeps its scale; scaled_at is kept up to date.
void CompMesh::rescale_block(int region, const NVector& features, PlanEvaluator& evaluator,
                             std::vector<DPoint3>& scaled_at) {
    const auto count = static_cast<size_t>(nnodes) + 1;
    if (scaled_at.size() < count) scaled_at.resize(count, DPoint3{std::nan(""), 0, 0});
    for (int n = 1; n <= nnodes && n <= nodescale.length(); ++n) {
        if (!in_block(*this, n, region)) continue;
        DPoint3& at = scaled_at[static_cast<size_t>(n)];
        if (same_place(at, pos[n])) continue;
        nodescale[n] = boxed_bspace_feature(pos[n], borders[region], boxes[region], features, evaluator);
        at = pos[n];
    }
}
