#include "solve/formulation/bc_sets.h"

#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"

namespace bc_kind {

namespace {
// keep in step with the kind numbers above
const char* const kDumpLabels[] = {" nat(", " nat(", " val(", " jmp(", " vel(", " expl(", " vpt(",
                                   " lpt(", " velpt(", " equ(", " nrm(", " tan(", " fix("};
const char* const kSummaryLabels[] = {"NOBC", "NAT", "VAL", "JMP", "VEL", "EXPL", "VPT",
                                      "LPT", "VELPT", "EQU", "NRM", "TAN", "FIX"};
}  // namespace

const char* dump_label(int kind) { return kind >= none && kind <= fixed ? kDumpLabels[kind] : " ???("; }
const char* summary_label(int kind) { return kind >= none && kind <= fixed ? kSummaryLabels[kind] : "???"; }
bool value_like(int kind) {
    return kind == value || kind == velocity || kind == explicit_value || kind == point_value ||
           kind == point_velocity || kind == fixed;
}

}  // namespace bc_kind

int BoundaryCondition::region_slot(int region, FILE* debug) const {
    for (int i = 1; i <= regions.length(); ++i)
        if (regions[i] == region) return i;
    if (debug) {
        std::fprintf(debug, "UNLISTED REGION %d OF %d:", region, regions.length());
        for (int i = 1; i <= regions.length(); ++i) std::fprintf(debug, " %d", regions[i]);
        std::fputc('\n', debug);
    }
    exec_error("Look Up BC in Unlisted Region");
}

void BoundaryCondition::free_contents() {
    Free_Tree(&tree);
    for (TreeVector* v : {&values, &residuals, &residual_rates}) v->release(true);
    jacobians.release(true);
    time_jacobians.release(true);
    regions.release();
    param_refs.release();
    text1 = BString();
    text2 = BString();
}

int BCExprList::append() {
    if (count_ == capacity_) {
        int grown = capacity_ + kGrowth;
        auto items = std::make_unique<std::unique_ptr<BoundaryCondition>[]>(grown + 1);
        for (int i = 1; i <= count_; ++i) items[i] = std::move(items_[i]);
        items_ = std::move(items);
        capacity_ = grown;
    }
    items_[++count_] = std::make_unique<BoundaryCondition>();
    return count_;
}

void BCExprList::set_item(int number, Tree* tree, int kind, int variable, int priority) {
    BoundaryCondition& c = (*this)[number];
    if (c.tree != tree) Free_Tree(&c.tree);
    c.tree = tree;
    c.kind = kind;
    c.variable = variable;
    c.priority = priority;
}

int BCExprList::find_or_add(Tree* tree, int kind, int variable, int priority) {
    if (kind == bc_kind::none) return 0;
    for (int i = 1; i <= count_; ++i) {
        const BoundaryCondition& c = *items_[i];
        if (c.kind == kind && c.variable == variable && c.priority == priority && Tree::same_tree(c.tree, tree))
            return i;
    }
    int number = append();
    set_item(number, tree, kind, variable, priority);
    return number;
}

void BCExprList::free_item(int number) { (*this)[number].free_contents(); }

void BCExprList::destruct() {
    items_.reset();
    count_ = 0;
    capacity_ = 0;
}

BoundaryCondition& BCExprList::operator[](int number) {
    if (number < 1 || number > count_) index_error(number, count_, "BCExprList", "BoundaryCondition");
    return *items_[number];
}

const BoundaryCondition& BCExprList::operator[](int number) const {
    if (number < 1 || number > count_) index_error(number, count_, "BCExprList", "BoundaryCondition");
    return *items_[number];
}

