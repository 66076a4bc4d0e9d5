// BoundaryCondition, BCExprList and BCSetTable: every distinct boundary condition of a
// descriptor is kept once, and every distinct combination of one condition per field
// variable once, as a BC set. Boundary elements carry only a set number; set 0 means
// natural on every variable. The parser adds conditions and sets, the domain builders
// merge and combine sets where boundaries meet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "language/expressions/tree_vector.h"

struct Tree;

// Condition kinds; 2, 4, 5, 6, 8 and 12 are the value-like ones.
namespace bc_kind {
enum : int32_t {
    none = 0,
    natural = 1,
    value = 2,
    jump = 3,
    velocity = 4,
    explicit_value = 5,
    point_value = 6,
    point_load = 7,
    point_velocity = 8,
    equation = 9,
    normal = 10,
    tangential = 11,
    fixed = 12,
};
// " nat(", " val(", ...; " ???(" outside 0 to 12.
const char* dump_label(int kind);
// "NOBC", "NAT", "VAL", ...; "???" outside 0 to 12.
const char* summary_label(int kind);
bool value_like(int kind);
}  // namespace bc_kind

struct BoundaryCondition {
    BoundaryCondition() = default;
    ~BoundaryCondition() { free_contents(); }
    BoundaryCondition(const BoundaryCondition&) = delete;
    BoundaryCondition& operator=(const BoundaryCondition&) = delete;

    // The region's 1-based slot in `regions`; a region not listed is reported to the
    // debug file and raised as "Look Up BC in Unlisted Region".
    int region_slot(int region, FILE* debug = nullptr) const;
    // Frees the tree, the trees of every tree vector, the vectors and texts.
    void free_contents();

    BString text1;                 // texts the formulation does not use
    BString text2;
    Tree* tree = nullptr;          // the formula as parsed
    LVector regions;               // the regions the condition touches; positions are slots
    int32_t kind = bc_kind::none;
    int32_t variable = 0;
    int32_t priority = 0;          // 0 general, 1 or 2 layer or surface qualified, 3 point
    TreeVector values;
    TreeVector residuals;
    TreeVector residual_rates;
    TreeVector2 jacobians;
    TreeVector2 time_jacobians;
    NVector param_refs;
};

// The 1-based list of conditions; number 0 stands for no condition.
class BCExprList {
public:
    static constexpr int kGrowth = 8;

    BCExprList() = default;
    ~BCExprList() { destruct(); }
    BCExprList(const BCExprList&) = delete;
    BCExprList& operator=(const BCExprList&) = delete;

    // The number of a new empty record.
    int append();
    // Frees the record's old tree and stores the tree with the three keys.
    void set_item(int number, Tree* tree, int kind, int variable, int priority);
    // Kind 0 gives 0; an equal record (same keys, same tree) gives its number and the
    // tree is not taken over; otherwise a new record takes the tree.
    int find_or_add(Tree* tree, int kind, int variable, int priority);
    // Frees one record's contents.
    void free_item(int number);
    void destruct();

    int count() const { return count_; }
    // Condition 1 to count; an index error outside.
    BoundaryCondition& operator[](int number);
    const BoundaryCondition& operator[](int number) const;

private:
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<std::unique_ptr<BoundaryCondition>[]> items_;
};

class BCSetTable {
public:
    static constexpr int kGrowth = 8;

    BCSetTable() = default;
    ~BCSetTable() { destruct(); }
    BCSetTable(const BCSetTable&) = delete;
    BCSetTable& operator=(const BCSetTable&) = delete;

    BCExprList& conditions() { return conditions_; }
    const BCExprList& conditions() const { return conditions_; }

    // The set's number: 0 for an empty or all-zero set (not stored), the first equal
    // stored set, or a new copy.
    int intern(const NVector& set);
    // Merges stored set `number` into the working set entry by entry; 0, or the last
    // variable at which the two conflict.
    int merge(NVector& working, int number) const;
    // The number of the set holding both a and b (conflicts are not reported).
    int combine(int a, int b);
    // "BC SET %3d: " and one row per field variable, named from the list.
    void print_set(FILE* file, int number, const BStringVector& variable_names, int field_count) const;
    // The heading and every set, each followed by an empty line.
    void print(FILE* file, const BStringVector& variable_names, int field_count) const;
    // Every condition and set; both counts become 0.
    void destruct();

    int set_count() const { return set_count_; }
    // Set 1 to set_count.
    const NVector& set(int number) const;

private:
    BCExprList conditions_;
    int set_count_ = 0;
    int set_capacity_ = 0;
    std::unique_ptr<NVector[]> sets_;
};
