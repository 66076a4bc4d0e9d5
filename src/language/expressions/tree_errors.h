// The two raisers of the expression code: an internal error, and an error at a tree
// node's place in the descriptor. They follow the base raisers exec_error and
// tree_parse_error (category 1, and category 100 at the node's place; a node without
// a place is relayed to the internal error) and are the one place to route through
// them when those are in the build.
#pragma once

struct Tree;

// Internal processing error: fills the thread's error slot, throws category stop_exec.
[[noreturn]] void tree_internal_error(const char* message);
// Error at a node: category stop_parse at the node's place; a null node raises it
// without a place; a node without a place logs "Invalid Tree reference in
// Parse_Error (Relay to Exec_Error)\n" and raises the internal error.
[[noreturn]] void tree_node_error(const Tree* node, const char* message);
