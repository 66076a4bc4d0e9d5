// Raisers of the expression code.
#include "language/expressions/tree_errors.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_loc.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree.h"

namespace {

// The deepest trace stack at which a walk may go one level further. Half the trace
// stack is kept: for the raise and the callers of the walk, and because the call frames
// of a level take more of the thread's own stack in some builds (a sanitizer's) than
// the trace stack allows for.
constexpr int kDeepestWalk = TraceStack::kLimit / 2;

[[noreturn]] void raise_in_slot(RTException error) {
    ThreadContext* context = find_thread_context(-1);
    context->error = std::move(error);
    throw context->error;
}

// What the base raisers need of a tree: its place in the script, and its dump for the
// error file of the batch program.
const TextLoc* place_of(const Tree* tree) { return tree ? tree->where.get() : nullptr; }
void dump_to(const Tree* tree, FILE* file) { Tree::print_tree(tree, file, nullptr); }

// Installed before the program's first error: the raisers are linked with every tree.
const bool services_installed = [] {
    set_tree_services({place_of, dump_to});
    return true;
}();

}  // namespace

void tree_internal_error(const char* message) {
    raise_in_slot(RTException(message ? message : "", stop_exec));
}

void tree_node_error(const Tree* node, const char* message) {
    const char* text = message ? message : "";
    if (node && node->where && node->where->file) tree_parse_error(node, text);
    if (node && !node->where) {
        log_message("Invalid Tree reference in Parse_Error (Relay to Exec_Error)\n");
        tree_internal_error(text);
    }
    RTException error(text, stop_parse);
    if (node) error.set_place(node->where);
    raise_in_slot(std::move(error));
}

void check_nesting(const Tree* node, const ThreadContext* context) {
    const TraceStack* stack = context ? context->trace : nullptr;
    if (stack && stack->depth() > kDeepestWalk) tree_node_error(node, "Expression is nested too deeply");
}
