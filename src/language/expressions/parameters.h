// Parameters: every name of a descriptor's DEFINITIONS section (a named expression, an
// ARRAY, a MATRIX or a user function) is a Parameter of the run's ParameterList. A
// parameter has one default definition and may be redefined per region, per layer and
// per region within a layer; once the formulation has expanded the definitions it also
// holds one definition per compartment. Trees refer to a parameter by number (the
// index of param, stageparam, arrayref, matrixref, arrayix, matrixix and function
// nodes). The look-ups get and get_at are called for every reference the analysis
// meets, so they are inline array reads.
//
// The list is built and ordered on the job's thread; once the expanded definitions are
// stored, get and get_at only read and may run on worker threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/byte_vectors.h"
#include "language/expressions/tree_ops.h"
#include "language/expressions/tree_vector.h"

class AnalysisContext;
class Modifier;
class ParameterList;
class Table;
struct Tree;

// ParameterSymbol: what the list reads of the DEFINITIONS name a parameter belongs to.
// The descriptor symbol table's entries provide it.
class ParameterSymbol {
public:
    enum Kind : uint8_t { plain = 0, array = 1, matrix = 2, function = 3 };

    virtual const BString& parameter_name() const = 0;
    virtual Kind parameter_kind() const = 0;
    // The symbol's own value tree, whose RHS class stands for a whole ARRAY or
    // MATRIX; null when it has none.
    virtual const Tree* parameter_value() const = 0;

protected:
    ~ParameterSymbol() = default;
};

// ParameterTables: the descriptor's data tables as the list and the classifier see
// them. The table records provide it; the list owns it.
class ParameterTables {
public:
    virtual ~ParameterTables() = default;
    virtual int count() const = 0;
    // Argument code k (1 to 3) of table n: 0 none, 1 to 3 a coordinate, 4 to 100
    // other data, 101 and above the parameter (code - 100).
    virtual int argument_code(int table, int k) const = 0;
    virtual const Table* table(int n) const = 0;
};

// Table argument codes.
constexpr int kTableParameterBase = 100;   // codes above this are parameters
constexpr int kTableArguments = 3;

// Highest user-function number: a fargop index is function * 16 + argument in 16 bits,
// and level 2047 marks arguments intercepted for an outer evaluation.
constexpr int kArgumentsPerFunction = 16;
constexpr int kInterceptLevel = 2047;
constexpr int kMaxFunctionNumber = kInterceptLevel - 1;
// The fargop index of argument a of user function f; a function number above the
// highest raises "User functions must be among the first 2046 definitions" at the
// call's place (without one for a null node).
int function_argument_index(int function, int argument, const Tree* call);
// The same check for a call node: its index must be a user-function number that a
// fargop index can carry.
void check_function_number(const Tree* call);

struct Parameter {
    Parameter() = default;
    ~Parameter();
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // The symbol's name, "" without a symbol.
    const char* name() const;
    int name_length() const;
    ParameterSymbol::Kind kind() const;

    // One entry of the parameter table: number, name padded to width, kind or value
    // class and each definition in descriptor notation; full lists ARRAY and MATRIX
    // elements.
    void print(FILE* file, int width, bool full) const;
    // Builds the dependencies of every parameter of the list, closes them, checks for
    // recursion and orders the list. Returns selfref_param + 65536 * selfref_override,
    // 0 when no definition refers to itself.
    static int param_dependencies(ParameterList& list);

    BString text;                       // empty at creation
    Tree* definition = nullptr;         // the default definition as parsed; owned
    // The expanded default definition; when present it replaces `definition` in the
    // look-ups by compartment. Owned.
    Tree* locked = nullptr;
    int32_t valclass = vclass::Unknown; // the value class
    // Set when a region, layer or layer-region override is stored, and when the
    // parameter depends on one that has overrides.
    uint8_t has_overrides = 0;
    uint8_t has_layer_overrides = 0;    // a layer or layer-region override is stored
    uint8_t referenced = 0;             // marked by copy_params under markparams
    uint8_t no_expand = 0;              // references are never replaced by the definition
    uint8_t movable_point = 0;          // a MOVABLE POINT definition
    // A movable point at a joint of the domain: the mesh node that carries the joint,
    // whose place the point takes; 0 when it lies at no joint.
    int32_t node_tag = 0;
    int32_t number = 0;
    NVector deps;                       // parameters this one depends on, ascending
    const ParameterSymbol* symbol = nullptr;
    TreeVector region_overrides;        // by region number, null where none
    TreeVector layer_overrides;         // by layer number
    TreeVector2 layer_region_overrides; // by layer, then region
    TreeVector compartments;            // expanded definition by compartment
    TreeVector elements;                // ARRAY elements 1 to n
    TreeVector2 compartment_elements;   // expanded ARRAY elements by compartment
    TreeVector2 matrix;                 // MATRIX elements by row, then column
    TreeVector3 compartment_matrices;   // expanded MATRIX elements by compartment
};

class ParameterList {
public:
    static constexpr int kGrowth = 32;   // slots added when the array is full
    static constexpr int kSelfrefOverrideUnit = 65536;

