// Equation, EquationList and EquationGroup: every equation of a descriptor becomes one
// Equation record of the run's list; the parser fills the variable, the group and the
// formula, the analysis the per-region forms and Jacobians. Equation groups arrange the
// equations the solver shells solve together: the primary equations, each THEN block,
// the FINALLY block and the initial equations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "language/expressions/tree_vector.h"

class FitList;
class Modifier;
class ParameterList;
struct Tree;

// What the conditional check of an equation reports through: the run's log, the job
// thread's debug file, the REPORT_DISCONTINUITIES selector and the question whether to
// go on, and the variables' names.
class ConditionalReporter {
public:
    virtual void log_line(const char* text) = 0;
    // Null when the thread has none.
    virtual FILE* debug_file() = 0;
    virtual bool report_discontinuities() const = 0;
    // The user's answer to the warning followed by "Continue?".
    virtual bool ask_continue(const char* question) = 0;
    virtual BString variable_name(int variable) const = 0;

protected:
    ~ConditionalReporter() = default;
};

// Equation kinds.
namespace equation_kind {
enum : int32_t { field = 1, global = 2, constraint = 3 };
}

struct Equation {
    // Equation::construct: kind 1, all flags 0, no trees, empty vectors; the bit
    // vectors carry their names.
    explicit Equation(void* run_owner);
    // Equation::destruct: frees the tree, the trees of every tree vector and all vectors.
    ~Equation();
    Equation(const Equation&) = delete;
    Equation& operator=(const Equation&) = delete;

    // Region 0 gives `tree`, a region r > 0 the `lhs` entry of r (null when absent).
    Tree* region_tree(int region) const;
    // Sizes the four bit vectors to the domain's region count (the first two), face
    // count and edge count, clears them, and marks the integrals `tree` uses.
    void flag_regions(const FitList& fits, const ParameterList& parameters, int stage, int regions, int faces,
                      int edges);
    // Ors into the bit vectors the domain selection of every integral the tree uses,
    // also through definitions (a staged one by the stage); a time integral ends its
    // branch.
    void flag_integrals(const Tree* tree, const FitList& fits, const ParameterList& parameters, int stage);
    // 1 when the tree holds a conditional that depends on the solution: an IF whose
    // condition refers to a variable is marked (index 1) for the evaluator, else a
    // USTEP of a variable is looked for. The first such find of the equation is
    // reported, and with REPORT_DISCONTINUITIES the user may stop the analysis there
    // (a parse error at the tree). text names the tree: "the Jacobian Matrix" or
    // "the Time Jacobian".
    int block_conditionals(Tree* tree, Modifier& analyzer, const char* text, ConditionalReporter& run);

    void* owner = nullptr;          // the run context the equation belongs to
    int32_t index = 0;              // its own 1-based number in the list
    int32_t variable = 0;           // the primary variable: 1..F field, F+1..F+G global
    int32_t group = 0;              // the equation group current when it was read
    BString name;
    int32_t kind = equation_kind::field;
    uint8_t nonlinear = 0;
    uint8_t time_dependent = 0;
    uint8_t point_equation = 0;
    uint8_t upwind = 0;
    uint8_t zero_diagonal = 0;
    uint8_t zero_time_diagonal = 0;
    uint8_t conditional_reported = 0;
    double sign = 0;
    Tree* tree = nullptr;           // left side minus right side, as parsed
    Tree* global_time_tree = nullptr;
    Tree* global_space_tree = nullptr;
    TreeVector global_jacobian;
    TreeVector global_time_jacobian;
    TreeVector lhs;
    TreeVector source;
    TreeVector space_galerkin;
    TreeVector surface_galerkin;
    TreeVector time_galerkin;
    TreeVector motion_galerkin;
    TreeVector upwind_diffusion;
    TreeVector upwind_velocity;
    TreeVector2 space_jacobian;
    TreeVector2 surface_jacobian;
    TreeVector2 time_jacobian;
    TreeVector2 motion_jacobian;
    TreeVector2 motion_time_jacobian;
    NVector param_refs;
    NVector coupled_vars;
    NVector time_coupled_vars;
    LVector lhs_complexity;
    LVector source_complexity;
    LVector galerkin_complexity;
    LVector surface_complexity;
    LVector2 jacobian_complexity;
    LVector2 surface_jacobian_complexity;
    BitVector flag_vregions;
    BitVector flag_sregions;
    BitVector flag_faces;
    BitVector flag_edges;
};

