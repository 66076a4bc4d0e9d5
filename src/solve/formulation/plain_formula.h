// PlainFormula: a scalar tree of plain arithmetic compiled once into a list of steps,
// for the evaluations that take one formula at very many points. A surface mesh of a
// layered domain evaluates its surface function and gradient some five hundred times
// per triangle (the curvature probes of every size, every point pushed onto the
// surface), where walking the tree and entering the evaluator cost far more than the
// arithmetic.
//
// The steps are constants, the coordinates x, y and z, negation, squares, integer
// powers, + - * / and powers; a tree with any other node does not compile. Each step
// does what the evaluator does for its node, so a compiled value is the evaluator's to
// the last bit. Where the evaluator would take a path of its own (a divisor too small for
// its numerator, a power of zero or of a negative number, with their status bits,
// counts and errors) the compiled value is refused and the evaluator asked instead.
//
// PlainFormulaTable: the compiled forms of a few trees, by tree. An evaluator that has
// one (through a PlainFormulaScope, for the life of one surface mesh, while its trees
// stay as they are) takes a listed tree's value from it:
//
//     PlainFormulaTable table;
//     table.add(surface);              // a scalar tree
//     table.add_vector(gradient);      // a vector of three, and each component
//     PlainFormulaScope fast(evaluator, table);
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/numerics/points.h"

class Evaluator;
struct Tree;

class PlainFormula {
public:
    static constexpr int kMaxSlots = 128;   // coordinates, constants and results; a longer tree does not compile
    static constexpr int kLanes = 10;       // points a batch evaluates together: a size query's nine heights

    // The steps of a scalar tree; false, and empty, when it holds a node beyond plain
    // arithmetic or needs more than kMaxSlots values. A null tree is the constant 0, as
    // the evaluator takes it.
    bool compile(const Tree* tree);
    // The steps of a literal vector's three components, in one list.
    bool compile_vector(const Tree* tree);
    bool empty() const { return results_ == 0; }
    // The value at the point, as the evaluator gives it there; false where the
    // evaluator's own handling is needed.
    bool value(const DPoint3& point, double& out) const;
    // The three components of a compiled vector.
    bool vector_value(const DPoint3& point, DPoint3& out) const;
    // The values at count points, each step taken for up to kLanes of them at once;
    // false when any point is refused (out is then partly written).
    bool values(const DPoint3* points, double* out, int count) const;
    // The same at points of the plan, at height 0.
    bool values(const DPoint2* points, double* out, int count) const;

private:
    // Step k computes slot first_result_ + k from slots a and b (the slots start with x,
    // y and z, then the constants, then the steps' results).
    struct Step {
        uint8_t code = 0;
        uint8_t a = 0, b = 0;
        int32_t index = 0;      // the exponent of an integer power
    };
    bool compile_all(const Tree* const* trees, int count);
    int append(const Tree* node);
    int constant_slot(double value);
    // Runs the steps at the point into slot; false where one is refused.
    bool run(const DPoint3& point, double* slot) const;
    template <class Point>
    bool batches(const Point* points, double* out, int count) const;
    template <int N, class Point>
    bool lanes(const Point* points, double* out, int count) const;

    std::vector<Step> steps_;
    std::vector<double> constants_;
    int first_result_ = 0;
    int results_ = 0;           // 1 for a scalar, 3 for a vector, 0 when empty
    int result_slot_[3] = {0, 0, 0};
};

class PlainFormulaTable {
public:
    // Compiles a scalar tree into the table; a tree already listed or that does not
    // compile is left out.
    void add(const Tree* tree);
    // A vector of three scalar components (a gradient): the vector, listed only when
    // every component compiles, and each component as a scalar tree of its own.
    void add_vector(const Tree* tree);
    bool empty() const { return scalars_.empty() && vectors_.empty(); }
    // The compiled form of a listed tree, or null.
    const PlainFormula* scalar(const Tree* tree) const { return find(scalars_, tree); }
    const PlainFormula* vector(const Tree* tree) const { return find(vectors_, tree); }

private:
    struct Entry {
        const Tree* tree;
        PlainFormula formula;
    };
    // A table serves the few surfaces of one mesh: a scan is the quickest look-up.
    static const PlainFormula* find(const std::vector<Entry>& list, const Tree* tree) {
        for (const Entry& e : list)
            if (e.tree == tree) return &e.formula;
        return nullptr;
    }
    std::vector<Entry> scalars_;
    std::vector<Entry> vectors_;
};

// Lends a table to an evaluator for a scope; the table it had before comes back at the
// end. The trees listed must not change while the scope lasts.
class PlainFormulaScope {
public:
    PlainFormulaScope(Evaluator& evaluator, const PlainFormulaTable& table);
    ~PlainFormulaScope();
    PlainFormulaScope(const PlainFormulaScope&) = delete;
    PlainFormulaScope& operator=(const PlainFormulaScope&) = delete;

private:
    Evaluator& evaluator_;
    const PlainFormulaTable* was_;
};