    ParameterList();
    ~ParameterList();
    ParameterList(const ParameterList&) = delete;
    ParameterList& operator=(const ParameterList&) = delete;

    // Appends a parameter of the symbol without a definition; returns its number.
    int add(const ParameterSymbol* symbol);
    // Destroys every parameter, the order and used lists and the tables.
    void release();

    // Stores a definition, taking the tree: region 0 and layer 0 replace the default
    // (false); a layer gives a layer-region override (region given) or a layer
    // override, a region alone a region override. True when an override at that place
    // was replaced.
    bool define(int number, int region, int layer, Tree* tree);
    // Compartment 0 replaces the expanded default; others store the expanded definition
    // of that compartment. Takes the tree; an old one is freed.
    void define_region(int number, int compartment, Tree* tree);

    // The definition for a compartment or region: the compartment's, else the region
    // override, else the default (expanded when stored).
    Tree* get(int number, int compartment) const {
        const Parameter& p = checked(number);
        Tree* fallback = p.locked ? p.locked : p.definition;
        if (compartment > 0) {
            if (compartment <= p.compartments.count()) return p.compartments[compartment] ? p.compartments[compartment] : fallback;
            if (compartment <= p.region_overrides.count())
                return p.region_overrides[compartment] ? p.region_overrides[compartment] : fallback;
        }
        return fallback;
    }
    // The definition as parsed for a region and layer: a layer-region override wins over
    // a layer override, which wins over a region override, which wins over the default.
    Tree* get_at(int number, int region, int layer) const {
        const Parameter& p = checked(number);
        Tree* found = p.definition;
        if (!p.has_overrides) return found;
        if (region > 0 && region <= p.region_overrides.count() && p.region_overrides[region])
            found = p.region_overrides[region];
        if (layer > 0 && layer <= p.layer_overrides.count() && p.layer_overrides[layer]) found = p.layer_overrides[layer];
        if (layer > 0 && layer <= p.layer_region_overrides.count()) {
            const TreeVector& row = p.layer_region_overrides[layer];
            if (region > 0 && region <= row.count() && row[region]) found = row[region];
        }
        return found;
    }
    // The parameter exists and has no overrides.
    bool is_global(int number) const { return number >= 1 && !checked(number).has_overrides; }
    // Changes whenever what a look-up returns may change for a parameter that trees
    // could already refer to (a definition replaced or freed, an override or expanded
    // definition stored), so that answers worked out from the definitions know when
    // they are stale. A parameter's first default definition keeps it: nothing could
    // refer to the parameter before. Unique across lists, never 0.
    uint64_t revision() const { return revision_; }

    // Parameter n; "UNDEFINED PARAM" outside 1 to count.
    Parameter& operator[](int number) { return const_cast<Parameter&>(checked(number)); }
    const Parameter& operator[](int number) const { return checked(number); }
    int count() const { return count_; }
    int capacity() const { return capacity_; }

    // ---- tables ----
    void set_tables(std::unique_ptr<ParameterTables> tables);
    const ParameterTables* tables() const { return tables_.get(); }
    ParameterTables* tables() { return tables_.get(); }
    // Argument code k of table n; "Data tables are not available in this build"
    // without tables.
    int table_code(int table, int k) const;

    // ---- the dependency pass ----
    // The run context that the analysis object of the pass is bound to (the address
    // of the caller's context pointer, as for a Modifier).
    void bind_run(AnalysisContext* const* run) { run_ = run; }
    // The list's analysis object, created on first need.
    Modifier& analyzer();

    // ---- listings ----
    void summarize(FILE* file, bool full) const;
    // The tree dump of every definition: compartments of parameters with overrides,
    // the default of the others.
    void dump_definitions(FILE* file) const;
    void summarize_sizes(FILE* file) const;
    // " %12.12s" with the name; the eleventh name of a line starts a new line with
    // the indentation, and the counter starts again at 1.
    void print_name(FILE* file, int number, int indentation, int& counter) const;

    int32_t selfref_override = 0;   // override of the last self-reference found
    int32_t selfref_param = 0;      // parameter of that self-reference, 0 = none
    int32_t namewidth = 0;          // longest parameter name
    NVector order;                  // all parameters in dependency order
    NVector used;                   // parameters the analysed formulas refer to

private:
    const Parameter& checked(int number) const {
        if (number < 1 || number > count_) undefined_param();
        return *items_[number];
    }
    [[noreturn]] static void undefined_param();
    static uint64_t next_revision();

    uint64_t revision_ = next_revision();
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Parameter>[]> items_;   // 1-based
    std::unique_ptr<ParameterTables> tables_;
    AnalysisContext* const* run_ = nullptr;
    std::unique_ptr<Modifier> analyzer_;
};

// Adds to the set (ascending) every parameter the tree refers to through param and
// stageparam nodes, with its dependencies, and one parameter argument of each table.
void collect_param_refs(const ParameterList& list, const Tree* tree, NVector& set);

// Called at the end of the desktop program's windowed start-up; nothing to do.
void startup_hook();
