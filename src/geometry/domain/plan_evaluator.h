// PlanEvaluator: what the layered 3D build asks of the run's expression evaluator, the
// value of a tree at a point of the plan (the third coordinate 0), and at a point in
// space (the periodic mappings of a 3D domain). The run's Evaluator
// answers it; the geometry tests answer it with a small evaluator of their own.
#pragma once

#include "baselib/numerics/points.h"

struct Tree;

class PlanEvaluator {
public:
    virtual ~PlanEvaluator() = default;
    // The tree's value at (x, y); evaluation errors raise their own messages.
    virtual double eval_root_p2(const Tree* tree, const DPoint2& point) = 0;
    // The tree's value at a point in space; an evaluator of the plane alone answers at
    // (x, y).
    virtual double eval_root_p3(const Tree* tree, const DPoint3& point) {
        return eval_root_p2(tree, DPoint2{point.x, point.y});
    }
};
