// PlainFormula and its table. The step rules copy the evaluator's (evaluator_scalar.cpp:
// eval_unop, eval_binop, divide and check_powerop) for the nodes they take; any case
// where those rules report, count or substitute is refused to the evaluator.
#include "solve/formulation/plain_formula.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/numeric_helpers.h"
#include "language/expressions/tree.h"
#include "solve/formulation/evaluator.h"

namespace {

enum Code : uint8_t { kConstant, kX, kY, kZ, kNegate, kSquare, kIntPower, kAdd, kSub, kMul, kDiv, kPower };

constexpr int kCoordinateSlots = 3;      // x, y and z come first
constexpr double kTinyRatio = 1e-300;   // as the evaluator's divide: |L| * this >= |R| is too small

// The step of a node without its leaves, or false for a node the steps do not take.
bool code_of(const Tree* node, Code& code) {
    switch (node->op) {
        case ops::realzero: case ops::realval: code = kConstant; return true;
        case ops::coordop:
            if (node->index < 1 || node->index > 3) return false;
            code = node->index == 1 ? kX : node->index == 2 ? kY : kZ;
            return true;
        case ops::negateop: code = kNegate; return true;
        case ops::square: code = kSquare; return true;
        case ops::intpower: code = kIntPower; return true;
        case ops::addop: code = kAdd; return true;
        case ops::subop: code = kSub; return true;
        case ops::mulop: code = kMul; return true;
        case ops::divop: code = kDiv; return true;
        case ops::powerop: code = kPower; return true;
        default: return false;
    }
}

// The constants of a tree, a missing leaf counting as the constant 0.
int count_constants(const Tree* node) {
    if (!node) return 1;
    switch (node->group) {
        case leafops: return node->op == ops::realzero || node->op == ops::realval ? 1 : 0;
        case unops: return count_constants(node->left);
        case binops: return count_constants(node->left) + count_constants(node->right);
        default: return 0;
    }
}

// check_powerop where it gives pow itself; false where it reports or counts (a negative
// power of zero, a fractional power of a negative number).
bool plain_power(double base, double power, double& out) {
    if (base > 0) {
        out = std::pow(base, power);
        return true;
    }
    const bool integer = power == std::trunc(power);
    if (power < 0) {
        if (base == 0 || !integer) return false;
        out = std::pow(base, power);
        return true;
    }
    if (integer) {
        out = std::pow(base, power);
        return true;
    }
    if (base != 0) return false;
    out = 0;
    return true;
}

// The evaluator's divide where it gives the quotient itself; false for a divisor too
// small for its numerator.
bool plain_quotient(double l, double r, double& out) {
    if (l == 0) {
        out = 0;
        return true;
    }
    if (std::fabs(l) * kTinyRatio >= std::fabs(r)) return false;
    out = l / r;
    return true;
}

// A point's z; a point of the plan is at height 0.
double height_of(const DPoint3& p) { return p.z; }
double height_of(const DPoint2&) { return 0; }

// One step's value from its operands; false where the evaluator must take it.
inline bool step_value(uint8_t code, double a, double b, int32_t index, double& out) {
    switch (code) {
        case kNegate: out = -a; return true;
        case kSquare: out = a * a; return true;
        case kIntPower: out = int_power(a, index); return true;
        case kAdd: out = a + b; return true;
        case kSub: out = a - b; return true;
        case kMul: out = a * b; return true;
        case kDiv: return plain_quotient(a, b, out);
        case kPower: return plain_power(a, b, out);
        default: return false;
    }
}

}  // namespace

// ---- compiling ----

bool PlainFormula::compile(const Tree* tree) { return compile_all(&tree, 1); }

bool PlainFormula::compile_vector(const Tree* tree) {
    if (!tree || tree->op != ops::vector) return false;
    if (tree->valclass != vclass::Vector && tree->valclass != vclass::Point) return false;
    const Tree* components[3] = {tree->left, tree->right, tree->extra};
    return compile_all(components, 3);
}

bool PlainFormula::compile_all(const Tree* const* trees, int count) {
    steps_.clear();
    constants_.clear();
    results_ = 0;
    int constants = 0;
    for (int k = 0; k < count; ++k) constants += count_constants(trees[k]);
    first_result_ = kCoordinateSlots + constants;
    bool plain = first_result_ <= kMaxSlots;
    for (int k = 0; k < count && plain; ++k) {
        result_slot_[k] = append(trees[k]);
        plain = result_slot_[k] >= 0;
    }
    if (!plain) {
        steps_.clear();
        constants_.clear();
        return false;
    }
    results_ = count;
    return true;
}

int PlainFormula::constant_slot(double value) {
    constants_.push_back(value);
    return kCoordinateSlots + static_cast<int>(constants_.size()) - 1;
}

// The slot of the node's value after its steps, or -1 for a node the steps do not
// take. Leaves before the node, the left before the right, as the evaluator goes.
int PlainFormula::append(const Tree* node) {
    if (!node) return constant_slot(0);
    Code code;
    if (node->valclass != vclass::Scalar || !code_of(node, code)) return -1;
    Step step{code, 0, 0, 0};
    switch (node->group) {
        case leafops:
            if (code == kConstant) return constant_slot(node->op == ops::realval ? node->val : 0);
            return code - kX;
        case unops: {
            const int a = append(node->left);
            if (a < 0) return -1;
            step.a = static_cast<uint8_t>(a);
            step.index = node->index;
            break;
        }
        case binops: {
            const int a = append(node->left);
            const int b = a < 0 ? -1 : append(node->right);
            if (b < 0) return -1;
            step.a = static_cast<uint8_t>(a);
            step.b = static_cast<uint8_t>(b);
            break;
        }
        default: return -1;
    }
    const int slot = first_result_ + static_cast<int>(steps_.size());
    if (slot >= kMaxSlots) return -1;
    steps_.push_back(step);
    return slot;
}