class EquationList {
public:
    static constexpr int kGrowth = 8;

    explicit EquationList(void* run_owner = nullptr) : owner_(run_owner) {}
    ~EquationList() { destruct(); }
    EquationList(const EquationList&) = delete;
    EquationList& operator=(const EquationList&) = delete;

    void set_owner(void* run_owner) { owner_ = run_owner; }
    // A new record of the kind with the list's owner; its 1-based number.
    int add(int kind);
    // Frees the equation's old tree and stores the new one.
    void set_tree(int number, Tree* tree);
    // Destructs every record and frees the array; count and capacity become 0.
    void destruct();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // Equation 1 to count; "Equation %d of %d" (index error) outside.
    Equation& operator[](int number);
    const Equation& operator[](int number) const;

private:
    void* owner_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Equation>[]> items_;   // slots 1 to capacity
};

// Group kinds.
namespace group_kind {
enum : int32_t { primary = 1, then_block = 2, finally_block = 4, initial = 8 };
}

struct EquationGroup {
    int32_t kind = 0;
    BString name;
    NVector DoVars;      // the group's variables, in the order of the equations
    NVector DoEqs;       // the equation of each entry of DoVars
    BVector Tdep;        // each entry's equation held a time derivative when read
    void* owner = nullptr;

    // Appends one entry to DoVars, DoEqs and Tdep.
    void add(int variable, int equation, bool tdep);
    // "EquationGroup %p %s Vars=%d type=%d\n" and the three rows.
    void print(FILE* file) const;
    int size() const { return DoVars.length(); }
};

// The group table of a run: at most nine groups, numbered 1 to 9.
class EquationGroupTable {
public:
    static constexpr int kMaxGroups = 9;

    // EquationGroup::init_table: count 0 and the owner new groups copy.
    void init_table(void* run_owner);
    // EquationGroup::new_group: the new group's number with its kind and owner set; 0
    // when the table is full (the caller refuses the tenth group).
    int new_group(int kind);
    // Empties every group and the count.
    void clear();

    int count() const { return count_; }
    // Group 1 to count.
    EquationGroup& operator[](int number);
    const EquationGroup& operator[](int number) const;

    // EquationGroup::collect of one group: its variables sorted with the equations
    // alongside; the flag is the NONLINEAR selector or'ed with the equations' flags.
    // False when the group has no equation.
    bool collect(int group, const EquationList& equations, bool nonlinear_selector, NVector& variables,
                 NVector& equation_numbers, bool& nonlinear) const;
    // The first listed group of kind 4 collected as collect does; false, nothing
    // written, when no such group is listed.
    bool collect_final(const NVector& groups, const EquationList& equations, bool nonlinear_selector,
                       NVector& variables, NVector& equation_numbers, bool& nonlinear) const;
    // The union of the listed groups: a variable met again keeps its slot and takes
    // the later equation; sorted ascending. The number of collected variables.
    int collect_sets(const NVector& groups, const EquationList& equations, NVector& variables,
                     NVector& equation_numbers, bool& nonlinear) const;
    // As collect_sets, only entries whose equation is time dependent.
    int collect_timedep(const NVector& groups, const EquationList& equations, NVector& variables,
                        NVector& equation_numbers, bool& nonlinear) const;
    // The first group listing the equation decides whether it lists the variable.
    bool holds(int equation, int variable) const;
    // EquationGroup::print_table: every group.
    void print_table(FILE* file) const;

private:
    int gather(const NVector& groups, const EquationList& equations, bool only_timedep, NVector& variables,
               NVector& equation_numbers, bool& nonlinear) const;

    int count_ = 0;
    EquationGroup groups_[kMaxGroups + 1];
    void* owner_ = nullptr;
};
