/*
 * Interns stored-value records so that equal uses share one record, and keeps the derivative trees
 * found for them. A look-up hashes kind and expression to a bucket, tests its records newest
 * first, and either frees the trees it was given or appends a record that owns them. Records are
 * numbered from 1 and filed in buckets only at the next look-up. The read side then picks the tree
 * for a region and closes lists of record numbers over the dependencies stored in the records.
 */
#include "solve/formulation/fit_list.h"

#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"

Fit::~Fit() {
    Free_Tree(&expression);
    Free_Tree(&second);
    reset_analysis();
}

namespace {

// Row `region` of the table, the table and the row grown as needed to `length`.
TreeVector& sized_row(TreeVector2& table, int region, int length) {
    // Growing the table comes before the row reference is taken, so the reference is to the row in
    // its final place.
    if (table.count() < region) table.resize(region, region);
    TreeVector& row = table[region];
    if (row.count() < length) row.resize(length, length);
    return row;
}

}  // namespace

// Takes ownership on every path: the tree ends up in a slot or is freed, so the caller must not
// use it afterwards.
void Fit::store_derivative(int region, int selector, Tree* derivative, int variables) {
    if (selector >= 1 && selector <= kCoordinateTerms) {
        sized_row(coordinate_terms, region, kCoordinateTerms).replace(selector, derivative);
        return;
    }
    // With 5 variables, selector -3 fills slot 3; selectors 0, 8 and -6 name no slot and their
    // tree is freed.
    int variable = -selector;
    if (variable < 1 || variable > variables) {
        Free_Tree(&derivative);
        return;
    }
    sized_row(jacobian_terms, region, variables).replace(variable, derivative);
    has_jacobian = 1;
}

// The key (kind, expression, names, numbers) is left alone, so the record can still be found and
// analysed again.
void Fit::reset_analysis() {
    regional.release(true);
    jacobian_terms.release(true);
    coordinate_terms.release(true);
    has_jacobian = 0;
    dependencies.resize(0, 0);
    dependent_variables.resize(0, 0);
    level = 1;
    solution_dependent = 0;
    path = nullptr;
}

// The buckets and the filed count must go with the records: numbering restarts at 1, and a stale
// count would leave new records unfiled.
void FitList::destroy() {
    items_.reset();
    count_ = capacity_ = 0;
    buckets_.clear();
    indexed_ = 0;
}

int FitList::grow() {
    if (count_ >= capacity_) {
        int capacity = capacity_ + kGrowth;
        // One extra slot because entry 0 stays unused. Only the pointers move, so a Fit& held by a
        // caller survives growth.
        auto items = std::make_unique<std::unique_ptr<Fit>[]>(capacity + 1);
        for (int i = 1; i <= count_; ++i) items[i] = std::move(items_[i]);
        items_ = std::move(items);
        capacity_ = capacity;
    }
    ++count_;
    items_[count_] = std::make_unique<Fit>();
    items_[count_]->index = count_;
    return count_;
}

Fit& FitList::operator[](int index) {
    if (index < 1 || index > count_) index_error(index, count_, "FitList", "record");
    return *items_[index];
}

const Fit& FitList::operator[](int index) const { return const_cast<FitList&>(*this)[index]; }

namespace {

// The shape of a tree: a sum over its nodes of a mix of each node's operator and
// derivative marks, so that the order of commuting operands does not change it.
// Argument chain links are passed over and a subexpression reference stands for its
// target, as the structural comparison treats them.
uint64_t tree_shape(const Tree* root) {
    uint64_t sum = 0;
    // An explicit stack keeps deep trees from exhausting the call stack; the visiting order is
    // irrelevant to a sum.
    std::vector<const Tree*> open;
    if (root) open.push_back(root);
    while (!open.empty()) {
        const Tree* t = open.back();
        open.pop_back();
        if (t->op == ops::subref) {
            if (t->left) open.push_back(t->left);
            continue;
        }
        if (t->op != ops::argchain) {
            uint64_t h = (static_cast<uint64_t>(t->op) << 32) ^ (static_cast<uint64_t>(t->dc1) << 24) ^
                         (static_cast<uint64_t>(t->dc2) << 16) ^ (static_cast<uint64_t>(t->dc3) << 8) ^ t->du1;
            h *= 0x9E3779B97F4A7C15ull;   // spread the fields before they are summed
            // The shift and xor matter as much as the product: a product alone is linear, so
            // operator codes 2 and 5 would sum to the same as 3 and 4.
            sum += h ^ (h >> 29);
        }
        for (int k = 1; k <= t->nleaf && k <= 3; ++k)
            if (const Tree* child = t->leaf(k)) open.push_back(child);
    }
    return sum;
}

}  // namespace

// A null expression has shape 0, leaving the kind as key. Unequal trees may share a key, a - b and
// b - a for instance, so callers must still compare in full.
uint64_t FitList::bucket_key(int kind, const Tree* expression) {
    return tree_shape(expression) * 31 + static_cast<uint64_t>(kind);
}

