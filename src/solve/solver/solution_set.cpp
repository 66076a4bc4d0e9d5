/*
 * Sizes, copies and frees the solution vectors of a run, for single sets and for numbered lists of
 * them. Sizing fixes how many coefficient vectors a block has, and resize_elements then sets their
 * length, so it has to come second: on an empty block it does nothing. The list forwards each call
 * to its sets from 1 up, which leaves spare set 0 unsized until a caller sizes it directly.
 */
#include "solve/solver/solution_set.h"

#include "baselib/runtime/trace_stack.h"

namespace {

// n vectors in the block: the vectors kept keep their contents, new ones are empty.
void size_block(DVector2& block, int n) {
    if (block.length() != n) block.Resize(n, 0);
}

// n values when n is positive and differs: new entries 0, the storage never shrinks.
void size_globals(DVector& globals, int n) {
    if (n <= 0 || n == globals.length()) return;
    int old = globals.length();
    globals.resize(n, 0);
    // Growing from 3 to 5 clears entries 4 and 5; when shrinking, the loop does not run.
    for (int i = old + 1; i <= n; ++i) globals[i] = 0;
}

void resize_block(DVector2& block, int length, int capacity) {
    for (int i = 1; i <= block.length(); ++i) {
        DVector& v = block[i];
        // A vector of the right length is still resized when its capacity is too small.
        if (v.length() != length || v.capacity() < capacity) v.resize(length, capacity);
    }
}

// A copy of the source's values; an empty source leaves the destination as it is.
void copy_globals(DVector& to, const DVector& from) {
    if (from.length() == 0) return;
    to.resize(from.length(), 0);
    for (int i = 1; i <= from.length(); ++i) to[i] = from[i];
}

}  // namespace

SolutionSet::SolutionSet(int nvars, int nglobals, bool with_rates) { size(nvars, nglobals, with_rates, nullptr); }

SolutionSet::~SolutionSet() { release(); }

void SolutionSet::release() {
    spare_b.release();
    spare_a.release();
    global_rates.release();
    globals.release();
    rates.Release(true);
    values.Release(true);
}

void SolutionSet::size(int nvars, int nglobals, bool with_rates, const BVector* counts) {
    // Replaced on every call, so sizing with null drops the earlier counts.
    basis_sizes = counts;
    size_block(values, nvars);
    size_globals(globals, nglobals);
    // Rates from an earlier sizing stay in place; they are not freed here.
    if (!with_rates) return;
    size_block(rates, nvars);
    size_globals(global_rates, nglobals);
}

void SolutionSet::size_named(int nvars, int nglobals, bool with_rates, const BVector* counts, const char* set_name) {
    name = set_name;
    size(nvars, nglobals, with_rates, counts);
}

// The name, basis_sizes and the spares are not copied. A source without rates leaves this set's
// old rates standing.
void SolutionSet::copy_from(const SolutionSet& source, ServiceThreadVector* pool) {
    values.copy(source.values, pool);
    if (source.rates.length() > 0) rates.copy(source.rates, pool);
    copy_globals(globals, source.globals);
    copy_globals(global_rates, source.global_rates);
}

void SolutionSet::resize_elements(int length, int capacity) {
    resize_block(values, length, capacity);
    resize_block(rates, length, capacity);
}

// ---- the list ----

SolutionSetList::~SolutionSetList() {
    TRACE("SolutionSetList::~SolutionSetList");
    destroy();
}

void SolutionSetList::create(int n) {
    // One extra element makes room for set 0: create(3) allocates sets 0 to 3.
    sets_ = std::make_unique<SolutionSet[]>(n + 1);
    count_ = allocated_ = n;
}

void SolutionSetList::size_each(int nvars, int nglobals, bool with_rates, const BVector* counts) {
    for (int i = 1; i <= count_; ++i) sets_[i].size(nvars, nglobals, with_rates, counts);
}

void SolutionSetList::size_all(int nvars, int nglobals, bool with_rates, const BVector* counts,
                               const char* set_name) {
    for (int i = 1; i <= count_; ++i) sets_[i].size_named(nvars, nglobals, with_rates, counts, set_name);
}

void SolutionSetList::resize_elements(int length, int capacity) {
    for (int i = 1; i <= count_; ++i) sets_[i].resize_elements(length, capacity);
}

void SolutionSetList::destroy() {
    // The test lets destroy run on an empty list or a second time, as the destructor does after an
    // explicit call.
    if (sets_)
        for (int i = allocated_; i >= 0; --i) sets_[i].release();
    sets_.reset();
    count_ = allocated_ = 0;
}
