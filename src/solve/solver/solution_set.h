// SolutionSet: one complete state of the variables of a run: the coefficients of every
// field variable (one vector per variable, indexed by global coefficient number), the
// values of the global variables and, in time-dependent runs, a second block of the
// same shape with their time derivatives. The run context owns the current solution
// "uset", the time levels "usetn", "usetm", "usetl" and the saved iterate "usave";
// a SolutionSetList numbers the sets of the eigenvectors ("eigu").
//
// Sizing fixes only the number of coefficient vectors: the computational mesh sizes the
// vectors registered with it to its coefficient count.
#pragma once

#include <memory>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"

class ServiceThreadVector;

class SolutionSet {
public:
    SolutionSet() = default;
    // construct, then size without the coefficient counts.
    SolutionSet(int nvars, int nglobals, bool with_rates);
    ~SolutionSet();
    SolutionSet(const SolutionSet&) = delete;
    SolutionSet& operator=(const SolutionSet&) = delete;

    // Frees the vectors: the spares, the global rates and values, then both blocks.
    void release();
    // nvars coefficient vectors (those kept keep their contents, new ones are empty);
    // globals resized to nglobals when that is positive and differs (new entries 0,
    // storage never shrinks; with 0 they keep their length); the rates block likewise
    // with with_rates.
    void size(int nvars, int nglobals, bool with_rates, const BVector* counts);
    void size_named(int nvars, int nglobals, bool with_rates, const BVector* counts, const char* set_name);
    // The source's coefficients vector by vector (this set takes its vector count), its
    // rates when it has any, its globals and global rates when not empty. With a pool of
    // two or more workers each vector is copied in parallel over index ranges.
    void copy_from(const SolutionSet& source, ServiceThreadVector* pool);
    // Every coefficient vector of both blocks to the length, where its length differs or
    // its capacity is below the capacity asked.
    void resize_elements(int length, int capacity);

    const BVector* basis_sizes = nullptr;   // coefficients per cell of each variable; not owned
    DVector2 values;
    DVector2 rates;
    DVector globals;
    DVector global_rates;
    DVector spare_a;
    DVector spare_b;
    const char* name = nullptr;             // not owned
};

class SolutionSetList {
public:
    SolutionSetList() = default;
    ~SolutionSetList();
    SolutionSetList(const SolutionSetList&) = delete;
    SolutionSetList& operator=(const SolutionSetList&) = delete;

    // n sets numbered 1 to n, and the spare set 0; called once on an empty list.
    void create(int n);
    void size_each(int nvars, int nglobals, bool with_rates, const BVector* counts);
    void size_all(int nvars, int nglobals, bool with_rates, const BVector* counts, const char* set_name);
    void resize_elements(int length, int capacity);
    // Releases every set from the last down to the spare and frees the array.
    void destroy();

    SolutionSet& operator[](int i) { return sets_[i]; }
    const SolutionSet& operator[](int i) const { return sets_[i]; }
    int count() const { return count_; }
    int allocated() const { return allocated_; }

private:
    int count_ = 0;
    int allocated_ = 0;
    std::unique_ptr<SolutionSet[]> sets_;   // 0 to allocated
};
