// Modifier: the working object of all symbolic analysis. Classifying, simplifying,
// differentiating and rewriting an expression tree are methods of one Modifier, bound
// to one run context, one owner thread and one region; callers construct one for an
// analysis step (or keep one for a whole parse) and must not share it between threads.
// The methods are grouped by the source that holds them, and each names itself on the
// trace stack with that group's prefix: modifier.cpp (Modifier::), simplifier.cpp
// (Simplifier::), classifier.cpp (Classifier::), inlining.cpp (Modifier::).
//
// Rewriting methods take ownership of the tree they are given and return the root that
// replaces it; the caller stores the result in place of its argument.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "language/expressions/analysis_context.h"

class BString;
struct CoordinateMetric;
struct Parameter;
class ParameterList;
class Table;
struct TextLoc;
struct Tree;
class TreeVector;
class TreeVector2;

// A name to be turned into an argument reference by intercept_params: a symbol entry's
// kind (5 and 6 definitions, 3 variables, 2 coordinates) and number.
struct InterceptedName {
    int32_t kind = 0;
    int32_t number = 0;
};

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
    // The bound run context, or the context of no run.
    const AnalysisContext& run_context() const {
        const AnalysisContext* run = context();
        return run ? *run : no_run_context();
    }

    // ---- the simplifier (simplifier.cpp) ----
    // Each changed flag is only ever set to 1, never cleared on the caller's behalf.

    // The tree unchanged when the run's DONTSIMPLIFY switch is on, the tree is null or
    // its root carries the DONTSIMPLIFY bit; otherwise simplifier of it.
    Tree* simplify(Tree* tree, uint8_t& changed);
    // simplify on the caller's slot, which holds the whole tree as far as it was
    // rewritten even when an error ends the simplification: callers whose tree lives in
    // a structure that will be freed use this form.
    void simplify_in_place(Tree*& tree, uint8_t& changed);
    // simplify_in_place whatever the DONTSIMPLIFY switch and bit say: the folding of a
    // copy whose value is wanted, which the switch must not keep from being a number.
    void fold_in_place(Tree*& tree, uint8_t& changed);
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

    // ---- the classifier (classifier.cpp) ----
    // Each walk writes its answer into every node it visits and returns the root's. A
    // recursive definition met on the way raises "Recursive definition of %s\n" with
    // the chain of definitions that leads back to it.

    // RHS classes: what the tree depends on. A null tree gives NoRHSclass.
    int classify_rhs(Tree* tree);
    // Merges the leaves' RHS classes into the node (products for mulop, sums otherwise).
    void classmerge_rhs(Tree* node);
    // RHS class of one argument code of a table.
    int tableclass(int code);
    // RHS class of a vector or tensor component selector.
    int vcompclass(Tree* node);
    int tcompclass(Tree* node);
    // Time-derivative orders.
    int classify_torder(Tree* tree);
    void merge_torder(Tree* node);
    // Space-derivative orders; the RHS classes must be written first.
    int classify_xorder(Tree* tree);
    void merge_xorder(Tree* node);
    // Value classes; febasis nodes get basis_class. A null tree gives Unknown.
    int classify_value(Tree* tree, int basis_class);
    // Whether a classified tree is a field quantity that can be exported node by node.
    bool is_field_value(Tree* tree);

    // ---- parameter and function inlining (inlining.cpp) ----

    // Replaces every reference to a definition, user-function argument, array element
    // or (with inlinefuncs) user-function call by a copy of what it stands for, for
    // region, and writes out a SUM over elements with constant limits term by term.
    // A null tree gives null.
    Tree* copy_params(Tree* tree);
    // copy_params on the caller's slot, which holds the whole tree as far as it was
    // rewritten even when an error ends the walk.
    void copy_params_in_place(Tree*& tree);
    // Records up to three names (kinds 5 and 6 definitions, 3 variables, 2 coordinates)
    // and rewrites the tree with copy_params while they are recorded, so that their
    // references become argument references of level 2047 (index 0x7ff0 + j); the
    // names are forgotten when it returns.
    Tree* intercept_params(Tree* tree, const InterceptedName* names, int count);
    // Adds the FIT, integral and extremum records the tree refers to, directly or
    // through definitions, each once.
    void find_fits(NVector& list, const Tree* tree);
    // The first node of the operator, looking through definitions and reduction
    // records; null when none.
    Tree* find_op(Tree* tree, int op);
    // The table of the first tableval node, or null.
    const Table* find_table(Tree* tree);
    // The first node of the operator and index, looking through global definitions.
    Tree* find_opix(Tree* tree, int op, int index);
    // Overwrites every node of the operator and index by a copy of the replacement;
    // the nodes keep their addresses.
    void replace_opix(Tree* tree, int op, int index, const Tree* replacement);
    // The tree refers to a parameter with region or layer overrides.
    bool find_regional_param(const Tree* tree);
    // The first parameter referred to that must not be expanded; 0 when none.
    int find_held_param(const Tree* tree);
    // Replaces the argument references of level 2047 by copies of first (argument 1)
    // and second (argument 2) and simplifies the result.
    Tree* arg_substitute(Tree* tree, const Tree* first, const Tree* second);
    void arg_substitute_in_place(Tree*& tree, const Tree* first, const Tree* second);
    // The value of a constant expression for region; "A Constant value is required"
    // at place otherwise. The tree is not changed.
    double constize(const Tree* tree, const TextLoc* place);

    // ---- vector, tensor and complex rules of the simplifier (simplifier_values.cpp) ----
    // The passes expose complex values, vectors and tensors behind parameters and
    // distribute negations, products and quotients over their components.

    // A null tree gives null.
    Tree* complexify(Tree* tree);
    Tree* vectorize(Tree* tree);
    Tree* tensorize(Tree* tree);
    // Component selectors, transposition and the vector products.
    Tree* v_select(Tree* node, uint8_t& changed);
    Tree* t_select(Tree* node, uint8_t& changed);
    // Traces as "Simplifier::t_select".
    Tree* transpose(Tree* node, uint8_t& changed);
    Tree* v_products(Tree* node, uint8_t& changed);
    // The tensor applied to the vector (v.T with transposed set); takes both.
    Tree* vtdot(Tree* vector, Tree* tensor, bool transposed);
    // The matrix product A.B; takes both.
    Tree* ttdot(Tree* a, Tree* b);

    // ---- vector operator expansion (vector_operators.cpp) ----
    // grad, div, curl and del2 become derivatives of components combined with the
    // scale factors of the run's coordinate system.

    // Expands every vector operator, bottom up; null gives null.
    Tree* expand_vecops(Tree* tree);
    Tree* expand_grad(Tree* node);
    Tree* expand_vdiv(Tree* node);
    Tree* expand_vcurl(Tree* node);
    // A deriv node over a vector: the derivative of each component, with the
    // derivatives of the unit vectors in a curvilinear system.
    Tree* dervec(Tree* node);
    // dervec of a new deriv node along coordinate i over the tree.
    Tree* dervec_shell(Tree* tree, int coordinate);
    Tree* del2vec(Tree* node);
    // The coordinate system of the run (Cartesian without one).
    const CoordinateMetric& metric() const;

    // ---- symbolic differentiation (differentiator.cpp) ----
    // Selectors: 1 to 3 the space coordinates, 6 time, -v variable v, 0 none.

    // The simplified derivative; consumes the tree.
    Tree* differentiate(Tree* tree, int selector);
    // Replaces every deriv node by the derivative of its operand.
    Tree* differ_tree(Tree* tree);
    // The vector of the three simplified coordinate derivatives (tree not consumed).
    Tree* gradient3(const Tree* tree);
    // (D1 g1, D2 g1, D2 g2) of a gradient vector (not consumed).
    Tree* curvature3(const Tree* gradient);
    // Records a pending derivative on a node that cannot be differentiated.
    void tag_deriv(Tree* node, int selector);

    // ---- term segregation (segregation.cpp) ----

    Tree* segregate_rhs(Tree* tree);
    Tree* segregate_torder(Tree* tree);
    Tree* segregate_xorder(Tree* tree);
    Tree* segregate_rhs_addop(Tree* node);
    Tree* segregate_torder_addop(Tree* node);
    Tree* segregate_xorder_addop(Tree* node);
    // Adds the terms of a sum into the three slots of out by derivative coordinate.
    void segregate_coord(Tree* term, Tree* out, int selector, bool negate);

    // ---- weak forms (weak_forms.cpp) ----
    // gal collects in its left slot, parts is a kkkxyz node, upwind (may be null) an
    // integral node collecting in its left slot.

    void galerkinize(Tree* term, Tree* gal, Tree* parts, Tree* upwind, bool firstbyparts);
    void galerkint(Tree* term, Tree* gal, Tree* parts, Tree* upwind, bool negate, bool firstbyparts);
    void by_parts(Tree* term, Tree* gal, Tree* parts, Tree* upwind, bool negate);
    void add_to_tparts(Tree* parts, Tree* term, int op, int k);
    void add_to_tgalerkin(Tree* gal, Tree* term, int op, int k);
    void add_to_tupwind(Tree* upwind, const Tree* term, int op);
    Tree* pullup(Tree* tree);
    Tree* pushdown(Tree* tree);
    // The sum over k = 1 to the dimension of op[index, dc1 = k](a_k + b_k) over copies.
    Tree* combine_xyz(const Tree* a, const Tree* b, int op, int index);
    Tree* strip_upwind(Tree* tree);
    Tree* negate_into_integral(Tree* node);

    // ---- special rewrites (special_rewrites.cpp) ----

    Tree* substitute(Tree* tree, int from, int to);
    Tree* substitute(Tree* tree, int from, int to, int index, const BString* name);
    Tree* substitute(Tree* tree, int from, int from_index, int to, int to_index, const BString* name);
    Tree* copy_substitute(const Tree* tree, int from, double value);
    Tree* floatdt(Tree* tree, int variable, const Tree* replacement);
    void check_vectors(Tree* tree);
    Tree* dimensionalize(Tree* tree, int dimension);
    // motion[k] (k = 1 to 3) the variable that moves coordinate k, 0 for none; names[k]
    // its name.
    Tree* motion_convert(Tree* tree, const NVector& motion, const BString* const* names);
    Tree* real_branch(Tree* tree);
    Tree* imag_branch(Tree* tree);
    Tree* complex_branch(Tree* tree);
    bool crosslinked(const Tree* a, const Tree* b);
    Tree* find_gflux(const Tree* tree);
    Tree* plane_normal(const Tree* tree);
    // The implicit function of an extrusion surface (consumed) and its gradient, which
    // is stored in gradient and returned.
    Tree* surface_function(Tree* tree, Tree*& function, Tree*& gradient);

    // ---- array and matrix expansion (array_expansion.cpp) ----

    // Fill out with one tree per element; the tree is consumed. Unknown for null.
    int expand_array(TreeVector& out, Tree* tree);
    int expand_matrix(TreeVector2& out, Tree* tree);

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

    // A definition whose classification or expansion is under way, with the name its
    // recursion is reported under.
    struct OpenDefinition {
        const void* key;
        const char* name;
    };

    // The run's parameter list; "UNDEFINED PARAM" when the run has none.
    ParameterList& parameter_list() const;

