// The lists that describe the unknowns of a run. NamedVarList holds one record per
// declared variable and per global quantity, in declaration order; the number of an
// entry is the index of the varble and globalvar nodes that refer to it.
// VariableSetList groups the unknowns into numbered sets, each a row of bits over the
// variable numbers with an identifier: the solution stages decide with it which
// variables are solved together, and the evaluator tests membership in it. Both are
// built on the job's thread and read afterwards; neither carries a lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_matrices.h"
#include "baselib/containers/integer_vectors.h"

class IDRecord;
struct TextLoc;

// One declared variable (kind 1) or global (kind 2).
struct NamedVar {
    static constexpr int kVariable = 1;
    static constexpr int kGlobal = 2;

    BString name;                          // copy of the declared name
    const IDRecord* symbol = nullptr;      // the declaring symbol
    std::shared_ptr<const TextLoc> place;  // where it was declared
    int32_t kind = 0;
    uint8_t is_global = 0;
    uint8_t is_variable = 0;
    // 1.0 at creation; the stages that use the record give it its meaning.
    double factor = 1.0;
    DVector values;                        // empty at creation
};

class NamedVarList {
public:
    static constexpr int kGrowth = 32;   // slots added when the array is full

    NamedVarList() = default;
    ~NamedVarList() { release(); }
    NamedVarList(const NamedVarList&) = delete;
    NamedVarList& operator=(const NamedVarList&) = delete;

    // Appends a record with the symbol's name (given with it), the symbol, the place and
    // the kind; returns the new entry's number.
    int add(const IDRecord* symbol, const BString& name, std::shared_ptr<const TextLoc> place, int kind);
    // Destroys every entry and the array; count and capacity become 0.
    void release();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // Entry n, 1 to count.
    NamedVar& operator[](int n) { return *entries_[n]; }
    const NamedVar& operator[](int n) const { return *entries_[n]; }

private:
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<std::unique_ptr<NamedVar>[]> entries_;   // 1-based
};

class VariableSetList {
public:
    static constexpr int kBitsPerWord = 32;

    VariableSetList() = default;
    // n sets of nbits variables with room for capacity sets.
    VariableSetList(int n, int nbits, int capacity);
    // n sets of nbits variables under a label.
    VariableSetList(int n, int nbits, const char* label);
    VariableSetList(const VariableSetList&) = delete;
    VariableSetList& operator=(const VariableSetList&) = delete;

    // Room for max(cap, n) sets of nbits variables; existing sets keep their rows.
    void resize(int n, int nbits, int cap);
    void resize_named(const char* label, int n, int nbits);
    // Releases the identifiers and rows; count, capacity and nbits become 0.
    void clear();

    // Sets bit v of set s; "Bad call to VariableSetList::set" for a set outside 1 to
    // count or a variable outside 0 to nbits.
    void set(int s, int v);
    // Whether bit v of set s is set; false for numbers outside the list.
    bool test(int s, int v) const;
    // The next member of set s after v, 0 after the last.
    int next_member(int s, int v) const;
    // Whether set s has any member (false when nbits is negative).
    bool is_nonempty(int s) const;
    // Appends a set with that identifier and no members; returns the new count.
    int push(int id);
    // The number of the first set with that identifier, else push(id).
    int find_or_push(int id);
    // Every identifier becomes its set number and every row is cleared.
    void renumber();
    // "%s DB=%d\n" with the label and the DEBUG VARSETS value, then the sets in
    // column-major order, `columns` per line.
    void print(FILE* file, const char* label, int columns) const;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int nbits() const { return nbits_; }
    const char* name() const { return name_; }
    // Identifier of set s.
    int id(int s) const { return ids_[s]; }

private:
    int words_per_row() const { return nbits_ / kBitsPerWord + 1; }
    bool holds(int s, int v) const { return s >= 1 && s <= count_ && v >= 0 && v <= nbits_; }

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t nbits_ = 0;
    const char* name_ = nullptr;
    LVector ids_;
    LMatrix bits_;
};
