// ObjPointIndex: the nodes of a mesh hashed by position, so that finding the node that
// coincides with a point (within the tolerance on every axis, strictly) costs a few
// look-ups instead of a pass over all nodes. Of several coinciding nodes the lowest
// numbered is found, as a pass in node order finds it.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "baselib/numerics/points.h"

class ObjPointIndex {
public:
    explicit ObjPointIndex(double tolerance) : tol_(tolerance), cell_(tolerance > 0 ? 2 * tolerance : 1) {}

    void insert(int node, const DPoint3& p) { buckets_[key(cell_of(p.x), cell_of(p.y), cell_of(p.z))].push_back({node, p}); }

    // The lowest numbered node within the tolerance of p, 0 when none.
    int find(const DPoint3& p) const {
        int best = 0;
        const int64_t cx = cell_of(p.x), cy = cell_of(p.y), cz = cell_of(p.z);
        for (int64_t i = cx - 1; i <= cx + 1; ++i)
            for (int64_t j = cy - 1; j <= cy + 1; ++j)
                for (int64_t k = cz - 1; k <= cz + 1; ++k) {
                    auto found = buckets_.find(key(i, j, k));
                    if (found == buckets_.end()) continue;
                    for (const Entry& e : found->second)
                        if (std::fabs(e.p.x - p.x) < tol_ && std::fabs(e.p.y - p.y) < tol_ &&
                            std::fabs(e.p.z - p.z) < tol_ && (best == 0 || e.node < best))
                            best = e.node;
                }
        return best;
    }

private:
    struct Entry {
        int node;
        DPoint3 p;
    };
    int64_t cell_of(double v) const { return static_cast<int64_t>(std::floor(v / cell_)); }
    static uint64_t key(int64_t i, int64_t j, int64_t k) {
        return (static_cast<uint64_t>(i) * 73856093u) ^ (static_cast<uint64_t>(j) * 19349663u) ^
               (static_cast<uint64_t>(k) * 83492791u);
    }

    double tol_;
    double cell_;
    // cells whose keys collide share a bucket; the distance test sorts them out
    std::unordered_map<uint64_t, std::vector<Entry>> buckets_;
};
