// TreeNames: what the tree printers and Tree::CoordTag read of the job that the calling
// thread runs: its coordinate, variable, user-function and sum-variable name lists, the
// basis names, and the three switches that change printed trees (DEBUG TREES and
// TREEADRESSES, SELECT COORD_SUFFIX). The run context implements it and installs it on
// its job thread; a thread without one prints with the default coordinate names and
// without job names.
#pragma once

class BString;

class TreeNames {
public:
    virtual ~TreeNames() = default;
    // Entry n (1 to 6, 6 = time) of the coordinate-name list; null when the job has no
    // such list, in which case the default names are used.
    virtual const BString* coordinate_name(int number) const = 0;
    // Name of variable n; null when the job has no variable-name list.
    virtual const BString* variable_name(int number) const = 0;
    // Name of user function f and of its argument a (0 to 15); null when not found.
    virtual const BString* function_name(int function) const = 0;
    virtual const BString* argument_name(int function, int argument) const = 0;
    // Name of SUM index n; null when not found.
    virtual const BString* sum_variable_name(int number) const = 0;
    // Name of basis n in the basis table; null when there is no table.
    virtual const char* basis_name(int number) const = 0;
    // DEBUG TREES: coordinates print as name and number.
    virtual bool show_coordinate_numbers() const = 0;
    // DEBUG TREEADRESSES: the dump shows node addresses.
    virtual bool show_tree_addresses() const = 0;
    // SELECT COORD_SUFFIX: derivative labels add each coordinate's number.
    virtual bool coord_suffix() const = 0;
};

// The names installed on the calling thread, or null.
const TreeNames* thread_tree_names();
// Installs names for the calling thread (null removes them); returns the previous ones.
const TreeNames* set_thread_tree_names(const TreeNames* names);

// Installs names on the calling thread for a scope.
class TreeNamesScope {
public:
    explicit TreeNamesScope(const TreeNames* names) : saved_(set_thread_tree_names(names)) {}
    ~TreeNamesScope() { set_thread_tree_names(saved_); }
    TreeNamesScope(const TreeNamesScope&) = delete;
    TreeNamesScope& operator=(const TreeNamesScope&) = delete;

private:
    const TreeNames* saved_;
};
