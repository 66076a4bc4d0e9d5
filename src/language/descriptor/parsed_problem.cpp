/*
 * Files initial value and rate trees by variable number, taking ownership of each; the destructors
 * release what is still held.
 */
#include "language/descriptor/parsed_problem.h"

#include "language/expressions/tree.h"

namespace {

constexpr int kGrowth = 8;

void store(TreeVector& trees, int variable, Tree* tree) {
    if (trees.count() < variable) {
        int old = trees.count();
        // When the capacity is too small, variable 5 asks for 13; otherwise 0 is passed.
        trees.resize(variable, trees.capacity() < variable ? variable + kGrowth : 0);
        // Skipped slots must be null, and so must the target, which is read below before it is
        // written.
        for (int i = old + 1; i <= variable; ++i) trees[i] = nullptr;
    }
    // Storing the same tree again must not free it, or the slot would keep a dead pointer.
    if (trees[variable] != tree) Free_Tree(&trees[variable]);
    trees[variable] = tree;
}

}  // namespace

ParsedOptimiser::~ParsedOptimiser() { Free_Tree(&objective); }

ParsedProblem::ParsedProblem() { groups.init_table(nullptr); }

ParsedProblem::~ParsedProblem() {
    initial_values.release(true);
    initial_rates.release(true);
    Free_Tree(&initial_eigenvalue);
}

void ParsedProblem::define_initial_value(int variable, Tree* tree, bool is_rate) {
    store(is_rate ? initial_rates : initial_values, variable, tree);
    if (!is_rate) return;
    if (has_initial_rate.length() < variable) {
        int old = has_initial_rate.length();
        has_initial_rate.resize(variable, variable + kGrowth);
        // Variables passed over read as having no initial rate.
        for (int i = old + 1; i <= variable; ++i) has_initial_rate[i] = 0;
    }
    has_initial_rate[variable] = 1;
}
