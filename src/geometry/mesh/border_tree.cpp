#include "geometry/mesh/border_tree.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "baselib/numerics/point_math.h"

namespace {

constexpr int32_t kLeafPairs = 8;

double axis_of(const DPoint3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// How far the coordinate lies outside [lo, hi]: each difference is one rounding of a
// difference no larger than that of any coordinate inside, so the bound never exceeds
// a pair's own distance.
double outside(double v, double lo, double hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0;
}

}  // namespace

void BorderTree::build(std::vector<Pair> pairs, double growth) {
    pairs_ = std::move(pairs);
    growth_ = growth;
    nodes_.clear();
    nodes_.reserve(2 * pairs_.size() / kLeafPairs + 2);
    if (!pairs_.empty()) make_node(0, static_cast<int32_t>(pairs_.size()));
}

int32_t BorderTree::make_node(int32_t begin, int32_t end) {
    Node node;
    node.begin = begin;
    node.end = end;
    node.lo = node.hi = pairs_[begin].at;
    node.spacing = std::numeric_limits<double>::infinity();
    node.lowest = pairs_[begin].index;
    for (int32_t i = begin; i < end; ++i) {
        const Pair& p = pairs_[i];
        node.lo = DPoint3{std::min(node.lo.x, p.at.x), std::min(node.lo.y, p.at.y), std::min(node.lo.z, p.at.z)};
        node.hi = DPoint3{std::max(node.hi.x, p.at.x), std::max(node.hi.y, p.at.y), std::max(node.hi.z, p.at.z)};
        if (p.spacing < node.spacing) node.spacing = p.spacing;   // a NaN spacing never counts
        node.lowest = std::min(node.lowest, p.index);
    }
    const int32_t self = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(node);
    if (end - begin <= kLeafPairs) return self;
    // Halve along the widest side of the box.
    const DPoint3 span = point_math::sub(node.hi, node.lo);
    const int axis = span.x >= span.y && span.x >= span.z ? 0 : span.y >= span.z ? 1 : 2;
    const int32_t middle = begin + (end - begin) / 2;
    std::nth_element(pairs_.begin() + begin, pairs_.begin() + middle, pairs_.begin() + end,
                     [axis](const Pair& a, const Pair& b) { return axis_of(a.at, axis) < axis_of(b.at, axis); });
    const int32_t left = make_node(begin, middle);
    const int32_t right = make_node(middle, end);
    nodes_[self].left = left;
    nodes_[self].right = right;
    return self;
}

double BorderTree::bound(const Node& node, const DPoint3& point) const {
    return growth_ * std::sqrt(box_distance2(node, point)) + node.spacing;
}

double BorderTree::box_distance2(const Node& node, const DPoint3& point) {
    const double dx = outside(point.x, node.lo.x, node.hi.x);
    const double dy = outside(point.y, node.lo.y, node.hi.y);
    const double dz = outside(point.z, node.lo.z, node.hi.z);
    return dx * dx + dy * dy + dz * dz;
}

BorderTree::Limit::Limit(double limit, double growth) : value(limit) {
    usable = growth > 0 && std::isfinite(growth) && std::isfinite(limit);
    inverse = usable ? 1 / growth : 0;
}

bool BorderTree::Limit::beaten(double distance2, double spacing) const {
    if (!usable) return false;
    // growth * d + spacing >= limit once d >= (limit - spacing) / growth: a squared
    // distance a millionth and a little beyond that square, and a spacing above the
    // limit, leave no doubt after rounding either. A NaN decides nothing here.
    const double d = (value - spacing) * inverse;
    if (d < 0) return true;
    if (!(d >= 0)) return false;
    const double wide = d * (1 + 1e-6) + 1e-12 * (std::abs(value) + std::abs(spacing)) * inverse;
    return distance2 > wide * wide;
}

// The same expression as the full scan of the list, so that equal values tie.
double BorderTree::value(const Pair& pair, const DPoint3& point) const {
    return growth_ * point_math::distance(pair.at, point) + pair.spacing;
}

BorderTree::Least BorderTree::least(const DPoint3& point, int32_t below) const {
    Least best;
    if (!nodes_.empty()) least_in(0, point, below, best);
    return best;
}

void BorderTree::least_in(int32_t at, const DPoint3& point, int32_t below, Least& best) const {
    const Node& node = nodes_[at];
    // A subtree whose bound equals the best so far may still hold a lower position.
    if (node.lowest >= below || bound(node, point) > best.value) return;
    if (node.left < 0) {
        for (int32_t i = node.begin; i < node.end; ++i) {
            const Pair& p = pairs_[i];
            if (p.index >= below) continue;
            const double v = value(p, point);
            if (v < best.value || (v == best.value && p.index < best.index)) best = {v, p.index};
        }
        return;
    }
    // The nearer half first, so the farther one is mostly cut off.
    int32_t first = node.left, second = node.right;
    if (bound(nodes_[second], point) < bound(nodes_[first], point)) std::swap(first, second);
    least_in(first, point, below, best);
    least_in(second, point, below, best);
}

void BorderTree::collect(const DPoint3& point, double limit, double half, std::vector<int32_t>& out) const {
    if (!nodes_.empty()) collect_in(0, point, Limit(limit, growth_), half, out);
}

void BorderTree::collect_in(int32_t at, const DPoint3& point, const Limit& limit, double half,
                            std::vector<int32_t>& out) const {
    const Node& node = nodes_[at];
    const bool meets_cube = node.lo.x - point.x <= half && point.x - node.hi.x <= half &&
                            node.lo.y - point.y <= half && point.y - node.hi.y <= half &&
                            node.lo.z - point.z <= half && point.z - node.hi.z <= half;
    if (!meets_cube) {
        const double d2 = box_distance2(node, point);
        if (limit.beaten(d2, node.spacing) || !(growth_ * std::sqrt(d2) + node.spacing < limit.value)) return;
    }
    if (node.left < 0) {
        for (int32_t i = node.begin; i < node.end; ++i) {
            const Pair& p = pairs_[i];
            const bool inside = std::abs(p.at.x - point.x) <= half && std::abs(p.at.y - point.y) <= half &&
                                std::abs(p.at.z - point.z) <= half;
            if (inside) {
                out.push_back(p.index);
                continue;
            }
            // Most pairs of a leaf are beaten plainly; the others are valued as the
            // full scan values them.
            if (!limit.beaten(point_math::norm2(point_math::sub(p.at, point)), p.spacing) &&
                value(p, point) < limit.value)
                out.push_back(p.index);
        }
        return;
    }
    collect_in(node.left, point, limit, half, out);
    collect_in(node.right, point, limit, half, out);
}
