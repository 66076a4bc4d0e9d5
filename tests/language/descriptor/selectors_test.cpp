// The SELECT selectors applied to a run's selector record: numeric values with their
// truncation and range checks, ON/OFF selectors and method names, the recorded solver
// group in the two SELECT modes, DEBUG and PRINT items, and the errors with the item's
// place.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/selectors.h"
#include "language/descriptor/parse_fixture.h"

namespace {

using pde_test::failure_of;

// Fills in the start alone, the part of a place that the failures below are compared with.
TextLoc place(int line, int column) {
    TextLoc loc;
    loc.start_line = line;
    loc.start_column = column;
    return loc;
}

// GoogleTest builds a new fixture for each test, so a test begins with a newly constructed record.
// Both targets write through to `s`, which therefore stands before them: members are initialised
// in the order they are declared. The second number of a target is the mode, 1 for SELECT and 2
// for INITIAL SELECT; the third is the stage count already defined, 0 for none.
struct Selected : testing::Test {
    RunSelectors s;
    SelectTarget select{s, 1, 0};
    SelectTarget initial{s, 2, 0};

    void value(const char* name, double x) { Switches::selectvalue(select, name, x, place(3, 5)); }
    void onoff(const char* name, int state) { Switches::selectonoff(select, name, state, place(3, 5)); }
};

TEST_F(Selected, NumericSelectorsTakeTheirValues) {
    struct Case {
        const char* name;
        double x;
        // A function rather than a member pointer, so that a row can check two fields at once: the
        // MODES row gives 3 only if `eigenvalue` was switched on as well, and -1 otherwise.
        std::function<double(const RunSelectors&)> field;
        double expected;
    };
    // The rows cover the conversions as well as plain storing. NGRID 20.7 is cut to 20, FONT 2 is
    // stored one lower as 1, BANDLU 1 stands for a bandwidth of 10 while 7 is taken as it is, and
    // NOFEATUREPLOT with 0 sets 255. MERGEDIST fills several entries, so entries 0 and 3 at 0.1
    // add up to 0.2.
    const Case cases[] = {
        {"NGRID", 20.7, [](auto& r) { return r.ngrid; }, 20},
        {"NGRID", 1, [](auto& r) { return r.ngrid; }, 1},
        {"ERROR_WEIGHT", 0.25, [](auto& r) { return r.error_weight; }, 0.25},
        {"HISTORY_LIMIT", 500, [](auto& r) { return r.historylimit; }, 500},
        {"FONT", 2, [](auto& r) { return r.plot_font; }, 1},
        {"BANDLU", 1, [](auto& r) { return r.strategy.bandwidth; }, 10},
        {"BANDLU", 7, [](auto& r) { return r.strategy.bandwidth; }, 7},
        {"BLOCKPRECON", 4, [](auto& r) { return r.strategy.lublocksize; }, 4},
        {"MODES", 3, [](auto& r) { return r.eigenvalue ? r.modes : -1; }, 3},
        {"SCALING", -2, [](auto& r) { return r.equilibrate ? r.scaling : 0; }, -2},
        {"FIXDT", 0.5, [](auto& r) { return r.fixdt ? r.deltat : -1; }, 0.5},
        {"MERGEDIST", 0.1, [](auto& r) { return r.mergedist[0] + r.mergedist[3]; }, 0.2},
        {"SMOOTHDIST", 2, [](auto& r) { return r.smoothinit ? r.smoothdist : -1; }, 2},
        {"NOFEATUREPLOT", 0, [](auto& r) { return r.feature_plot; }, 255},
        {"THREADS", 8, [](auto& r) { return r.threads; }, 8},
        {"THREADS", 100, [](auto& r) { return r.threads; }, 100},   // the run takes the thread limit
        {"ORDER", 1, [](auto& r) { return r.order; }, 1},
        {"DELTAT", 1e-3, [](auto& r) { return r.deltat; }, 1e-3},
        {"DIGITS", 12, [](auto& r) { return r.digits; }, 12},
    };
    for (const Case& c : cases) {
        // Presetting before the row keeps a value left by an earlier one, such as the 20 of the
        // first NGRID row, from deciding this one.
        s.preset_selectors(2, false);
        value(c.name, c.x);
        // Exact comparison holds even for the MERGEDIST sum, since doubling 0.1 changes the
        // exponent alone and gives the same double as 0.2.
        EXPECT_EQ(c.field(s), c.expected) << c.name << " " << c.x;
    }
}

// The limit goes from 1000 to an asked 5000 and stays at 1000, so the order of the two calls
// matters. BANDLU with 0 must leave the preconditioner undefined and the bandwidth at 0, unlike
// BANDLU with 1, which brings in the bandwidth of 10.
TEST_F(Selected, CellLimitCanOnlyBeLoweredAndBandLUZeroChangesNothing) {
    value("CELL_LIMIT", 1000);
    value("CELL_LIMIT", 5000);
    EXPECT_EQ(s.cell_limit, 1000);
    value("BANDLU", 0);
    EXPECT_EQ(s.strategy.Precon, Preconditioner::Undef);
    EXPECT_EQ(s.strategy.bandwidth, 0);
}

TEST_F(Selected, ValuesASelectorCannotHoldAreRefusedAtTheItem) {
    struct Case {
        const char* name;
        double x;
        const char* accepted;   // what the message says the selector accepts, "" for none
    };
    // Two kinds of refusal show in the third column. NGRID -3 is told "1 or more", but -1e9, 2e9
    // and NaN get the bare message with no range. 2e9 would still fit a 32-bit int, so the bound
    // for NGRID lies below the type's own. ORDER 2.5 is refused where NGRID 20.7 was truncated,
    // because an order must be whole.
    const Case cases[] = {{"NGRID", 2e9, ""},
                          {"NGRID", -1e9, ""},
                          {"ERROR_WEIGHT", std::nan(""), ""},
                          {"DIRECT_LIMIT", 3e9, ""},
                          {"CONTOURS", 0, " (1 to 1000)"},
                          {"CONTOURS", 100000, " (1 to 1000)"},
                          {"PENWIDTH", -1, " (0 to 100)"},
                          {"PENWIDTH", 101, " (0 to 100)"},
                          {"FONT", 0, " (1 to 3)"},
                          {"FONT", 4, " (1 to 3)"},
                          {"DIGITS", 0, " (1 to 17)"},
                          {"DIGITS", 100, " (1 to 17)"},
                          {"ORDER", 0, " (a whole number from 1 to 3)"},
                          {"ORDER", 4, " (a whole number from 1 to 3)"},
                          {"ORDER", 2.5, " (a whole number from 1 to 3)"},
                          {"NGRID", -3, " (1 or more)"},
                          {"NGRID", 0, " (1 or more)"},
                          {"THREADS", 0, " (1 or more)"},
                          {"THREADS", -4, " (1 or more)"},
                          {"CELL_LIMIT", 0, " (1 or more)"},
                          {"NEWTON", -5, " (0 or more)"},
                          {"DELTAT", -1, " (above 0)"},
                          {"DELTAT", 0, " (above 0)"},
                          {"FIXDT", -1, " (above 0)"}};
    for (const Case& c : cases) {
        s.preset_selectors(2, false);
        // The call goes in as a lambda so that `failure_of` can run it, catch the error and hand
        // back its message and place.
        auto failure = failure_of([&] { value(c.name, c.x); });
        EXPECT_EQ(failure.message, std::string(c.name) + ": value out of range" + c.accepted) << c.name << " " << c.x;
        EXPECT_EQ(failure.line, 3);
        EXPECT_EQ(failure.column, 5);
    }
    // The record was last preset just before the FIXDT row, so these are preset values. `fixdt` at
    // 0 shows that the refused -1 did not switch fixed steps on before its range was checked.
    EXPECT_EQ(s.ngrid, 0);
    EXPECT_EQ(s.plot_font, 0);
    EXPECT_EQ(s.order, 2);
    EXPECT_EQ(s.fixdt, 0);
}

// FGMRES has a method number but no iteration: choosing it is refused, whatever the
// state, in place of a run that fails at its first solve.
TEST_F(Selected, FgmresIsRefusedAsNotOffered) {
    // State 0 is tried too, since several selectors in this file act on their name even when given
    // 0.
    for (int state : {1, 0}) {
        auto failure = failure_of([&] { onoff("FGMRES", state); });
        EXPECT_EQ(failure.message,
                  "FGMRES is not offered: choose ORTHOMIN, LANCZOS, LANCZOS2, VANDENBERG, BICGSTAB or QMRCGSTAB");
        EXPECT_EQ(failure.line, 3);
    }
    // Solver selectors leave entries in the record's lists instead of storing at once, so an empty
    // list shows that the refusal comes before anything is recorded.
    EXPECT_EQ(s.implied.length(), 0);
}

// Names are matched with their case: NGRID is known and `ngrid` is not. The numeric form quotes
// the unknown name and ends with a line break, while the ON/OFF form has a fixed text.
TEST_F(Selected, UnknownSelectorsAndTCenterAreParseErrors) {
    EXPECT_EQ(failure_of([&] { value("NGRIDD", 1); }).message, "Undefined Selector: NGRIDD\n");
    EXPECT_EQ(failure_of([&] { value("ngrid", 1); }).message, "Undefined Selector: ngrid\n");
    EXPECT_EQ(failure_of([&] { value("TCENTER", 1); }).message,
              "TCENTER is no longer supported\nYour problem should run stably without it.");
    EXPECT_EQ(failure_of([&] { onoff("NOSUCH", 1); }).message, "Undefined SELECTOR");
    // PRECONDITION is a known name, but just its OFF state has a meaning: 0 selects no
    // preconditioner in the solver group test, and 1 is refused like an unknown selector.
    EXPECT_EQ(failure_of([&] { onoff("PRECONDITION", 1); }).message, "Undefined SELECTOR");
    // With a stage count of 3 already defined, STAGES 4 contradicts it and is refused, while
    // STAGES 3 agrees and is stored.
    SelectTarget staged{s, 1, 3};
    EXPECT_EQ(failure_of([&] { Switches::selectvalue(staged, "STAGES", 4, place(1, 1)); }).message,
              "STAGE count conflicts with earlier definition");
    Switches::selectvalue(staged, "STAGES", 3, place(1, 1));
    EXPECT_EQ(s.stage_count, 3);
}

TEST_F(Selected, OnOffSelectors) {
    struct Case {
        const char* name;
        int state;
        std::function<int(const RunSelectors&)> field;
        int expected;
    };
    // The state is not simply copied. NOMINMAX, PAINTMATERIALS and SPECTRAL_COLORS given 1 leave
    // the field they are checked on at 0. CUBIC given 0 still moves the order from its preset 2 to
    // 3, and GRAY given 0 still gives grey scale 1. For REGRID the two fields are packed into one
    // number: ON gives 1 * 10 + 5 = 15, OFF clears both.
    const Case cases[] = {
        {"AUTOHIST", 0, [](auto& r) { return r.autohist; }, 0},
        {"BUSYMONITOR", 1, [](auto& r) { return r.busymonitor; }, 1},
        {"SS_TIMECHECK", 0, [](auto& r) { return r.check_ss; }, 0},
        {"AUTOMESH", 1, [](auto& r) { return r.automesh; }, 1},
        {"NOMINMAX", 1, [](auto& r) { return r.nominmax; }, 0},
        {"PAINTMATERIALS", 1, [](auto& r) { return r.paint_regions; }, 0},
        {"PAINTREGIONS", 1, [](auto& r) { return r.paint_regions; }, 1},
        {"SPECTRAL_COLORS", 1, [](auto& r) { return r.thermal_colors; }, 0},
        {"REGRID", 0, [](auto& r) { return r.regrid * 10 + r.initgridlimit; }, 0},
        {"REGRID", 1, [](auto& r) { return r.regrid * 10 + r.initgridlimit; }, 15},
        {"CUBIC", 0, [](auto& r) { return r.order; }, 3},
        {"SIMPLEX", 1, [](auto& r) { return r.order; }, 1},
        {"BLACK", 1, [](auto& r) { return r.grey_scale; }, 2},
        {"GRAY", 0, [](auto& r) { return r.grey_scale; }, 1},
        {"SCALING", 0, [](auto& r) { return r.scaling; }, 0},
        {"EQUILIBRATE", 1, [](auto& r) { return r.equilibrate ? r.scaling : 0; }, -11},
        {"FEATUREPLOT", 0, [](auto& r) { return r.feature_plot; }, 255},
        {"DEFAULT_BICGSTAB", 0, [](auto& r) { return r.default_method; }, KrylovMethod::BiCGstab},
        {"FRONTCOMPRESS", 0, [](auto& r) { return r.frontcompress; }, 0},
        {"KEEPDB", 0, [](auto& r) { return r.keepdb; }, 1},
        {"ZCURVATURE", 0, [](auto& r) { return static_cast<int>(r.zcurvature); }, 0},
    };
    for (const Case& c : cases) {
        s.preset_selectors(2, false);
        onoff(c.name, c.state);
        EXPECT_EQ(c.field(s), c.expected) << c.name << " " << c.state;
    }
}

// The style is a set of bits, bold 4 and italic 2. Both on give 6, and taking bold off must leave
// the 2 of italic standing.
TEST_F(Selected, BoldAndItalicSetAndClearTheirOwnBits) {
    onoff("BOLD", 1);
    onoff("ITALIC", 1);
    EXPECT_EQ(s.font_style, 6);
    onoff("BOLD", 0);
    EXPECT_EQ(s.font_style, 2);
}

// The solver group is recorded, not stored, and applied by the grid and solve stages.
TEST_F(Selected, TheSolverGroupIsRecordedAndAppliedLater) {
    // The expected preconditioner is the one in force after the recorded entries are applied, not
    // straight after the selector.
    struct Case {
        const char* name;
        int state;
        int precon;
    };
    // ICCG chooses in both states, BInv for OFF and ILU for ON. BLUPRECON chooses BLU even with
    // state 0.
    const Case cases[] = {{"ICCG", 0, Preconditioner::BInv}, {"ICCG", 1, Preconditioner::ILU},
                          {"PRECONDITION", 0, Preconditioner::No}, {"BLUPRECON", 0, Preconditioner::BLU}};
    for (const Case& c : cases) {
        s.preset_selectors(2, false);
        onoff(c.name, c.state);
        // Still undefined here: the selector has only been recorded. `apply_recorded` on the next
        // line is what moves the choice into the strategy.
        EXPECT_EQ(s.strategy.Precon, Preconditioner::Undef) << c.name;
        s.apply_recorded();
        EXPECT_EQ(s.strategy.Precon, c.precon) << c.name << " " << c.state;
    }
    s.preset_selectors(2, false);
    value("NEWTON", 12.9);
    onoff("NONLINEAR", 1);
    onoff("BICGSTAB", 1);
    // The preset 40 is still in place although 12.9 has been recorded. After applying, the count
    // is 12, cut like other whole-number selectors.
    EXPECT_EQ(s.newton, 40);
    s.apply_recorded();
    EXPECT_EQ(s.newton, 12);
    EXPECT_EQ(s.nonlinear, 1);
    EXPECT_EQ(s.strategy.Method, KrylovMethod::BiCGstab);
}

// One selector changes six fields. The explicit list receives their new values and the implied
// list the values they had before, six entries in each, so that the change can be undone by
// storing the implied list.
TEST_F(Selected, PreferStabilityRecordsTheOldValuesInTheImpliedList) {
    onoff("PREFER_STABILITY", 1);
    EXPECT_EQ(s.implied.length(), 6);
    EXPECT_EQ(s.explicit_list.length(), 6);
    s.explicit_list.store_all();
    // The four are flags, so a sum of 4 means that all of them are on.
    EXPECT_EQ(s.prefer_stability + s.rematrix + s.stagger + s.nrupfit, 4);
    EXPECT_EQ(s.prefer_speed, 0);
    EXPECT_EQ(s.control_mode, 3);
    // Storing overwrites, so the implied list has to come second here: it brings back
    // `prefer_speed` 1 and `control_mode` 1 over the 0 and 3 just stored.
    s.implied.store_all();
    EXPECT_EQ(s.prefer_speed, 1);
    EXPECT_EQ(s.control_mode, 1);
}

// In mode 2 a solver value goes to the initial list and the implied list, and the explicit list
// stays empty. NGRID, a valid selector in SELECT, counts as undefined here.
TEST_F(Selected, InitialSelectTakesOnlyTheSolverGroup) {
    Switches::selectvalue(initial, "NEWTON", 10, place(2, 3));
    EXPECT_EQ(s.implied.length(), 1);
    EXPECT_EQ(s.initial_list.length(), 1);
    EXPECT_EQ(s.explicit_list.length(), 0);
    EXPECT_EQ(failure_of([&] { Switches::selectvalue(initial, "NGRID", 10, place(2, 3)); }).message,
              "Undefined Selector: NGRID\n");
    Switches::selectonoff(initial, "NONLINEAR", 1, place(2, 3));
    Switches::selectonoff(initial, "NOSUCH", 1, place(2, 3));   // ignored in INITIAL SELECT
    // The count is still the single entry of NEWTON: neither NONLINEAR nor the unknown name has
    // added one. An unknown ON/OFF name passes silently in this mode, while the unknown numeric
    // name above was an error.
    EXPECT_EQ(s.implied.length(), 1);
}

// A debug name may stand for several flags or change the value given. FORMULAS sets all seven
// formula flags, LINKCHECK turns 7 into 1, and SURFACEPLOT lands in `plot2` unchanged.
TEST_F(Selected, DebugNamesSetTheirFlags) {
    Switches::debug_flag(s, "FORMULAS", 2);
    const DebugFlags& d = s.debug;
    for (uint8_t flag : {d.formulas1, d.formulas2, d.formulas3, d.formulas4, d.formulas5, d.formulas6, d.formulas7})
        EXPECT_EQ(flag, 2);
    // The value is kept in a byte: 0x103 is 259, and its low byte, 3, is what remains. BCS also
    // raises `formulas1`, from the 2 set above to 3.
    Switches::debug_flag(s, "BCS", 0x103);
    EXPECT_EQ(s.run_bytes[run_byte::bcs], 3);
    EXPECT_EQ(s.debug.formulas1, 3);
    Switches::debug_flag(s, "LINKCHECK", 7);
    EXPECT_EQ(s.debug.linkcheck, 1);
    Switches::debug_flag(s, "SURFACEPLOT", 5);
    EXPECT_EQ(s.debug.plot2, 5);
    Switches::debug_flag(s, "UNLISTED", 9);   // kept only in the run's debug list
    // Presetting clears the formula flags; `formulas2` was still 2 from the first call.
    s.preset_selectors(2, false);
    EXPECT_EQ(s.debug.formulas2, 0);
}

TEST_F(Selected, ABatchChildKeepsItsParentsDebugFlagsWithKeepDB) {
    RunSelectors parent;
    Switches::debug_flag(parent, "FORMULAS", 1);   // cleared before each run
    Switches::debug_flag(parent, "NURBS", 1);      // outlasts a run
    // Without KEEPDB the child gets the lasting flag alone: `nurbs1` comes across, and `formulas1`
    // stays 0 although the parent has it set.
    s.inherit_debug(parent);
    EXPECT_EQ(s.debug.formulas1, 0);
    EXPECT_EQ(s.debug.nurbs1, 1);
    SelectTarget parent_select{parent, 1, 0};
    // KEEPDB is switched on in the parent, not in the child. The same call to `inherit_debug` then
    // brings the formula flag across too.
    Switches::selectonoff(parent_select, "KEEPDB", 1, place(1, 1));
    s.inherit_debug(parent);
    EXPECT_EQ(s.debug.formulas1, 1);
}

TEST_F(Selected, PrintItems) {
    // The number is part of the item's name, and the digits kept are one more than it: MATRIX15
    // gives 16.
    Switches::print_item(s, "MATRIX15");
    EXPECT_TRUE(s.print_matrix);
    EXPECT_EQ(s.print_digits, 16);
    Switches::print_item(s, "MESH");
    // An item that is not known raises no error and leaves the other print flags as they were.
    Switches::print_item(s, "NOTLISTED");
    EXPECT_TRUE(s.print_grid);
    EXPECT_FALSE(s.print_domain);
}

}  // namespace
