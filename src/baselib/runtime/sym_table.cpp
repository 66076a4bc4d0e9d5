/*
 * Keeps names in balanced search trees and stacks those trees so that inner scopes hide outer
 * ones. Lookup and insertion walk a tree in the single order that compare_key defines, so a change
 * there affects both. An insertion first links the node, then corrects the balances from the
 * critical node down, and rotates there if that node leaned too far. The nest asks its tables from
 * depth_ down to 1.
 */
#include "baselib/runtime/sym_table.h"

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace {

// -1, 0 or 1 as the key (hash, name) is below, equal to or above the node's.
int compare_key(uint32_t hash, const BString& name, const SymNode& node) {
    // The hash decides first and names are compared only when the hashes are equal, so walking the
    // tree in order does not list names alphabetically.
    if (hash != node.hash()) return hash < node.hash() ? -1 : 1;
    int c = name.compare(node.name());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// ---- SymNode ----

void SymNode::dump(const SymNode* node, FILE* file, int depth) {
    if (!node) return;
    std::fprintf(file, "%8p hash=%8x  (%8p,%8p)%3d%2d  %8p|%s\n", static_cast<const void*>(node), node->hash_,
                 static_cast<const void*>(node->less_), static_cast<const void*>(node->greater_), depth,
                 node->balance_, static_cast<const void*>(node->name_.text()), node->name_.c_str());
    dump(node->less_, file, depth + 1);
    dump(node->greater_, file, depth + 1);
}

// ---- SymTable ----

SymTable::SymTable() : owner_(static_cast<int16_t>(current_thread_index(-1))) {}

SymTable::~SymTable() { delete_subtree(root_); }

void SymTable::delete_subtree(SymNode* node) {
    if (!node) return;
    // Both children go before the node, because its pointers to them are gone once it is deleted.
    delete_subtree(node->less_);
    delete_subtree(node->greater_);
    delete node;
}

void SymTable::clear() {
    delete_subtree(root_);
    root_ = nullptr;
}

SymNode* SymTable::find(const BString& name, uint32_t hash) const {
    SymNode* p = root_;
    while (p) {
        int c = compare_key(hash, name, *p);
        if (c == 0) return p;
        p = c < 0 ? p->less_ : p->greater_;
    }
    return nullptr;
}

// Height-balanced insertion with at most one single or double rotation at the deepest
// node of the path whose balance was not even (the critical node).
SymNode* SymTable::insert(SymNode* n) {
    if (!root_) {
        root_ = n;
        return n;
    }
    SymNode* critical = root_;
    SymNode* critical_parent = nullptr;
    for (SymNode* p = root_;;) {
        int c = compare_key(n->hash_, n->name_, *p);
        if (c == 0) {
            // Only the first walk has run, and it changes no balance, so a duplicate leaves the
            // tree exactly as it was.
            delete n;
            return p;
        }
        SymNode*& child = c < 0 ? p->less_ : p->greater_;
        if (!child) {
            child = n;
            break;
        }
        if (child->balance_ != SymNode::even) {
            critical = child;
            critical_parent = p;
        }
        p = child;
    }
    const int d = compare_key(n->hash_, n->name_, *critical) < 0 ? SymNode::less_high : SymNode::greater_high;
    const int other = d == SymNode::less_high ? SymNode::greater_high : SymNode::less_high;
    SymNode* s = d == SymNode::less_high ? critical->less_ : critical->greater_;
    // Every node between the critical one and the new one was even, so each now leans towards the
    // side the new node took.
    for (SymNode* r = s; r != n;) {
        bool less = compare_key(n->hash_, n->name_, *r) < 0;
        r->balance_ = less ? SymNode::less_high : SymNode::greater_high;
        r = less ? r->less_ : r->greater_;
    }
    if (critical->balance_ == SymNode::even) {
        critical->balance_ = static_cast<uint8_t>(d);
        return n;
    }
    // The node went to the shorter side: the subtree keeps its height, and nothing above it needs
    // correcting.
    if (critical->balance_ != d) {
        critical->balance_ = SymNode::even;
        return n;
    }
    SymNode* top;
    // Inserting hashes 10, 20, 30 ends here: 10 is critical, s is 20 and leans the same way, so 20
    // becomes the top with 10 and 30 below it.
    if (s->balance_ == d) {   // single rotation
        if (d == SymNode::less_high) {
            critical->less_ = s->greater_;
            s->greater_ = critical;
        } else {
            critical->greater_ = s->less_;
            s->less_ = critical;
        }
        critical->balance_ = s->balance_ = SymNode::even;
        top = s;
    } else {                  // double rotation
        // With hashes 10, 30, 20, s is 30 but leans back towards 10, so its inner child r, here
        // 20, is lifted above both.
        SymNode* r;
        if (d == SymNode::less_high) {
            r = s->greater_;
            s->greater_ = r->less_;
            r->less_ = s;
            critical->less_ = r->greater_;
            r->greater_ = critical;
        } else {
            r = s->less_;
            s->less_ = r->greater_;
            r->greater_ = s;
            critical->greater_ = r->less_;
            r->less_ = critical;
        }
        // The two subtrees of r are shared out between critical and s, and whichever gets the
        // shorter one leans away from it. If r is the new node itself, both end even.
        critical->balance_ = static_cast<uint8_t>(r->balance_ == d ? other : SymNode::even);
        s->balance_ = static_cast<uint8_t>(r->balance_ == other ? d : SymNode::even);
        r->balance_ = SymNode::even;
        top = r;
    }
    if (!critical_parent)
        root_ = top;
    else if (critical_parent->less_ == critical)
        critical_parent->less_ = top;
    else
        critical_parent->greater_ = top;
    return n;
}

// ---- SymTableNest ----

SymTableNest::SymTableNest() : owner_(static_cast<int16_t>(current_thread_index(-1))) {}

SymTableNest::~SymTableNest() = default;

SymTable* SymTableNest::nest() {
    TRACE_OWNED("symtab::nest", owner_);
    if (depth_ >= capacity_) {
        std::unique_ptr<std::unique_ptr<SymTable>[]> tables(new std::unique_ptr<SymTable>[capacity_ + kGrowth + 1]);
        // Only the owning pointers move, so table addresses returned by nest stay valid. Position
        // 0 is unused, hence the extra slot.
        for (int i = 0; i <= capacity_ && tables_; ++i) tables[i] = std::move(tables_[i]);
        tables_ = std::move(tables);
        capacity_ += kGrowth;
    }
    ++depth_;
    tables_[depth_] = std::make_unique<SymTable>();
    return tables_[depth_].get();
}

SymTable* SymTableNest::unnest() {
    if (depth_ == 0) return nullptr;
    tables_[depth_].reset();
    --depth_;
    return depth_ > 0 ? tables_[depth_].get() : nullptr;
}

SymNode* SymTableNest::find(const BString& name, uint32_t hash) const {
    for (int i = depth_; i >= 1; --i)
        if (SymNode* node = tables_[i]->find(name, hash)) return node;
    return nullptr;
}

void SymTableNest::release(bool with_entries) {
    TRACE_OWNED("symtab::release", owner_);
    if (tables_) {
        if (!with_entries) rt_trap("SymTable release no-subfree is not implemented");
        for (int i = depth_; i >= 1; --i) tables_[i].reset();
        tables_.reset();
    }
    depth_ = 0;
    capacity_ = 0;
}

void SymTableNest::resize() {
    TRACE_OWNED("symtab::resize", owner_);
    throw RTException("RESIZE SymTableNest", stop_exec);
}
