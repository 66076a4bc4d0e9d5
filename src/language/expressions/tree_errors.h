// The two raisers of the expression code: an internal error, and an error at a tree
// node's place in the descriptor, raised through tree_parse_error so that the batch
// program shows it with its line and column.
#pragma once

struct Tree;

// Internal processing error: fills the thread's error slot, throws category stop_exec.
[[noreturn]] void tree_internal_error(const char* message);
// Error at a node: category stop_parse at the node's place. A node from the script goes
// through tree_parse_error; a null node, or one whose place has no file, raises it
// without a line; a node without a place logs "Invalid Tree reference in Parse_Error
// (Relay to Exec_Error)\n" and raises the internal error.
[[noreturn]] void tree_node_error(const Tree* node, const char* message);
