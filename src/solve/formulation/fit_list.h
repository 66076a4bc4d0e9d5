// Fit and FitList: the stored-value records behind FIT, SAVE, LUMP, RESOLVE, the
// integrals, the extremes, VAL, EDGE_DISTANCE, JACOBIAN and the boundary positions.
// The descriptor's function calls intern one record per distinct use; the expression
// leaf that stands for the use carries the record's kind (its operator code) and its
// index. The formulation fills the analysed trees and the domain selection, and the
// evaluation of the records keeps their values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/dvector.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/tree_vector.h"

struct Tree;

struct Fit {
    Fit() = default;
    // Frees the key trees and the analysed trees.
    ~Fit();
    Fit(const Fit&) = delete;
    Fit& operator=(const Fit&) = delete;

    // ---- identity and key, set at interning ----
    int32_t index = 0;
    int32_t kind = 0;                   // operator code of the leaf that refers to the record
    Tree* expression = nullptr;         // owned
    Tree* second = nullptr;             // FIT's smoothing weight, VAL's point, a pair's second operand; owned
    int32_t parameter = 0;              // a numeric parameter (the basis order of SAVE)
    double number = 0;                  // a numeric value
    int32_t selector = 0;               // region, layer or surface number given as a number
    char selector_letter = 0;           // 'R', 'L' or 'S' when the selector is one, else 0
    BStringVector names;                // selector names
    std::vector<uint8_t> names_used;    // 1-based, one per name
    TextLoc selector_place;             // the selector in the descriptor
    uint8_t uses_arguments = 0;         // the expression refers to a user function's arguments
    int32_t variables[2] = {};          // u and v of a JACOBIAN record

    // ---- analysis, filled by the formulation ----
    TreeVector regional;                // analysed expression by region, null where excluded
    TreeVector2 jacobian_terms;         // by region, by variable
    uint8_t has_jacobian = 0;

    // ---- domain selection, filled by the selectors ----
    BitVector selected_regions;         // 2D regions, or the bricks in 3D
    BitVector selected_faces;           // 3D domain faces
    BitVector selected_boundaries;      // boundary segments (2D) or edges (3D)

    // ---- values ----
    uint8_t valid = 0;
    double value = 0;
};

class FitList {
public:
    static constexpr int kGrowth = 16;   // slots added when the array is full

    FitList() = default;
    ~FitList() { destroy(); }
    FitList(const FitList&) = delete;
    FitList& operator=(const FitList&) = delete;

    // Destroys every record and the array.
    void destroy();
    // Appends an empty record, which knows its index; its index.
    int grow();

    // Each look-up returns the index of the last record equal in its key, or appends a
    // record holding the key (the other key fields zero). The list takes over the
    // trees it is given: a match frees them.
    int find_numbered(Tree* expression, int parameter, int kind, double number);
    int find_named(Tree* expression, int selector, const BString& name, int kind);
    int find_named_list(Tree* expression, int selector, const BStringVector& names, int kind);
    int find_pair(Tree* expression, Tree* second, int kind);

    // The expression to evaluate for a region: the record's own for region 0, beyond
    // the regional trees or where the region has none; else the region's tree, or its
    // Jacobian term for the variable when one is asked for and exists.
    const Tree* region_tree(int index, int region, int variable) const;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // Record 1 to count; "Index Error" outside.
    Fit& operator[](int index);
    const Fit& operator[](int index) const;

private:
    // The last record accepted by the test, or 0.
    template <class Match>
    int last_matching(Match match) const;
    int add(Tree* expression, Tree* second, int kind);

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Fit>[]> items_;   // 1-based; new slots are null
};
