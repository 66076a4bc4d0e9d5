/*
 * Maps reduce-action numbers to their routines and runs them for the parser. The table is built on
 * the first call of program(): the family list is checked for gaps and overlaps, each distinct
 * installer fills a table of its own, and those entries are copied into the shared table once they
 * are found to lie in the installer's families. Entries out of place or made twice are reported
 * through rt_uncle during the build, while an action that no installer entered shows up only when
 * run() meets it and raises an error naming its family.
 */
#include "language/descriptor/pde_actions.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"

namespace {

// Both ends are inclusive. A first of 0 marks an unused slot, which cannot clash with a real
// action since numbering starts at 1.
struct ActionRange {
    int first = 0;
    int last = 0;
};

// The DEFINITIONS family fills all 8 slots, so no empty one ends its list and covers() stops at
// the array's end instead. A family needing a ninth range needs a larger value here.
constexpr int kMaxRanges = 8;

// A family of actions: what the not-available error calls it, its installer and the
// action numbers it covers (ranges end at the first empty one).
struct ActionFamily {
    const char* name;
    void (*install)(PDEActionTable& table);
    ActionRange ranges[kMaxRanges];
};

// Production 8 (END followed by a string) has an action number but no action.
void install_no_actions(PDEActionTable& table) {
    // An empty routine rather than none: with a null entry, run() would raise the not-available
    // error whenever action 7 is reduced.
    table.set(7, [](PDEParser&, PDEValue*, int) {});
}

// Together the families cover every action from 1 to 485 exactly once.
const ActionFamily kFamilies[] = {
    {"end of the script", install_control_actions, {{1, 3}, {5, 6}}},
    {"BATCH lists", install_batch_actions, {{4, 4}, {8, 12}}},
    {"no action of its own", install_no_actions, {{7, 7}}},
    {"paragraph lists, COORDINATES, time range, DEGREES/RADIANS marks, angle conversions", install_section_actions,
     {{13, 14}, {47, 52}, {291, 298}, {400, 401}, {458, 459}}},
    {"VARIABLES paragraph, TITLE, variable declarations", install_variable_actions, {{15, 15}, {19, 19}, {53, 65}}},
    {"end of EQUATIONS, INITIAL VALUES, EQUATIONS, CONSTRAINTS, RESOLVE, FRONT", install_equation_actions,
     {{16, 16}, {143, 147}, {149, 171}}},
    {"extrusion paragraph, extrusions and surfaces", install_extrusion_actions, {{17, 17}, {172, 187}}},
    {"boundaries, regions, loops and point boundary conditions", install_region_actions,
     {{18, 18}, {92, 92}, {190, 207}, {213, 220}, {232, 236}, {238, 239}, {289, 290}}},
    {"SELECT, DEBUG, PRINT and RECONNECT items, ON/OFF", install_select_actions,
     {{20, 27}, {29, 41}, {43, 44}, {46, 46}}},
    {"DEFINITIONS, named values, user functions, STAGED values", install_definition_actions,
     {{28, 28}, {66, 66}, {70, 72}, {74, 74}, {76, 82}, {91, 91}, {93, 99}, {208, 208}}},
    {"passing a value through \"=\" or \",\"", install_expression_actions, {{42, 42}, {45, 45}, {420, 420}}},
    {"TRANSFER and RESTART references", install_transfer_actions, {{67, 67}, {135, 140}}},
    {"TABLE and TABLEDEF references and table modifiers", install_table_actions,
     {{68, 69}, {89, 90}, {120, 122}, {128, 134}}},
    {"ARRAY and MATRIX definitions, number lists and grids", install_array_actions,
     {{73, 73}, {75, 75}, {100, 119}}},
    {"TABULATE definitions and coordinate ranges", install_tabulate_actions, {{83, 88}, {123, 127}}},
    {"materials, boundary-condition groups and kinds, EXPLICIT", install_material_actions,
     {{141, 142}, {148, 148}, {209, 212}, {221, 231}, {237, 237}, {240, 240}}},
    {"BOUNDARIES IMPORT", install_import_actions, {{188, 189}}},
    {"boundary segments", install_segment_actions, {{241, 269}}},
    {"points and point functions", install_point_actions, {{270, 288}, {438, 438}, {452, 453}, {456, 456}}},
    {"PLOTS, MONITORS and HISTORIES", install_plot_actions, {{299, 397}}},
    {"operators, primaries, constructors, strings, literals, relations, conditionals", install_expression_actions,
     {{398, 399}, {402, 419}, {421, 431}, {457, 457}, {462, 467}, {469, 478}}},
    {"function calls, JUMP, SIZEOF, CONST", install_call_actions,
     {{432, 437}, {439, 449}, {451, 451}, {460, 461}}},
    {"SUM, ASK USER, REPEAT, ENDREPEAT, MINIMIZE/MAXIMIZE and VS variables", install_control_actions,
     {{450, 450}, {454, 455}, {468, 468}, {479, 485}}},
};

bool covers(const ActionFamily& family, int action) {
    for (const ActionRange& r : family.ranges) {
        if (r.first == 0) break;
        if (action >= r.first && action <= r.last) return true;
    }
    return false;
}

// An installer may enter only actions of its own families, and each once.
bool installs(void (*install)(PDEActionTable&), int action) {
    // Matching by installer pointer joins the families that share one: install_control_actions may
    // enter both 5 and 450, though they stand in different rows.
    for (const ActionFamily& family : kFamilies)
        if (family.install == install && covers(family, action)) return true;
    return false;
}

// Each action number belongs to exactly one family.
void check_families() {
    for (int a = 1; a <= PDEActionTable::kHighestAction; ++a) {
        int families = 0;
        // Each match adds 1, so a number left in a gap ends at 0 and one in two overlapping ranges
        // at 2; both are reported.
        for (const ActionFamily& family : kFamilies) families += covers(family, a);
        if (families != 1) rt_uncle(format_text("Reduce action %d belongs to %d families", a, families).c_str());
    }
}

PDEActionTable build_program_table() {
    check_families();
    PDEActionTable table;
    // Sized for the case where no two families share an installer, so the list cannot overflow.
    void (*done[std::size(kFamilies)])(PDEActionTable&) = {};
    int installed = 0;
    for (const ActionFamily& family : kFamilies) {
        bool seen = false;
        // Running install_expression_actions again for its second family would offer the same
        // actions twice, and set() on the shared table would report them as duplicates.
        for (int i = 0; i < installed; ++i) seen |= done[i] == family.install;
        if (seen) continue;   // an installer serving two families runs once
        done[installed++] = family.install;
        // A fresh table for each installer shows exactly what that installer entered, so a stray
        // action can be tied to it before reaching the shared table.
        PDEActionTable own;
        family.install(own);
        for (int a = 1; a <= PDEActionTable::kHighestAction; ++a) {
            if (!own.routine(a)) continue;
            if (!installs(family.install, a))
                rt_uncle(format_text("Reduce action %d is installed outside its family", a).c_str());
            table.set(a, own.routine(a));
        }
    }
    return table;
}

}  // namespace

