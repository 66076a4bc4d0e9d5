// Modifier: the working object of all symbolic analysis. Classifying, simplifying,
// differentiating and rewriting an expression tree are methods of one Modifier, bound
// to one run context, one owner thread and one region; callers construct one for an
// analysis step (or keep one for a whole parse) and must not share it between threads.
// The methods are grouped by the source that holds them, and each names itself on the
// trace stack with that group's prefix: modifier.cpp (Modifier::), simplifier.cpp
// (Simplifier::).
//
// Rewriting methods take ownership of the tree they are given and return the root that
// replaces it; the caller stores the result in place of its argument.
#pragma once

#include <cstdint>

#include "baselib/byte_vectors.h"
#include "language/analysis_context.h"

struct Tree;

class Modifier {
public:
    static constexpr int kMaxCallLevels = 10;      // open user-function calls
    static constexpr int kMaxCallArguments = 10;   // arguments recorded per call level
    static constexpr int kMaxIntercepts = 3;       // names intercepted as arguments
    // Passes of the simplifier's driver over one node before it gives up on a fixed
    // point; the rules reach one in a handful, so the limit only ends an oscillation.
    static constexpr int kSimplifierPassLimit = 100;

    // run is the address of the caller's run-context pointer, so that a context
    // replaced behind the object is seen at once; it may be null (no run context).
    Modifier(AnalysisContext* const* run, int region, int stage);
    ~Modifier();
    Modifier(const Modifier&) = delete;
    Modifier& operator=(const Modifier&) = delete;

    // Binds the object again (for a new run context or analysis pass): thread from the
    // calling thread, flags and counters cleared, the classifier stacks emptied with
    // their storage kept, no interceptions. fitlist is left as it is.
    void reset(AnalysisContext* const* run, int region, int stage);

    // The bound run context, or null.
    const AnalysisContext* context() const { return pdata ? *pdata : nullptr; }

    // ---- the simplifier (simplifier.cpp) ----
    // Each changed flag is only ever set to 1, never cleared on the caller's behalf.

    // The tree unchanged when the run's DONTSIMPLIFY switch is on, the tree is null or
    // its root carries the DONTSIMPLIFY bit; otherwise simplifier of it.
    Tree* simplify(Tree* tree, uint8_t& changed);
    // simplify on the caller's slot, which holds the whole tree as far as it was
    // rewritten even when an error ends the simplification: callers whose tree lives in
    // a structure that will be freed use this form.
    void simplify_in_place(Tree*& tree, uint8_t& changed);
    // The recursive driver: passes over the node (leaves first, then the operator's
    // rule) until a pass changes nothing.
    Tree* simplifier(Tree* tree, uint8_t& changed);
    Tree* negations(Tree* node, uint8_t& changed);
    // Sign rules of a product or quotient: -x o -y, -x o b, a o -y.
    Tree* mult_signs(Tree* node, uint8_t& changed);
    Tree* products(Tree* node, uint8_t& changed);
    Tree* quotients(Tree* node, uint8_t& changed);
    // Removes the first factor equal to y from the product in the node's left (right)
    // operand; true when one was removed.
    bool left_cancel(Tree* node, const Tree* y);
    bool right_cancel(Tree* node, const Tree* y);
    Tree* relations(Tree* node, uint8_t& changed);
    Tree* intpowers(Tree* node, uint8_t& changed);
    Tree* powerfuns(Tree* node, uint8_t& changed);
    Tree* sums(Tree* node, uint8_t& changed);
    Tree* differences(Tree* node, uint8_t& changed);
    // The value of a one- or two-argument function at constant arguments, as the
    // evaluator computes it. Only arguments that the evaluator accepts are folded
    // (see the driver); an operator without a value raises the illegal operator.
    double funeval(const Tree* node, double x);
    double funeval2(const Tree* node, double a, double b);

    // ---- fields ----
    // Callers set region, markparams and inlinefuncs directly between calls.

    int32_t callfunc[kMaxCallLevels + 1] = {};   // function number of each open call level
    int32_t callargc[kMaxCallLevels + 1] = {};   // arguments recorded at each level
    // Argument trees per level and argument number, borrowed from the call node; row 0
    // and column 0 are not used.
    Tree* callargs[kMaxCallLevels + 1][kMaxCallArguments + 1] = {};
    int16_t thread = 0;          // thread-table index of the owner thread
    uint8_t simpflag = 0;        // change flag of simplifications made on the object's account
    uint8_t markparams = 0;      // parameters resolved by copy_params are marked as referenced
    uint8_t inlinefuncs = 0;     // copy_params inlines user-function calls
    int32_t region = 0;          // region of every parameter look-up; 0 = default definition
    int32_t stage = 0;           // stage offset of staged parameters; 0 = none
    int32_t depth = 0;           // recursion depth of the rewriting methods
    int32_t calldepth = 0;       // open user-function call levels, 0 to 10
    BVector2 argclasses;         // classifier: RHS classes of the arguments per call level
    NVector classcalls;          // classifier: function number per call level
    int32_t nintercept = 0;      // intercepted names, 0 to 3
    int32_t iparams[kMaxIntercepts + 1] = {};   // parameter numbers to intercept, 1-based
    int32_t ivars[kMaxIntercepts + 1] = {};     // variable or global numbers to intercept
    int32_t icoords[kMaxIntercepts + 1] = {};   // coordinate numbers to intercept
    NVector fitlist;             // FIT, integral and extremum records found by find_fits
    AnalysisContext* const* pdata = nullptr;    // the caller's run-context pointer
    int pass_limit = kSimplifierPassLimit;     // passes per node of the simplifier's driver

private:
    void simplify_slot(Tree*& tree, uint8_t& changed);
    // The driver's rule for the node's operator. rewrote reports a rewrite whose result
    // is simplified already, which by itself asks for no further pass.
    Tree* operator_rule(Tree* node, uint8_t& changed, bool& rewrote);
    Tree* square_rule(Tree* node, uint8_t& changed);
    Tree* sqrt_rule(Tree* node, uint8_t& changed, bool& rewrote);
    Tree* unary_sign_rule(Tree* node, uint8_t& changed, bool even);
    Tree* fold_unary(Tree* node, uint8_t& changed);
    Tree* fold_binary(Tree* node, uint8_t& changed);
    Tree* integral_rule(Tree* node, uint8_t& changed);
    Tree* derivative_rule(Tree* node, uint8_t& changed, bool& rewrote);
    Tree* conditional_rule(Tree* node, uint8_t& changed);
    // Steps of products; done tells whether the step decided the product.
    Tree* product_with_constant(Tree* node, int k, uint8_t& changed, bool& done);
    Tree* product_with_quotient(Tree* node, uint8_t& changed, bool& done);
    Tree* product_regroup(Tree* node, uint8_t& changed);
    bool cancel_factor(Tree*& slot, const Tree* y);
    Tree* quotient_of_constant(Tree* node, uint8_t& changed);
    Tree* quotient_rest(Tree* node, uint8_t& changed);
    Tree* power_rule(Tree* node, uint8_t& changed);
    Tree* negate_only(Tree* node, Tree* operand);
    Tree* plus_operand_of_negation(Tree* node, uint8_t& changed);
    Tree* difference_of_likes(Tree* node, uint8_t& changed);
    Tree* difference_of_others(Tree* node, uint8_t& changed);
    Tree* common_factor(Tree* node, uint8_t& changed);
    Tree* factor_right(Tree* node, int outer, uint8_t& changed);
    bool domulmul() const;
    bool dodivdiv() const;
};
