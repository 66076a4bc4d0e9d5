// Scopes of the analysis object's shared state, used by the classifier and the
// inliner: each opens a piece of state on construction and closes it on every exit,
// so an error leaves the object as it was before the operation that raised. Also the
// operator set that both read through to a reduction record's tree.
#pragma once

#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"

// The reduction operators whose value is a FIT, integral or extremum record's tree.
inline bool is_fit_record(int op) {
    switch (op) {
        case ops::fitfun: case ops::SAVE: case ops::LUMP: case ops::globalmin: case ops::globalmax:
        case ops::gminspot: case ops::gmaxspot: case ops::timemin: case ops::timemax: case ops::tminspot:
        case ops::tmaxspot: case ops::volint: case ops::surfint: case ops::bdryint: case ops::timeint:
        case ops::jelem:
            return true;
        default:
            return false;
    }
}

// The recursion counter of the rewriting methods.
class RecursionDepthScope {
public:
    explicit RecursionDepthScope(int32_t& depth) : depth_(depth) { ++depth_; }
    ~RecursionDepthScope() { --depth_; }
    RecursionDepthScope(const RecursionDepthScope&) = delete;
    RecursionDepthScope& operator=(const RecursionDepthScope&) = delete;

private:
    int32_t& depth_;
};

// One user-function call being inlined: a new call level with the function's number
// and the arguments of its chain (borrowed from the chain, one per argchain link).
class CallLevelScope {
public:
    CallLevelScope(Modifier& m, int function, Tree* chain) : m_(m), level_(++m.calldepth) {
        int count = 0;
        for (Tree* link = chain; link && link->op == ops::argchain; link = link->right)
            m.callargs[level_][++count] = link->left;
        m.callfunc[level_] = function;
        m.callargc[level_] = count;
    }
    ~CallLevelScope() {
        for (Tree*& argument : m_.callargs[level_]) argument = nullptr;
        m_.callfunc[level_] = 0;
        m_.callargc[level_] = 0;
        m_.level_busy_[level_] = false;
        --m_.calldepth;
    }
    CallLevelScope(const CallLevelScope&) = delete;
    CallLevelScope& operator=(const CallLevelScope&) = delete;

private:
    Modifier& m_;
    int level_;
};

// The four classifier walks; the classifier's call stack records which walk opened
// each entry.
constexpr int kRhsWalk = 1;
constexpr int kTorderWalk = 2;
constexpr int kXorderWalk = 3;
constexpr int kValueWalk = 4;

// Marks a definition (keyed by its tree) as under classification or expansion.
// Opening one that is open already raises "Recursive definition of %s\n" at the node
// with the chain of open definitions; a null key opens nothing.
class OpenDefinitionScope {
public:
    OpenDefinitionScope(Modifier& m, const Tree* node, const void* key, const char* name) : m_(m), key_(key) {
        if (!key) return;
        if (m.open_keys_.count(key)) m.recursive_definition(node, key, name);
        m.open_keys_.insert(key);
        m.open_definitions_.push_back({key, name});
        opened_ = true;
    }
    ~OpenDefinitionScope() {
        if (!opened_) return;
        m_.open_definitions_.pop_back();
        m_.open_keys_.erase(key_);
    }
    OpenDefinitionScope(const OpenDefinitionScope&) = delete;
    OpenDefinitionScope& operator=(const OpenDefinitionScope&) = delete;

private:
    Modifier& m_;
    const void* key_;
    bool opened_ = false;
};

// One user-function call under classification: its number on classcalls, an empty
// answer vector on argclasses, and the walk that opened it.
class ClassCallScope {
public:
    ClassCallScope(Modifier& m, int function, int walk) : m_(m) {
        m.classcalls.push(static_cast<uint16_t>(function));
        int k = m.argclasses.push_empty();
        m.argclasses[k].resize(0);
        m.classwalks_.push(static_cast<uint8_t>(walk));
    }
    ~ClassCallScope() {
        m_.classcalls.pop();
        m_.argclasses.Resize(m_.argclasses.length() - 1, 0);
        m_.classwalks_.pop();
    }
    ClassCallScope(const ClassCallScope&) = delete;
    ClassCallScope& operator=(const ClassCallScope&) = delete;

private:
    Modifier& m_;
};

// The outermost value walk keeps the memory of classified definitions while nothing it
// depends on has changed since it was filled, and starts it afresh otherwise.
class ValueWalkScope {
public:
    explicit ValueWalkScope(Modifier& m) : m_(m) {
        if (m.value_walk_depth_++ > 0) return;
        Modifier::ValueMemoKey now = m.value_memo_key();
        if (now == m.value_memo_key_) return;
        m.value_memo_.clear();
        m.value_memo_key_ = now;
    }
    ~ValueWalkScope() { --m_.value_walk_depth_; }
    ValueWalkScope(const ValueWalkScope&) = delete;
    ValueWalkScope& operator=(const ValueWalkScope&) = delete;

private:
    Modifier& m_;
};
