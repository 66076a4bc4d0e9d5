// The per-thread slot of the job names read by the tree printers.
#include "language/expressions/tree_names.h"

namespace {
thread_local const TreeNames* installed_names = nullptr;
}

const TreeNames* thread_tree_names() { return installed_names; }

const TreeNames* set_thread_tree_names(const TreeNames* names) {
    const TreeNames* previous = installed_names;
    installed_names = names;
    return previous;
}
