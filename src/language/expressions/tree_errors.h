// The two raisers of the expression code: an internal error, and an error at a tree
// node's place in the descriptor, raised through tree_parse_error so that the batch
// program shows it with its line and column. Also the guard of the recursive walks
// against trees nested too deeply.
#pragma once

struct Tree;
struct ThreadContext;

// Internal processing error: fills the thread's error slot, throws category stop_exec.
[[noreturn]] void tree_internal_error(const char* message);
// Error at a node: category stop_parse at the node's place. A node from the script goes
// through tree_parse_error; a null node, or one whose place has no file, raises it
// without a line; a node without a place logs "Invalid Tree reference in Parse_Error
// (Relay to Exec_Error)\n" and raises the internal error.
[[noreturn]] void tree_node_error(const Tree* node, const char* message);

// A recursive walk that names itself on the trace stack at every level calls this at
// every level: a node nested deeper than the walks may go on the thread's stacks is
// refused with the parse error "Expression is nested too deeply" at its place, before
// a stack overflows.
void check_nesting(const Tree* node, const ThreadContext* context);