// ---- values ----

bool PlainFormula::run(const DPoint3& point, double* slot) const {
    slot[0] = point.x;
    slot[1] = point.y;
    slot[2] = point.z;
    const int constants = static_cast<int>(constants_.size());
    for (int c = 0; c < constants; ++c) slot[kCoordinateSlots + c] = constants_[c];
    double* result = slot + first_result_;
    for (const Step& step : steps_)
        if (!step_value(step.code, slot[step.a], slot[step.b], step.index, *result++)) return false;
    return true;
}

bool PlainFormula::value(const DPoint3& point, double& out) const {
    if (results_ != 1) return false;
    double slot[kMaxSlots];
    if (!run(point, slot)) return false;
    out = slot[result_slot_[0]];
    return true;
}

bool PlainFormula::vector_value(const DPoint3& point, DPoint3& out) const {
    if (results_ != 3) return false;
    double slot[kMaxSlots];
    if (!run(point, slot)) return false;
    out = DPoint3{slot[result_slot_[0]], slot[result_slot_[1]], slot[result_slot_[2]]};
    return true;
}

bool PlainFormula::values(const DPoint3* points, double* out, int count) const { return batches(points, out, count); }

bool PlainFormula::values(const DPoint2* points, double* out, int count) const { return batches(points, out, count); }

template <class Point>
bool PlainFormula::batches(const Point* points, double* out, int count) const {
    if (count <= 2) return lanes<2>(points, out, count);
    for (int first = 0; first < count; first += kLanes)
        if (!lanes<kLanes>(points + first, out + first, std::min(kLanes, count - first))) return false;
    return true;
}

// Each step for every point before the next step: one pass over the steps serves them
// all. The lanes past count repeat the last point, so that every loop runs N times; the
// arithmetic goes two points to an instruction, each lane rounded as alone.
template <int N, class Point>
bool PlainFormula::lanes(const Point* points, double* out, int count) const {
    static_assert(N % 2 == 0, "lanes go in pairs");
    typedef double Pair __attribute__((vector_size(16)));
    constexpr int kPairs = N / 2;
    if (results_ != 1) return false;
    if (count < 1) return true;
    Pair slot[kMaxSlots][kPairs];
    for (int j = 0; j < kPairs; ++j) {
        const Point& p = points[std::min(2 * j, count - 1)];
        const Point& q = points[std::min(2 * j + 1, count - 1)];
        slot[0][j] = Pair{p.x, q.x};
        slot[1][j] = Pair{p.y, q.y};
        slot[2][j] = Pair{height_of(p), height_of(q)};
    }
    const int constants = static_cast<int>(constants_.size());
    for (int c = 0; c < constants; ++c)
        for (int j = 0; j < kPairs; ++j) slot[kCoordinateSlots + c][j] = Pair{constants_[c], constants_[c]};
    int k = first_result_;
    for (const Step& step : steps_) {
        const Pair* a = slot[step.a];
        const Pair* b = slot[step.b];
        Pair* r = slot[k++];
        switch (step.code) {
            case kNegate: for (int j = 0; j < kPairs; ++j) r[j] = -a[j]; break;
            case kSquare: for (int j = 0; j < kPairs; ++j) r[j] = a[j] * a[j]; break;
            case kAdd: for (int j = 0; j < kPairs; ++j) r[j] = a[j] + b[j]; break;
            case kSub: for (int j = 0; j < kPairs; ++j) r[j] = a[j] - b[j]; break;
            case kMul: for (int j = 0; j < kPairs; ++j) r[j] = a[j] * b[j]; break;
            default:
                for (int i = 0; i < N; ++i) {
                    double result = 0;
                    if (!step_value(step.code, a[i / 2][i % 2], b[i / 2][i % 2], step.index, result)) return false;
                    r[i / 2][i % 2] = result;
                }
        }
    }
    const Pair* result = slot[result_slot_[0]];
    for (int i = 0; i < count; ++i) out[i] = result[i / 2][i % 2];
    return true;
}

// ---- the table ----

void PlainFormulaTable::add(const Tree* tree) {
    if (!tree || scalar(tree)) return;
    Entry entry{tree, {}};
    if (entry.formula.compile(tree)) scalars_.push_back(std::move(entry));
}

void PlainFormulaTable::add_vector(const Tree* tree) {
    if (!tree || tree->op != ops::vector) return;
    for (int k = 1; k <= 3; ++k) add(tree->leaf(k));
    if (vector(tree)) return;
    Entry entry{tree, {}};
    if (entry.formula.compile_vector(tree)) vectors_.push_back(std::move(entry));
}

// ---- the scope ----

PlainFormulaScope::PlainFormulaScope(Evaluator& evaluator, const PlainFormulaTable& table)
    : evaluator_(evaluator), was_(evaluator.plain_formulas) {
    evaluator.plain_formulas = table.empty() ? nullptr : &table;
}

PlainFormulaScope::~PlainFormulaScope() { evaluator_.plain_formulas = was_; }
