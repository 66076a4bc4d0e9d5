// Scope guards of the evaluator's source files: the error root of a top-level
// evaluation, the active mark of a SUM slot, the work vectors and matrices lent in stack
// order, and the state an integration loop changes while it walks its points. Each puts
// back what it changed on every exit, an error included, so that an evaluation that
// fails leaves the evaluator as the caller had it.
#pragma once

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "solve/formulation/evaluator.h"

namespace evaluator_work {

// The scalar rules that basis arrays apply element by element (evaluator_scalar.cpp).
// UPULSE's value form of the shifted arguments L = t - t1, R = t - t2.
double pulse_value(double l, double r);
// FUZZ of x (index 0: the clamp to [-0.5, 0.5]) and its slope times d.
double fuzz_step(double x, int index);
double fuzz_slope(double x, double d, int index);
// The rounded FLOOR and CEIL of value g (f) against level a over the band s, and the
// step factors of their derivative forms at the difference d.
double floor_value(double g, double a, double s);
double ceiling_value(double f, double a, double s);
double floor_factor(double d, double s);
double ceiling_factor(double d, double s);

// Makes a tree the error root for a scope; the root before it comes back at the end.
class RootScope {
public:
    RootScope(const Tree*& root, const Tree* node) : root_(root), was_(root) { root_ = node; }
    ~RootScope() { root_ = was_; }
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;

private:
    const Tree*& root_;
    const Tree* was_;
};

// Puts back a SUM slot's active mark when its SUM ends.
class SumScope {
public:
    SumScope(BVector& active, int slot) : active_(active), slot_(slot), was_(active[slot]) { active_[slot_] = 1; }
    ~SumScope() { active_[slot_] = was_; }
    SumScope(const SumScope&) = delete;
    SumScope& operator=(const SumScope&) = delete;

private:
    BVector& active_;
    int slot_;
    uint8_t was_;
};

// The next work vector of the evaluator's stack, given back when the scope ends. Its
// length and contents are whatever the last user left.
class WorkVector {
public:
    explicit WorkVector(Evaluator& e) : e_(e), slot_(e.work_vectors_used + 1) {
        if (slot_ > e.work_vectors.capacity()) e.work_vectors.grow(1);
        e.work_vectors_used = slot_;
    }
    ~WorkVector() { e_.work_vectors_used = slot_ - 1; }
    WorkVector(const WorkVector&) = delete;
    WorkVector& operator=(const WorkVector&) = delete;
    DVector& get() const { return *e_.work_vectors[slot_]; }

private:
    Evaluator& e_;
    int slot_;
};

class WorkMatrix {
public:
    explicit WorkMatrix(Evaluator& e) : e_(e), slot_(e.work_matrices_used + 1) {
        if (slot_ > e.work_matrices.capacity()) e.work_matrices.grow(1);
        e.work_matrices_used = slot_;
    }
    ~WorkMatrix() { e_.work_matrices_used = slot_ - 1; }
    WorkMatrix(const WorkMatrix&) = delete;
    WorkMatrix& operator=(const WorkMatrix&) = delete;
    DMatrix& get() const { return *e_.work_matrices[slot_]; }

private:
    Evaluator& e_;
    int slot_;
};

// One integration loop: the tree is the error root, and each point visited becomes the
// current point (its Locator, its weights and its number). At the end the locator, the
// point, the root and the work stacks are those the loop started with: the element's
// own Locator and nothing lent, for a loop that is not nested in an evaluation.
class PointLoop {
public:
    PointLoop(Evaluator& e, const Tree* root)
        : e_(e),
          root_(e.error_root, root),
          locator_(e.locator),
          point_(e.current_point),
          index_(e.point_index),
          vectors_(e.work_vectors_used),
          matrices_(e.work_matrices_used) {}
    ~PointLoop() {
        e_.locator = locator_;
        e_.current_point = point_;
        e_.point_index = index_;
        e_.work_vectors_used = vectors_;
        e_.work_matrices_used = matrices_;
    }
    PointLoop(const PointLoop&) = delete;
    PointLoop& operator=(const PointLoop&) = delete;

    void visit(LocatorList& list, const std::vector<PointWeights>& weights, int i) {
        e_.point_index = static_cast<uint8_t>(i);
        e_.locator = &list[i];
        e_.current_point = &weights[i];
    }

private:
    Evaluator& e_;
    RootScope root_;
    Locator* locator_;
    const PointWeights* point_;
    uint8_t index_;
    int vectors_;
    int matrices_;
};

// The tangent sign of a side or leg loop: 1 before the loop (then oriented when the
// evaluator has an orientation list) and 1 again after it.
class TangentScope {
public:
    TangentScope(Evaluator& e, int side, int leg) : e_(e) {
        e.tangent_sign = 1.0;
        if (e.tangent_orientation) e.tangent_setup(side, leg);
    }
    ~TangentScope() { e_.tangent_sign = 1.0; }
    TangentScope(const TangentScope&) = delete;
    TangentScope& operator=(const TangentScope&) = delete;

private:
    Evaluator& e_;
};

}  // namespace evaluator_work
