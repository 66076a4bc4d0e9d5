// Symbol tables: a SymTable is a height-balanced binary search tree of SymNodes keyed
// by the name's hash and then the name; a SymTableNest is a stack of tables searched
// from the innermost outwards, which gives nested scopes. The descriptor symbol table
// derives from SymTable and its entries from SymNode; a table deletes its nodes
// through their virtual destructor, so derived entries are destroyed as what they are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"

class SymNode {
public:
    enum Balance : uint8_t { even = 0, less_high = 1, greater_high = 2 };

    SymNode() = default;
    // SymNode_name_hash: the name with a given hash.
    SymNode(const BString& name, uint32_t hash) : name_(name), hash_(hash) {}
    // SymNode_name: the name with its BString::hash.
    explicit SymNode(const BString& name) : name_(name), hash_(name.hash()) {}
    // Frees the name only; the children are the table's.
    virtual ~SymNode() = default;
    SymNode(const SymNode&) = delete;
    SymNode& operator=(const SymNode&) = delete;

    // One line per node of the subtree, the node first, then its less and greater subtrees.
    static void dump(const SymNode* node, FILE* file, int depth);

    const BString& name() const { return name_; }
    uint32_t hash() const { return hash_; }
    int balance() const { return balance_; }
    SymNode* less() const { return less_; }
    SymNode* greater() const { return greater_; }

private:
    friend class SymTable;

    SymNode* greater_ = nullptr;
    SymNode* less_ = nullptr;
    BString name_;
    uint32_t hash_ = 0;
    uint8_t balance_ = even;
};

class SymTable {
public:
    SymTable();
    virtual ~SymTable();
    SymTable(const SymTable&) = delete;
    SymTable& operator=(const SymTable&) = delete;

    SymNode* find(const BString& name, uint32_t hash) const;
    // Takes the node; when the name is present the node is deleted and the existing
    // one returned, so callers compare the result with what they passed.
    SymNode* insert(SymNode* node);
    void clear();

    SymNode* root() const { return root_; }
    int owner() const { return owner_; }

private:
    static void delete_subtree(SymNode* node);

    SymNode* root_ = nullptr;
    int16_t owner_ = 0;
};

// Traced under the names "symtab::nest", "symtab::release" and "symtab::resize".
class SymTableNest {
public:
    static constexpr int kGrowth = 10;

    SymTableNest();
    ~SymTableNest();
    SymTableNest(const SymTableNest&) = delete;
    SymTableNest& operator=(const SymTableNest&) = delete;

    // Opens a new, empty innermost table (symtab::nest).
    SymTable* nest();
    // Deletes the innermost table; the table now innermost, or null (symtab::unnest).
    SymTable* unnest();
    // The first hit from the innermost table outwards.
    SymNode* find(const BString& name, uint32_t hash) const;
    // Empties the nest; only with_entries is supported while it has storage (symtab::release).
    void release(bool with_entries);
    // Not supported: raises "RESIZE SymTableNest" (symtab::resize).
    [[noreturn]] void resize();

    int depth() const { return depth_; }
    int capacity() const { return capacity_; }
    SymTable* table(int position) const { return tables_[position].get(); }
    int owner() const { return owner_; }

private:
    int depth_ = 0;
    int capacity_ = 0;
    std::unique_ptr<std::unique_ptr<SymTable>[]> tables_;   // positions 1 to capacity
    int16_t owner_ = 0;
};