namespace {

bool all_zero(const NVector& set) {
    for (int i = 1; i <= set.length(); ++i)
        if (set[i] != 0) return false;
    return true;
}

bool same_entries(const NVector& a, const NVector& b) {
    if (a.length() != b.length()) return false;
    for (int i = 1; i <= a.length(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

int BCSetTable::intern(const NVector& set) {
    if (set.length() == 0 || all_zero(set)) return 0;
    for (int i = 1; i <= set_count_; ++i)
        if (same_entries(sets_[i], set)) return i;
    if (set_count_ == set_capacity_) {
        int grown = set_capacity_ + kGrowth;
        auto sets = std::make_unique<NVector[]>(grown + 1);
        for (int i = 1; i <= set_count_; ++i) sets[i].move_from(sets_[i]);
        sets_ = std::move(sets);
        set_capacity_ = grown;
    }
    sets_[++set_count_].assign(set);
    return set_count_;
}

int BCSetTable::merge(NVector& working, int number) const {
    const NVector& stored = set(number);
    if (working.length() < stored.length()) {
        int old = working.length();
        working.resize(stored.length(), stored.length());
        for (int v = old + 1; v <= working.length(); ++v) working[v] = 0;
    }
    int conflict = 0;
    for (int v = 1; v <= stored.length(); ++v) {
        int n = stored[v];
        int w = working[v];
        if (n == 0 || n == w) continue;
        const BoundaryCondition& cn = conditions_[n];
        int kn = cn.kind, pn = cn.priority;
        int kw = w ? conditions_[w].kind : 0;
        int pw = w ? conditions_[w].priority : 0;
        int result = w;
        if (kn == bc_kind::natural) {
            if (w == 0 || (kw == bc_kind::natural && pw < pn)) result = n;
        } else if (kn == bc_kind::jump || kn == bc_kind::point_load) {
            result = n;
        } else if (bc_kind::value_like(kn)) {
            if (bc_kind::value_like(kw)) {
                if (pw < pn) {
                    result = n;
                } else if (!Tree::same_tree(cn.tree, conditions_[w].tree)) {
                    conflict = v;
                }
            } else if (kw != bc_kind::jump) {
                result = n;
            }
        }
        working[v] = static_cast<uint16_t>(result);
    }
    return conflict;
}

int BCSetTable::combine(int a, int b) {
    if (a == 0) return b;
    if (b == 0 || b == a) return a;
    NVector working;
    working.assign(set(a));
    merge(working, b);
    return intern(working);
}

void BCSetTable::print_set(FILE* file, int number, const BStringVector& variable_names, int field_count) const {
    const NVector& s = set(number);
    int width = 3;
    for (int v = 1; v <= field_count && v <= variable_names.length(); ++v)
        width = std::max(width, static_cast<int>(variable_names[v].length()));
    std::fprintf(file, "BC SET %3d: ", number);
    for (int v = 1; v <= field_count; ++v) {
        int n = v <= s.length() ? s[v] : 0;
        const char* label = " nat(";
        if (n) {
            const BoundaryCondition& c = conditions_[n];
            if (c.variable != v) exec_error("BC variable mismatch");
            label = c.kind >= 1 && c.kind <= bc_kind::fixed ? bc_kind::dump_label(c.kind) : " ???(";
        }
        const char* name = v <= variable_names.length() ? variable_names[v].c_str() : "";
        std::fprintf(file, "BC(%*s)=%s%d)\n            ", width, name, label, n);
    }
}

void BCSetTable::print(FILE* file, const BStringVector& variable_names, int field_count) const {
    std::fprintf(file, "\nBOUNDARY CONDITION TAGS with associated BC INDEX\n");
    for (int i = 1; i <= set_count_; ++i) {
        print_set(file, i, variable_names, field_count);
        std::fputc('\n', file);
    }
}

void BCSetTable::destruct() {
    conditions_.destruct();
    sets_.reset();
    set_count_ = 0;
    set_capacity_ = 0;
}

const NVector& BCSetTable::set(int number) const {
    if (number < 1 || number > set_count_) index_error(number, set_count_, "BCSetTable", "BC set");
    return sets_[number];
}
