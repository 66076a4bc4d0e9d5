// Keyed look-ups for the 3D build of a layered domain. The build asks, for every joint
// and edge of every surface and layer, which joint lies near a point, which vertical
// edge already joins two joints, which surface edges carry a plan edge and which region
// holds a probe; scanning whole lists for each question makes the build grow with the
// square of the plan. Each look-up here is built once per build (or kept up with the
// list it serves) and keyed exactly as the scan compares, so that it finds the same
// first entry the scan finds.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"

class Domain;
class JointList;
class RegionSearch;
struct Edge;
struct Joint;

// Numbered points filed by cells twice the tolerance wide on each axis: every point
// within the tolerance of a question lies in the question's cell or a neighbour. A
// point the cells cannot file (not finite, or too far out for a cell index) is asked
// every time.
class PointCells {
public:
    // Cells of twice the tolerances; an axis of tolerance 0 gets cells of width 1, and
    // dims 2 files by x and y only.
    void reset(const DPoint3& tolerance, int dims);
    void add(const DPoint3& point, int number);
    // The smallest filed number in the point's neighbourhood that the test accepts, 0
    // when none; -1 when the point cannot be filed (the caller scans).
    template <class Accepts>
    int first_near(const DPoint3& point, const Accepts& accepts) const;
    const DPoint3& tolerance() const { return tolerance_; }

private:
    using Key = uint64_t;
    bool cell_of(const DPoint3& point, int64_t (&cell)[3]) const;
    static Key key_of(const int64_t (&cell)[3]);

    DPoint3 tolerance_{};
    double size_[3] = {1, 1, 1};
    int dims_ = 3;
    std::unordered_map<Key, std::vector<int>> cells_;
    std::vector<int> unfiled_;
};

class LayeredLookups {
public:
    LayeredLookups();
    ~LayeredLookups();

    // JointList::find_joint on the 3D domain's joints: the first joint within lock on
    // each axis. Joints made since the last question are filed first; a change of the
    // lock files them all again.
    int find_joint(const JointList& joints, const DPoint3& point, const DPoint3& lock);
    // DomainSpec::match_joint: the first joint of the list closer than fuzz in the plan
    // (by orig when axial). The list's cells are made at its first question.
    int match_joint(const JointList& list, const Joint& joint, double fuzz, bool axial);
    // The list's joints moved: its cells are made again at the next question.
    void forget(const JointList& list);
    // The scan of Edge::make_vline_edge: the first edge of the 3D domain of the shape
    // between the two joints, signed by its direction; 0 when there is none.
    int vertical_edge(const Domain& D, int j1, int j2, int shape);
    // The live edges of the surface whose bases hold every base of the layer edge, in
    // edge order.
    void fragment_candidates(const Domain& surface, const Edge& layer_edge, LVector& candidates);
    // The first live edge of the surface below whose joints map, through that
    // surface's joint map, to the 3D joints a and b in that order; 0 when none.
    int mapped_edge(const Domain& below, const NVector& joint_map, int a, int b);
    // The live edges of the surface, in order, between joints of the plan joints a and
    // b, either way round; null when none.
    const std::vector<int>* plan_joint_edges(const Domain& surface, int a, int b);
    // The first edge of the surface running from joint a to joint b; 0 when none.
    int directed_edge(const Domain& surface, int a, int b);
    // Domain::find_region of the surface or layer domain.
    int find_region(const Domain& domain, const DPoint2& point);

private:
    struct Matcher;
    struct BaseIndex;
    struct PairIndex;
    PairIndex& pairs_of(const Domain& surface);
    PointCells space_;
    int joints_filed_ = 0;
    bool space_ready_ = false;
    std::unordered_map<const JointList*, std::unique_ptr<Matcher>> matchers_;
    std::unordered_map<uint64_t, int> verticals_;   // (lower joint, upper joint, shape) -> first edge
    int edges_filed_ = 0;
    std::unordered_map<const Domain*, std::unique_ptr<BaseIndex>> bases_;
    std::unordered_map<const Domain*, std::unique_ptr<RegionSearch>> searches_;
    std::unordered_map<const Domain*, std::unique_ptr<PairIndex>> pairs_;
};
