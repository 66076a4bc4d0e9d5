// The reduce actions of the descriptor grammar. Every production names an action
// number (0 runs none); the dispatcher of PDEParser runs the routine of that number
// from an action table. The actions come in families, each in its own source file
// pde_actions_<family>.cpp, whose installer enters the family's routines into the
// table. An action whose routine is not installed raises an internal error naming it.
//
// A routine gets the parser and the values of its production's right side, v[0] to
// v[n] in order; it leaves the left side's value in v[0] (writing its tree, text, count
// or number, or moving a later value into it). Errors in the script are parse errors
// raised at a value's place (TextLoc::parse_error).
#pragma once

#include <array>

class PDEParser;
struct PDEValue;

using PDEActionRoutine = void (*)(PDEParser& parser, PDEValue* v, int n);

class PDEActionTable {
public:
    static constexpr int kHighestAction = 485;

    // A table without routines: every action is not available.
    PDEActionTable() = default;
    // The program's table, filled once from every family's installer.
    static const PDEActionTable& program();

    // Enters the routine of an action (1 to 485); a second routine for one action, or
    // a number out of range, is an internal fault.
    void set(int action, PDEActionRoutine routine);
    // The routine of an action, or null.
    PDEActionRoutine routine(int action) const;
    // Runs an action; one without a routine raises
    // "Reduce action %d (%s) is not available in this build" naming its family.
    void run(PDEParser& parser, int action, PDEValue* v, int n) const;

    // The family an action number belongs to ("" for none).
    static const char* family_name(int action);

private:
    std::array<PDEActionRoutine, kHighestAction + 1> routines_{};
};

// The families' installers, each defined in its own source file.
void install_control_actions(PDEActionTable& table);     // end of the script, SUM, ASK USER, REPEAT, MINIMIZE/MAXIMIZE
void install_batch_actions(PDEActionTable& table);       // BATCH lists
void install_section_actions(PDEActionTable& table);     // paragraph lists, COORDINATES, time range, angles
void install_variable_actions(PDEActionTable& table);    // VARIABLES, TITLE, variable declarations
void install_equation_actions(PDEActionTable& table);    // EQUATIONS, INITIAL VALUES, CONSTRAINTS, RESOLVE, FRONT
void install_extrusion_actions(PDEActionTable& table);   // EXTRUSION, surfaces and layers
void install_region_actions(PDEActionTable& table);      // BOUNDARIES, regions, loops, point boundary conditions
void install_select_actions(PDEActionTable& table);      // SELECT, DEBUG, PRINT and RECONNECT items, ON/OFF
void install_definition_actions(PDEActionTable& table);  // DEFINITIONS, named values, user functions, STAGED
void install_transfer_actions(PDEActionTable& table);    // TRANSFER and RESTART references
void install_table_actions(PDEActionTable& table);       // TABLE and TABLEDEF references, table modifiers
void install_array_actions(PDEActionTable& table);       // ARRAY and MATRIX definitions, number lists and grids
void install_tabulate_actions(PDEActionTable& table);    // TABULATE definitions, coordinate ranges
void install_material_actions(PDEActionTable& table);    // materials, boundary-condition groups and kinds, EXPLICIT
void install_import_actions(PDEActionTable& table);      // BOUNDARIES IMPORT
void install_segment_actions(PDEActionTable& table);     // boundary segments
void install_point_actions(PDEActionTable& table);       // points and point functions
void install_plot_actions(PDEActionTable& table);        // PLOTS, MONITORS and HISTORIES
void install_expression_actions(PDEActionTable& table);  // operators, primaries, strings, literals, conditionals
void install_call_actions(PDEActionTable& table);        // function calls, JUMP, SIZEOF, CONST