// A record made directly by grow() needs its kind and expression set before the next look-up,
// since it is filed once under the values it has then. Appending in number order keeps each bucket
// ascending.
void FitList::index_new_records() {
    for (; indexed_ < count_; ++indexed_) {
        const Fit& fit = *items_[indexed_ + 1];
        buckets_[bucket_key(fit.kind, fit.expression)].push_back(indexed_ + 1);
    }
}

template <class Match>
int FitList::last_matching(int kind, const Tree* expression, Match match) {
    index_new_records();
    auto bucket = buckets_.find(bucket_key(kind, expression));
    if (bucket == buckets_.end()) return 0;
    const std::vector<int32_t>& numbers = bucket->second;
    // Walking backwards over ascending numbers makes the newest match win.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        if (match(*items_[*it])) return *it;
    return 0;
}

int FitList::add(Tree* expression, Tree* second, int kind) {
    int index = grow();
    Fit& fit = *items_[index];
    fit.expression = expression;
    fit.second = second;
    fit.kind = kind;
    return index;
}

// The number is compared exactly, without tolerance, so values differing in the last bit get
// separate records.
int FitList::find_numbered(Tree* expression, int parameter, int kind, double number) {
    int found = last_matching(kind, expression, [&](const Fit& f) {
        return f.kind == kind && f.parameter == parameter && f.number == number && !f.second &&
               Tree::same_tree(f.expression, expression);
    });
    if (found) {
        // The tree is freed only after the search, which compares against it.
        Free_Tree(&expression);
        return found;
    }
    int index = add(expression, nullptr, kind);
    items_[index]->parameter = parameter;
    items_[index]->number = number;
    return index;
}

// Goes through the list form so that a single name and a one-entry list share a record.
int FitList::find_named(Tree* expression, int selector, const BString& name, int kind) {
    BStringVector names;
    names.create(0, 1);
    names.push(name);
    return find_named_list(expression, selector, names, kind);
}

// Names are compared position by position: the same names in another order make another record.
int FitList::find_named_list(Tree* expression, int selector, const BStringVector& names, int kind) {
    int found = last_matching(kind, expression, [&](const Fit& f) {
        if (f.kind != kind || f.selector != selector || f.names.length() != names.length() || f.second) return false;
        for (int k = 1; k <= names.length(); ++k)
            if (!(f.names[k] == names[k])) return false;
        return Tree::same_tree(f.expression, expression);
    });
    if (found) {
        Free_Tree(&expression);
        return found;
    }
    int index = add(expression, nullptr, kind);
    Fit& fit = *items_[index];
    fit.selector = selector;
    fit.names.create(0, names.length());
    for (int k = 1; k <= names.length(); ++k) fit.names.push(names[k]);
    // One entry more than there are names, so that the flags share the names' 1-based index.
    fit.names_used.assign(names.length() + 1, 0);
    return index;
}

// The operands are not interchangeable: a pair given in reverse order is a different key.
int FitList::find_pair(Tree* expression, Tree* second, int kind) {
    int found = last_matching(kind, expression, [&](const Fit& f) {
        return f.kind == kind && Tree::same_tree(f.expression, expression) && Tree::same_tree(f.second, second);
    });
    if (found) {
        Free_Tree(&expression);
        Free_Tree(&second);
        return found;
    }
    return add(expression, second, kind);
}

// The tree returned still belongs to the record. A missing Jacobian term yields the region's plain
// tree, which the caller cannot tell apart by the result alone.
const Tree* FitList::region_tree(int index, int region, int variable) const {
    const Fit& fit = (*this)[index];
    if (region <= 0 || region > fit.regional.count() || !fit.regional[region]) return fit.expression;
    if (variable > 0 && fit.has_jacobian && region <= fit.jacobian_terms.count()) {
        const TreeVector& terms = fit.jacobian_terms[region];
        int v = static_cast<uint8_t>(variable);
        if (v <= terms.count() && terms[v]) return terms[v];
    }
    return fit.regional[region];
}

void FitList::add_dependencies(NVector& list) const {
    // The length is read afresh each pass, so appended records are visited too. If 2 uses 5, and 5
    // uses 2 and 7, the list {2} becomes {2, 5, 7}; the duplicate test also ends cycles.
    for (int k = 1; k <= list.length(); ++k) {
        int record = list[k];
        if (record < 1 || record > count_) continue;
        const LVector& uses = items_[record]->dependencies;
        for (int d = 1; d <= uses.length(); ++d)
            if (uses[d] != 0 && !list.find(static_cast<uint16_t>(uses[d]))) list.push(static_cast<uint16_t>(uses[d]));
    }
}

// Looks only at the numbers listed; an integral used indirectly is caught only if add_dependencies
// has closed the list first.
void FitList::check_time_integrals(const NVector& list) const {
    for (int k = 1; k <= list.length(); ++k) {
        int record = list[k];
        if (record < 1 || record > count_ || items_[record]->kind != ops::timeint) continue;
        tree_node_error(items_[record]->expression,
                        "Implicit dependences of variables\nin TIME_INTEGRALs are illegal.\nUse a GLOBAL VARIABLE.");
    }
}