const PDEActionTable& PDEActionTable::program() {
    // A local static is initialised once, even if several threads make the first call together;
    // later calls return the same table.
    static const PDEActionTable table = build_program_table();
    return table;
}

void PDEActionTable::set(int action, PDEActionRoutine routine) {
    // The range check has to come first, because the number indexes routines_ in the lines after
    // it.
    if (action < 1 || action > kHighestAction) rt_uncle(format_text("Reduce action %d does not exist", action).c_str());
    if (routines_[action]) rt_uncle(format_text("Reduce action %d is installed twice", action).c_str());
    routines_[action] = routine;
}

PDEActionRoutine PDEActionTable::routine(int action) const {
    // Null stands both for a number out of range and for one without a routine, so callers need a
    // single test.
    return action >= 1 && action <= kHighestAction ? routines_[action] : nullptr;
}

void PDEActionTable::run(PDEParser& parser, int action, PDEValue* v, int n) const {
    PDEActionRoutine r = routine(action);
    if (!r)
        exec_error(format_text("Reduce action %d (%s) is not available in this build", action, family_name(action))
                       .c_str());
    r(parser, v, n);
}

const char* PDEActionTable::family_name(int action) {
    for (const ActionFamily& family : kFamilies)
        if (covers(family, action)) return family.name;
    // Reached for numbers in no family, such as 0 or 486; the message of run() then has empty
    // parentheses.
    return "";
}