private:
    friend class OpenDefinitionScope;
    friend class ClassCallScope;
    friend class ValueWalkScope;
    friend class CallLevelScope;

    // ---- classifier helpers (classifier.cpp) ----
    int classify_walk(Tree* tree, int walk, int basis_class);
    int function_walk(Tree* node, int walk, int basis_class);
    int recorded_argument(const Tree* node, int walk);
    int staged_number(const Tree* node) const;
    // The evaluated index of an element reference; false when it is not constant.
    bool index_value(const Tree* index, int& value);
    int rhs_of_definition(Tree* node, Tree* definition, const char* name);
    int rhs_of_fit(Tree* node, Tree* fit, bool when_unclassified);
    int rhs_of_array_element(Tree* node);
    int rhs_of_matrix_element(Tree* node);
    int rhs_of_point(Tree* node);
    int torder_of_leaf(Tree* node);
    int xorder_of_derivative(Tree* node);
    int value_of_leaf(Tree* node, int basis_class);
    int value_of_parameter(Tree* node, int number, int basis_class);
    int value_of_arithmetic(Tree* node, int basis_class);
    // The class of an arithmetic node whose leaves have the classes a and b.
    int arithmetic_class(Tree* node, int a, int b);
    int value_of_function_op(Tree* node, int basis_class);
    int value_of_vector_op(Tree* node, int basis_class);
    int value_of_weird_op(Tree* node, int basis_class);
    [[noreturn]] void not_scalar(Tree* node);
    [[noreturn]] void undefined_pair(Tree* node, int first, int second);

    // ---- inlining helpers (inlining.cpp) ----
    void copy_leaves(Tree* node, int first, int last);
    // Replaces the slot by a processed copy of a definition, marked open meanwhile.
    void expand(Tree*& slot, const Tree* definition, const char* name);
    void inline_parameter(Tree*& slot);
    void inline_argument(Tree*& slot);
    void inline_function(Tree*& slot);
    void intercept_reference(Tree*& slot, const int32_t* numbers);
    // The slot becomes argument j of level 2047.
    void intercept_at(Tree*& slot, int j);
    void element_variable(Tree*& slot);
    // A SUM over the elements of an ARRAY, a MATRIX or an array of variables, with
    // constant limits, becomes the sum of its terms, each with the index a constant;
    // false, the slot untouched, for any other SUM.
    bool unroll_sum(Tree*& slot);
    // An element index that is a constant expression becomes its number.
    void constant_index(Tree*& index);
    void array_element(Tree*& slot);
    void matrix_element(Tree*& slot);
    // The value of a constant tree after inlining and simplifying a copy; false when
    // its RHS class is not Constex or it reads a SUM index outside its SUM.
    bool fold_constant(const Tree* tree, double& value);
    [[noreturn]] void recursive_definition(const Tree* node, const void* key, const char* name) const;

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

    // ---- the value rules (simplifier_values.cpp) ----
    Tree* value_rule(Tree* node, uint8_t& changed, bool& rewrote);
    Tree* complex_rule(Tree* node, uint8_t& changed, bool& rewrote);
    Tree* complex_square(Tree* node, uint8_t& changed);
    Tree* value_derivative(Tree* node, uint8_t& changed);
    Tree* length_rule(Tree* node, uint8_t& changed);
    Tree* value_product(Tree* node, uint8_t& changed);
    Tree* complex_quotient(Tree* node, uint8_t& changed);
    Tree* value_quotient(Tree* node, uint8_t& changed);
    Tree* value_sum(Tree* node, uint8_t& changed);
    Tree* value_difference(Tree* node, uint8_t& changed);
    Tree* tensor_combine(Tree* node, int op, uint8_t& changed);
    // complexify (0), vectorize (1) or tensorize (2).
    Tree* value_pass(Tree* tree, int pass);

    // ---- the derivative rules (differentiator.cpp) ----
    // Each reads the node it differentiates and builds the derivative from copies; the
    // caller keeps (and frees) the node.
    Tree* differ_copy(const Tree* tree, int selector);
    Tree* differ_node(Tree* node, int selector);
    Tree* differ_leafop(Tree* node, int selector);
    Tree* differ_radius(const Tree* node, int selector);
    Tree* differ_angle(const Tree* node, int selector);
    Tree* differ_table(const Tree* node, int selector);
    Tree* differ_table_arg(int code, int selector, const Tree* place);
    Tree* differ_fit(const Tree* node, int selector);
    Tree* differ_unop(Tree* node, int selector);
    Tree* differ_binop(Tree* node, int selector);
    Tree* differ_complex(Tree* node, int selector);
    Tree* differ_cexp(const Tree* node, const Tree* a, const Tree* b, int selector);
    Tree* differ_vlength(const Tree* node, int selector);
    Tree* differ_vector(Tree* node, int selector);
    Tree* differ_special(Tree* node, int selector);
    Tree* differ_switch(const Tree* node, int selector);
    Tree* differ_fuzz(const Tree* node, int selector);
    // A new node of a three-leaf operator at the place of model.
    Tree* tri_node(int op, Tree* a, Tree* b, Tree* c, const Tree* model);

    // dimensionalize: a vector component that is empty or has the value 0.
    bool is_zero_component(const Tree* component);
    // pullup of a sum, difference, product or quotient.
    Tree* pullup_binary(Tree* node);

    // Definitions being classified or expanded, innermost last.
    std::vector<OpenDefinition> open_definitions_;
    // The walk each entry of classcalls belongs to, so that a walk started inside
    // another reads only its own argument answers.
    BVector classwalks_;
    // Keys of open_definitions_, so that a definition met again is found at once.
    std::unordered_set<const void*> open_keys_;
    // What the value class of a definition depends on besides its own tree: the value
    // memo holds while these stay the same, across walks.
    struct ValueMemoKey {
        uint64_t revision = 0;    // the parameter list's revision; 0 for no list
        int32_t region = 0;
        int32_t stage = 0;
        int32_t dimensions = 0;
        bool complex_eigenvalue = false;
        bool operator==(const ValueMemoKey&) const = default;
    };
    ValueMemoKey value_memo_key() const;
    // Value classes of definitions already classified (basis class << 8 | class), by
    // definition tree, valid for value_memo_key_.
    std::unordered_map<const Tree*, uint16_t> value_memo_;
    ValueMemoKey value_memo_key_;
    int value_walk_depth_ = 0;
    // Call levels whose argument is being expanded: meeting that level's argument
    // again inside it means the function refers to itself.
    bool level_busy_[kMaxCallLevels + 1] = {};
};
