// PlanEvaluator: what the layered 3D build asks of the run's expression evaluator, the
// value of a tree at a point of the plan (the third coordinate 0). The run's Evaluator
// answers it; the geometry tests answer it with a small evaluator of their own.
#pragma once

#include "baselib/numerics/points.h"

struct Tree;

class PlanEvaluator {
public:
    virtual ~PlanEvaluator() = default;
    // The tree's value at (x, y); evaluation errors raise their own messages.
    virtual double eval_root_p2(const Tree* tree, const DPoint2& point) = 0;
};
