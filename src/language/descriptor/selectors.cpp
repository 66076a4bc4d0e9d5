/*
 * Applies one SELECT, DEBUG or PRINT item at a time to the selector record of a run. A SELECT name
 * is tried against the recorded solver group first and, in mode 1, then against the rows with
 * their own rules and the plain tables; the first match ends the search. Plain settings are
 * written into the record at once, while those of the solver group are appended as field and value
 * pairs to lists that apply_recorded stores later. The lists point into the record itself, so
 * preset_selectors empties them when it resets the values. DEBUG items work differently: each
 * group of flags is offered the name, and more than one may take it.
 */
#include "language/descriptor/selectors.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <string>
#include <type_traits>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"

namespace {

// Largest accepted values of the selectors a drawing sizes by.
constexpr int kFontCount = 3;          // Arial, Times, Courier
constexpr int kMaxContours = 1000;
constexpr int kMaxPenWidth = 100;
constexpr int kMaxOrder = 3;           // cubic elements are the highest
constexpr int kMaxDigits = 17;         // a double holds no more significant digits
constexpr int kBandLUDefault = 10;     // BANDLU = 1 means a band of 10
constexpr int kPreferSpeedMode = 1;
constexpr int kPreferStabilityMode = 3;
constexpr int kMaxTimeOrder = 3;       // TORDER: backward differences of order 1 to 3

// Exact, case-sensitive comparison: a name has to arrive spelled as in the tables, in upper case.
bool same(const char* name, const char* keyword) { return std::strcmp(name, keyword) == 0; }

// The [[noreturn]] here and on the two functions below relies on parse_error not returning;
// callers go on without a return of their own after a refusal.
[[noreturn]] void undefined_selector(const char* name, const TextLoc& loc) {
    loc.parse_error(format_text("Undefined Selector: %s\n", name).c_str());
}

// For numbers the field's type cannot hold at all; refused, below, is for a number that fits but
// lies outside the selector's own limits.
[[noreturn]] void out_of_range(const char* name, const TextLoc& loc) {
    loc.parse_error(format_text("%s: value out of range", name).c_str());
}

// A value the selector could hold but does not accept, refused with what it accepts.
[[noreturn]] void refused(const char* name, const std::string& accepted, const TextLoc& loc) {
    loc.parse_error(format_text("%s: value out of range (%s)", name, accepted.c_str()).c_str());
}

// The integer of a value: truncated toward zero; a value of 1e9 or more in magnitude
// (or not a number) cannot be one.
int32_t integer_of(const char* name, double x, const TextLoc& loc) {
    // The test is written negated so that NaN, for which every comparison is false, is refused
    // too. Passing it also guarantees that the value fits an int32_t, so the cast below is
    // defined.
    if (!(std::fabs(x) < Switches::kIntegerLimit)) out_of_range(name, loc);
    return static_cast<int32_t>(std::trunc(x));
}

// Truncation comes before the range test. With limits 1 to 3, 3.9 is accepted as 3 and 0.5 is
// refused because it becomes 0.
int32_t integer_in(const char* name, double x, int low, int high, const TextLoc& loc) {
    int32_t v = integer_of(name, x, loc);
    if (v < low || v > high) refused(name, format_text("%d to %d", low, high), loc);
    return v;
}

// A count with a smallest meaningful value and no upper bound of its own.
int32_t integer_from(const char* name, double x, int low, const TextLoc& loc) {
    int32_t v = integer_of(name, x, loc);
    if (v < low) refused(name, format_text("%d or more", low), loc);
    return v;
}

// A choice among whole numbers, where a fraction names none of them.
int32_t whole_in(const char* name, double x, int low, int high, const TextLoc& loc) {
    int32_t v = integer_of(name, x, loc);
    // Comparing the truncated integer with the original number detects a fraction: 2.5 gives v =
    // 2, which differs from 2.5, while 2.0 passes.
    if (v != x || v < low || v > high) refused(name, format_text("a whole number from %d to %d", low, high), loc);
    return v;
}

// Accepts every finite number, negative ones included; infinity and NaN are refused.
double real_of(const char* name, double x, const TextLoc& loc) {
    if (!std::isfinite(x)) out_of_range(name, loc);
    return x;
}

// The finite test runs first, so infinity gets the general message and only zero or a negative
// number is told "above 0".
double positive_of(const char* name, double x, const TextLoc& loc) {
    if (!(real_of(name, x, loc) > 0)) refused(name, "above 0", loc);
    return x;
}

// ---- recorded assignments ----

void record_int(SelectTarget& t, int32_t* field, int32_t value) {
    // The implied list takes the assignment in both modes, the second list depends on the mode.
    // The field itself keeps its old value until the lists are stored, so code that reads it
    // during the parse does not see the new choice yet.
    t.selectors.implied.push_int(field, value);
    (t.mode == 2 ? t.selectors.initial_list : t.selectors.explicit_list).push_int(field, value);
}

void record_double(SelectTarget& t, double* field, double value) {
    t.selectors.implied.push_double(field, value);
    (t.mode == 2 ? t.selectors.initial_list : t.selectors.explicit_list).push_double(field, value);
}

// A template so that the byte field's own type reaches push_byte without a cast at the call.
template <class B>
void record_byte(SelectTarget& t, B* field, int value) {
    t.selectors.implied.push_byte(field, value);
    (t.mode == 2 ? t.selectors.initial_list : t.selectors.explicit_list).push_byte(field, value);
}

// A PREFER group field: the explicit list gets the new value, the implied list the
// field's value now.
void prefer_byte(RunSelectors& s, uint8_t* field, int value) {
    // Takes the value the field holds at this moment. An earlier assignment that is only recorded
    // in a list is not visible here.
    s.implied.push_byte(field, *field);
    s.explicit_list.push_byte(field, value);
}

// Moves five flags and control_mode together: speed gives prefer_speed 1, the other four 0 and
// mode 1; stability gives the opposite flags and mode 3. It can write to explicit_list without
// looking at the mode because selectonoff returns early for INITIAL SELECT.
void prefer_group(RunSelectors& s, bool speed) {
    prefer_byte(s, &s.prefer_speed, speed ? 1 : 0);
    prefer_byte(s, &s.prefer_stability, speed ? 0 : 1);
    prefer_byte(s, &s.rematrix, speed ? 0 : 1);
    prefer_byte(s, &s.stagger, speed ? 0 : 1);
    prefer_byte(s, &s.nrupfit, speed ? 0 : 1);
    s.implied.push_int(&s.control_mode, s.control_mode);
    s.explicit_list.push_int(&s.control_mode, speed ? kPreferSpeedMode : kPreferStabilityMode);
}

// The numeric rows of the recorded solver group, accepted in every SELECT mode.
bool recorded_value(SelectTarget& t, const char* name, double x, const TextLoc& loc) {
    RunSelectors& s = t.selectors;
    // The number is checked while the arguments of the record call are evaluated, so a refused
    // value leaves the lists untouched. A false result means the name belongs to another group,
    // not that it is an error.
    if (same(name, "DIRECTLIMIT") || same(name, "DIRECT_LIMIT"))
        record_int(t, &s.strategy.directlimit, integer_of(name, x, loc));
    else if (same(name, "DIRECT_BLIMIT")) record_int(t, &s.strategy.spare, integer_of(name, x, loc));
    else if (same(name, "NEWTON")) record_int(t, &s.newton, integer_from(name, x, 0, loc));
    else if (same(name, "LINUPDATE")) record_int(t, &s.linupdate, integer_of(name, x, loc));
    else if (same(name, "CHANGECLAMP")) record_double(t, &s.changeclamp, real_of(name, x, loc));
    else if (same(name, "CHANGELIM")) record_double(t, &s.changelim, real_of(name, x, loc));
    else if (same(name, "NRMINSTEP")) record_double(t, &s.nrminstep, real_of(name, x, loc));
    else if (same(name, "NRSLOPE")) record_double(t, &s.nrslope, real_of(name, x, loc));
    else return false;
    return true;
}

// ---- the plain rows ----

struct PlainValue {
    const char* keyword;
    // Exactly one of the two member pointers is set in a row; which one it is tells plain_value
    // whether to truncate the number or keep it as a real.
    int32_t SelectorValues::*integer;
    double SelectorValues::*real;
};

// Turns a row of the header's list into a table entry. The default is dropped here because the
// same list already gave it to the member in SelectorValues, so one row keeps declaration, default
// and keyword together.
#define CALYDOR_VALUE_ROW(keyword, member, type, value) plain_row<type>(keyword, &SelectorValues::member),
// An alias row carries no type, so it is taken from the member it shares.
#define CALYDOR_VALUE_ALIAS(keyword, member) plain_row<decltype(SelectorValues::member)>(keyword, &SelectorValues::member),

// The choice has to be made with if constexpr: a pointer to a double member does not convert to
// the integer slot, so a plain if would not compile. CDFGRID becomes {name, pointer, null} and
// CUTDT becomes {name, null, pointer}.
template <class T>
constexpr PlainValue plain_row(const char* keyword, T SelectorValues::*member) {
    if constexpr (std::is_same_v<T, double>) return PlainValue{keyword, nullptr, member};
    else return PlainValue{keyword, member, nullptr};
}

// RELAX2, SUBSPACE and TORDER have rows here too, but own_value catches these names first; their
// rows matter for the member and default they declare.
const PlainValue kPlainValues[] = {CALYDOR_PLAIN_VALUES(CALYDOR_VALUE_ROW, CALYDOR_VALUE_ALIAS)};

#undef CALYDOR_VALUE_ROW
#undef CALYDOR_VALUE_ALIAS

struct PlainFlag {
    const char* keyword;
    uint8_t SelectorValues::*member;
};

#define CALYDOR_FLAG_ROW(keyword, member, value) PlainFlag{keyword, &SelectorValues::member},
#define CALYDOR_FLAG_ALIAS(keyword, member) PlainFlag{keyword, &SelectorValues::member},
// A keyword may stand in both tables with different members: RELAX2 = 3 sets relax2, while RELAX2
// ON sets relax2_switch.
const PlainFlag kPlainFlags[] = {CALYDOR_PLAIN_FLAGS(CALYDOR_FLAG_ROW, CALYDOR_FLAG_ALIAS)};
#undef CALYDOR_FLAG_ROW
#undef CALYDOR_FLAG_ALIAS

bool plain_value(RunSelectors& s, const char* name, double x, const TextLoc& loc) {
    for (const PlainValue& row : kPlainValues) {
        if (!same(name, row.keyword)) continue;
        // CDFGRID refers to the first member of the record and still tests true, since a member
        // pointer to offset 0 is distinct from the null one.
        if (row.integer) s.*row.integer = integer_of(name, x, loc);
        else s.*row.real = real_of(name, x, loc);
        return true;
    }
    return false;
}

// ---- the rows with their own rules (SELECT mode 1) ----

bool own_value(SelectTarget& t, const char* name, double x, const TextLoc& loc) {
    RunSelectors& s = t.selectors;
    if (same(name, "FONT")) {
        // FONT counts from 1 and the index from 0: FONT = 3 stores 2.
        s.plot_font = integer_in(name, x, 1, kFontCount, loc) - 1;
    } else if (same(name, "FEATURE_INDUCTION")) {
        // Negative numbers are refused because -1 in this field means that the descriptor made no
        // choice.
        s.feature_induction = integer_in(name, x, 0, static_cast<int>(Switches::kIntegerLimit), loc);
    } else if (same(name, "BANDLU")) {
        // Zero or a negative number changes nothing, 1 selects a band of 10, and 7 a band of 7.
        // The fields are written at once, so a preconditioner recorded in the lists replaces this
        // one when apply_recorded runs.
        int32_t v = integer_of(name, x, loc);
        if (v > 0) {
            s.strategy.Precon = Preconditioner::BLU;
            s.strategy.bandwidth = v == 1 ? kBandLUDefault : v;
        }
    } else if (same(name, "BLOCKPRECON")) {
        s.strategy.Precon = Preconditioner::BlockInv;
        s.strategy.lublocksize = integer_of(name, x, loc);
    } else if (same(name, "CELLLIMIT") || same(name, "CELL_LIMIT")) {
        // The limit can only go down: 50000000 leaves the default 40000000, 1000000 lowers it, and
        // a later 2000000 keeps 1000000.
        s.cell_limit = std::min(s.cell_limit, integer_from(name, x, 1, loc));
    } else if (same(name, "CONTOURS")) {
        s.contours = integer_in(name, x, 1, kMaxContours, loc);
    } else if (same(name, "DIGITS")) {
        s.digits = integer_in(name, x, 1, kMaxDigits, loc);
    } else if (same(name, "FEATUREPLOT")) {
        // The limits are those of the 16-bit field, so the cast loses nothing. The number 255 is
        // the same as switching the feature plot off.
        s.feature_plot = static_cast<int16_t>(integer_in(name, x, INT16_MIN, INT16_MAX, loc));
    } else if (same(name, "MODES")) {
        // The flag is derived anew from each MODES item, so a later MODES = 0 makes the run an
        // ordinary one again. The place is kept because the count can only be judged once the mesh
        // is known.
        s.modes = integer_of(name, x, loc);
        s.eigenvalue = s.modes > 0;
        s.modes_place = loc;
    } else if (same(name, "NOFEATUREPLOT")) {
        // The number is not looked at; the name alone switches the plot off.
        s.feature_plot = SelectorValues::kFeaturePlotOff;
    } else if (same(name, "NGRID")) {
        s.ngrid = integer_from(name, x, 1, loc);
        s.ngrid_loc = loc;
    } else if (same(name, "ORDER")) {
        // CONTOURS or DIGITS may drop a fraction, but an order of 2.5 names no element and is
        // refused.
        s.order = whole_in(name, x, 1, kMaxOrder, loc);
    } else if (same(name, "PENWIDTH")) {
        s.penwidth = integer_in(name, x, 0, kMaxPenWidth, loc);
    } else if (same(name, "RELAX2")) {
        s.relax2 = integer_of(name, x, loc);
    } else if (same(name, "RANDOM_SEED")) {
        s.random_seed = integer_of(name, x, loc);
        // Lets a given seed of 0 be told from no seed at all.
        s.random_seeded = true;
    } else if (same(name, "SCALING")) {
        s.scaling = integer_of(name, x, loc);
        // SCALING = -11 therefore turns equilibrate on as well. A later number of 0 or more does
        // not turn it off again.
        if (s.scaling < 0) s.equilibrate = true;
    } else if (same(name, "RDEBUG")) {
        // The name is accepted and its number checked, but nothing is stored.
        integer_of(name, x, loc);
    } else if (same(name, "RECONNECT_PASSES")) {
        // The field is a double, yet it receives the truncated integer: 2.7 is stored as 2.
        s.reconnect_passes = integer_of(name, x, loc);
    } else if (same(name, "STAGES")) {
        int32_t v = integer_of(name, x, loc);
        // After a STAGED value with 5 entries, STAGES = 3 is accepted and STAGES = 6 refused. With
        // no earlier STAGED value, staged_count is 0 and there is no upper limit.
        if (t.staged_count > 0 && v > t.staged_count) loc.parse_error("STAGE count conflicts with earlier definition");
        s.stage_count = v;
    } else if (same(name, "SUBSPACE")) {
        s.subspace = integer_of(name, x, loc);
        s.subspace_place = loc;
    } else if (same(name, "THREADS")) {
        // Above the thread limit the run takes the limit and its job log says so.
        s.threads = integer_from(name, x, 1, loc);
    } else if (same(name, "TORDER")) {
        s.torder = integer_in(name, x, 1, kMaxTimeOrder, loc);
    } else if (same(name, "TRACKCELL")) {
        s.trackcell = integer_of(name, x, loc);
    } else if (same(name, "CELLSCALE")) {
        s.cellscale = real_of(name, x, loc);
        // Needed because a given scale of 1 looks the same as the default; endtime_set below does
        // the same for an end time of 0.
        s.cellscale_given = true;
    } else if (same(name, "ENDTIME")) {
        s.endtime = real_of(name, x, loc);
        s.endtime_set = true;
    } else if (same(name, "DELTAT")) {
        s.deltat = positive_of(name, x, loc);
    } else if (same(name, "FIXDT")) {
        // A number gives both the step and the fixed-step flag. FIXDT ON or OFF goes through
        // kPlainFlags instead and leaves deltat alone.
        s.deltat = positive_of(name, x, loc);
        s.fixdt = 1;
    } else if (same(name, "FUZZDIST")) {
        s.fuzzdist = real_of(name, x, loc);
    } else if (same(name, "MERGEDIST")) {
        // Overwrites the three axis entries too, so order counts: XMERGEDIST = 0.1 followed by
        // MERGEDIST = 0.01 leaves 0.01 everywhere, while the reverse order keeps 0.1 for x.
        for (double& d : s.mergedist) d = real_of(name, x, loc);
    } else if (same(name, "XMERGEDIST")) {
        s.mergedist[1] = real_of(name, x, loc);
    } else if (same(name, "YMERGEDIST")) {
        s.mergedist[2] = real_of(name, x, loc);
    } else if (same(name, "ZMERGEDIST")) {
        s.mergedist[3] = real_of(name, x, loc);
    } else if (same(name, "SMOOTHDIST")) {
        s.smoothdist = real_of(name, x, loc);
        // Giving a distance also switches SMOOTHINIT on; a SMOOTHINIT OFF placed after it still
        // wins.
        s.smoothinit = 1;
    } else if (same(name, "TCENTER")) {
        // The name is kept so that an old descriptor gets this explanation instead of the message
        // for an unknown selector.
        loc.parse_error("TCENTER is no longer supported\nYour problem should run stably without it.");
    } else {
        return false;
    }
    return true;
}

// ---- ON/OFF: the recorded solver group ----

bool recorded_onoff(SelectTarget& t, const char* name, int on, const TextLoc& loc) {
    RunSelectors& s = t.selectors;
    // Rows whose name is itself the choice: the recorded value is the row's own number.
    struct Fixed {
        const char* keyword;
        int32_t value;
    };
    // These numbers go into the same field as the Preconditioner constants used further down.
    // Nothing ties the two together, so a change of those constants has to be repeated here by
    // hand; the tables for RT and Method below are plain numbers as well.
    static const Fixed kPrecons[] = {{"NOPRECON", 0}, {"DIPRECON", 1}, {"ATAPRECON", 2}, {"BIPRECON", 3},
                                     {"ILUPRECON", 4}, {"BLUPRECON", 5}, {"BLOCKPRECON", 6}};
    static const Fixed kStarts[] = {{"CG_COPY", 0}, {"CG_RANDOM", 1}, {"CG_ONE", 2}};
    static const Fixed kMethods[] = {{"ORTHOMIN", 0}, {"LANCZOS", 1},   {"LANCZOS2", 2}, {"VANDENBERG", 3},
                                     {"BICGSTAB", 4}, {"QMRCGSTAB", 5}};
    struct Flag {
        const char* keyword;
        uint8_t SelectorValues::*member;
    };
    // Member pointers let one static table serve the record of every run.
    static const Flag kFlags[] = {{"NONLINEAR", &SelectorValues::nonlinear},
                                  {"NONSYMMETRIC", &SelectorValues::nonsymmetric},
                                  {"NRUPFIT", &SelectorValues::nrupfit},
                                  {"REMATRIX", &SelectorValues::rematrix},
                                  {"SYMMETRIZE", &SelectorValues::symmetrize},
                                  {"RENORMALIZE", &SelectorValues::renormalize},
                                  {"UPWIND", &SelectorValues::upwind}};
    // The comma expression records the assignment first and then returns true.
    for (const Flag& f : kFlags)
        if (same(name, f.keyword)) return record_byte(t, &(s.*f.member), on), true;
    for (const Fixed& f : kPrecons)
        if (same(name, f.keyword)) return record_int(t, &s.strategy.Precon, f.value), true;
    for (const Fixed& f : kStarts)
        if (same(name, f.keyword)) return record_int(t, &s.strategy.RT, f.value), true;
    // The method number of FGMRES exists, but the solver has no iteration for it: a run
    // that chose it would fail at its first solve.
    if (same(name, "FGMRES"))
        loc.parse_error("FGMRES is not offered: choose ORTHOMIN, LANCZOS, LANCZOS2, VANDENBERG, BICGSTAB or QMRCGSTAB");
    for (const Fixed& f : kMethods)
        if (same(name, f.keyword)) return record_int(t, &s.strategy.Method, f.value), true;
    // Only OFF has a meaning here, since ON would not say which preconditioner to take.
    if (same(name, "PRECONDITION")) {
        if (on) loc.parse_error("Undefined SELECTOR");
        record_int(t, &s.strategy.Precon, Preconditioner::No);
    } else if (same(name, "ICCG")) {
        // OFF does not remove preconditioning: it records BInv in place of ILU.
        record_int(t, &s.strategy.Precon, on ? Preconditioner::ILU : Preconditioner::BInv);
    } else if (same(name, "DIRECT")) {
        record_byte(t, &s.strategy.direct, on);
    } else if (same(name, "MKL")) {
        record_byte(t, &s.strategy.MKL, on);
    } else if (same(name, "PREFER_SPEED") || same(name, "PREFER_STABILITY")) {
        prefer_group(s, same(name, "PREFER_SPEED"));
    } else if (same(name, "LINEAR_ERROR") || same(name, "CURVATURE_ERROR")) {
        record_int(t, &s.error_measure, same(name, "LINEAR_ERROR") ? 1 : 2);
    } else {
        return false;
    }
    return true;
}

// ---- ON/OFF of SELECT mode 1 ----

bool own_onoff(RunSelectors& s, const char* name, int on) {
    // Kept apart from PlainFlag because a pointer to a bool member and one to a uint8_t member are
    // different types and cannot share a table.
    struct Bool {
        const char* keyword;
        bool SelectorValues::*member;
    };
    static const Bool kBools[] = {{"AUTOMESH", &SelectorValues::automesh},
                                  {"AUTOTRANSFER", &SelectorValues::autotransfer},
                                  {"CHECK_TABLES", &SelectorValues::check_tables},
                                  {"COORD_SUFFIX", &SelectorValues::coord_suffix},
                                  {"REFINEOBJ", &SelectorValues::refine_objects},
                                  {"TUNNELOBJ", &SelectorValues::tunnel_objects}};
    // Reads as (member = (on != 0)), true: the flag is stored, then true returned.
    for (const Bool& b : kBools)
        if (same(name, b.keyword)) return s.*b.member = on != 0, true;
    for (const PlainFlag& f : kPlainFlags)
        if (same(name, f.keyword)) return s.*f.member = static_cast<uint8_t>(on), true;
    if (same(name, "BOLD") || same(name, "ITALIC")) {
        // The two styles are independent bits: BOLD and ITALIC together give 6, and BOLD OFF then
        // leaves 2.
        int bit = same(name, "BOLD") ? SelectorValues::kBold : SelectorValues::kItalic;
        s.font_style = on ? (s.font_style | bit) : (s.font_style & ~bit);
    } else if (same(name, "SERIF") || same(name, "SANSERIF")) {
        s.font_family = same(name, "SERIF") ? 1 : 0;
    } else if (same(name, "FALLBACK")) {
        s.fallback = static_cast<uint8_t>(on);
    } else if (same(name, "FRONTCOMPRESS")) {
        s.frontcompress = static_cast<uint8_t>(on);
    } else if (same(name, "PLOTARCS")) {
        s.plotarcs = static_cast<uint8_t>(on);
    } else if (same(name, "EQUILIBRATE")) {
        s.equilibrate = on != 0;
        s.scaling = -11;
    } else if (same(name, "SCALING")) {
        // ON restores scale_range, not a number given earlier: SCALING = 5, then OFF, then ON ends
        // at 11 with the default range.
        s.scaling = on ? s.scale_range : 0;
    } else if (same(name, "FEATUREPLOT")) {
        // As with SCALING, ON takes the stored feature_plot_on and not the last FEATUREPLOT
        // number.
        s.feature_plot = on ? s.feature_plot_on : SelectorValues::kFeaturePlotOff;
    } else if (same(name, "NOMINMAX")) {
        // The member has the opposite sense of the keyword: 1 means shown, so NOMINMAX ON stores
        // 0.
        s.nominmax = on ? 0 : 1;
    } else if (same(name, "PAINTREGIONS") || same(name, "PAINTMATERIALS")) {
        // Two opposite names share one flag: PAINTMATERIALS ON stores 0, just as PAINTREGIONS OFF
        // does. The colour names below work the same way.
        s.paint_regions = static_cast<uint8_t>(same(name, "PAINTREGIONS") ? on : !on);
    } else if (same(name, "THERMAL_COLORS") || same(name, "SPECTRAL_COLORS")) {
        s.thermal_colors = static_cast<uint8_t>(same(name, "THERMAL_COLORS") ? on : !on);
    } else if (same(name, "REGRID")) {
        s.regrid = on;
        // An INITGRIDLIMIT given before REGRID OFF is lost, and REGRID ON does not bring it back;
        // one given afterwards holds.
        if (!on) s.initgridlimit = 0;
    } else if (same(name, "ZCURVATURE")) {
        // Writes the same real member that ZCURVATURE = number sets through the plain table.
        s.zcurvature = on ? 1 : 0;
    } else if (same(name, "CUBIC") || same(name, "QUADRATIC") || same(name, "SIMPLEX")) {
        // The same member as ORDER = 1 to 3, so the last of these items decides.
        s.order = same(name, "CUBIC") ? 3 : same(name, "QUADRATIC") ? 2 : 1;
    } else if (same(name, "MONO") || same(name, "GRAY")) {
        s.grey_scale = 1;
    } else if (same(name, "BLACK")) {
        // Shares grey_scale with MONO and GRAY, so BLACK OFF also cancels an earlier MONO.
        s.grey_scale = on ? 2 : 0;
    } else if (same(name, "DEFAULT_LANCZOS") || same(name, "DEFAULT_LANCZOS2") || same(name, "DEFAULT_BICGSTAB") ||
               same(name, "DEFAULT_QMRCGSTAB")) {
        // The last arm stands for QMRCGSTAB only because the condition above admits just these
        // four names. A name added there needs its own arm here.
        s.default_method = same(name, "DEFAULT_LANCZOS")    ? KrylovMethod::Lanczos
                           : same(name, "DEFAULT_LANCZOS2") ? KrylovMethod::Lanczos2
                           : same(name, "DEFAULT_BICGSTAB") ? KrylovMethod::BiCGstab
                                                            : KrylovMethod::QMRCGstab;
    } else if (same(name, "KEEPDB")) {
        s.keepdb = 1;
    } else {
        return false;
    }
    return true;
}

// ---- DEBUG ----

void set_low_byte(uint8_t& flag, int value) { flag = static_cast<uint8_t>(value & 0xff); }

bool debug_run_byte(RunSelectors& s, const char* name, int v) {
    struct Row {
        const char* keyword;
        int byte;
    };
    // Some keywords share a byte, such as MXCOND with NURBS and MMX with MATRICES; whichever comes
    // last sets it.
    static const Row kRows[] = {
        {"BCS", run_byte::bcs},           {"BUILDEQ", run_byte::buildeq},   {"COUPLING", run_byte::coupling},
        {"EXTRA", run_byte::extra},       {"FAILMODES", run_byte::failmodes}, {"FEAT", run_byte::feat},
        {"HISTORY", run_byte::history},   {"IMPORTER", run_byte::importer}, {"INIT", run_byte::init},
        {"LAYERS", run_byte::layers},     {"LOADING", run_byte::loading},   {"MAP", run_byte::map},
        {"MEASURE", run_byte::measure},   {"MODES", run_byte::modes},       {"MOVING", run_byte::moving},
        {"MXMODES", run_byte::mxmodes},   {"READ", run_byte::read},         {"RESIDUAL", run_byte::residual},
        {"RESOLVER", run_byte::resolver}, {"SIDEWALLS", run_byte::sidewalls}, {"SOLVE", run_byte::solve},
        {"TIMEDEP", run_byte::timedep},   {"UPWIND", run_byte::upwind},     {"VARWISE", run_byte::varwise},
        {"EXPORT", run_byte::exporter},   {"EXPORTER", run_byte::exporter}, {"MMX", run_byte::matrices},
        {"MATRICES", run_byte::matrices}, {"MXCOND", run_byte::mxcond},     {"NURBS", run_byte::mxcond},
        {"PERIODICS", run_byte::periodics}, {"PLOT", run_byte::plot}};
    for (const Row& r : kRows) {
        if (!same(name, r.keyword)) continue;
        // Only the low eight bits are kept: 256 stores 0 and -1 stores 255.
        set_low_byte(s.run_bytes[r.byte], v);
        return true;
    }
    return false;
}

bool debug_process_flags(RunSelectors& s, const char* name, int v) {
    DebugFlags& d = s.debug;
    struct Row {
        const char* keyword;
        // Entries a row does not fill are null and are skipped below. FORMULAS uses all seven, so
        // a longer row needs a larger array.
        uint8_t DebugFlags::*flags[7];
    };
    using F = DebugFlags;
    // Flags overlap between keywords: PLOT sets plot1 to plot3, SURFACEPLOT plot2 alone and
    // PLOTBASE plot3 alone, so a later, narrower item can adjust part of an earlier one. BCS,
    // NURBS, PERIODICS and PLOT also have a run byte in debug_run_byte.
    static const Row kRows[] = {
        {"BCS", {&F::formulas1}},
        {"NURBS", {&F::nurbs1, &F::nurbs2, &F::nurbs3}},
        {"PERIODICS", {&F::periodics}},
        {"PLOT", {&F::plot1, &F::plot2, &F::plot3}},
        {"CSE", {&F::cse}}, {"CUTPOLY", {&F::cutpoly}}, {"DOMAIN", {&F::domain}}, {"DRAWING", {&F::drawing}},
        {"DRAWLIST", {&F::drawlist}}, {"ELEMENTS", {&F::elements}}, {"FACES", {&F::faces}},
        {"FINDER", {&F::finder}}, {"JOINTS", {&F::joints}}, {"LOCALCOORD", {&F::localcoord}},
        {"LOCATOR", {&F::locator}}, {"METRIC", {&F::metric}}, {"PARSERDATA", {&F::parserdata}},
        {"PLOTBASE", {&F::plot3}}, {"PLOTFRAME", {&F::plotframe}}, {"RELAX", {&F::relax}},
        {"SPARSECG", {&F::sparsecg}}, {"SPARSEMX", {&F::sparsemx}}, {"SURFACEPLOT", {&F::plot2}},
        {"SYMTAB", {&F::symtab}}, {"TABLE", {&F::table}},
        {"EVALUATOR", {&F::evaluator}}, {"TREEVAL", {&F::evaluator}},
        {"MODIFIER", {&F::modifier}}, {"TREEMODS", {&F::modifier}},
        {"TRANSFER", {&F::transfer}}, {"XFER", {&F::transfer}},
        {"VARBLES", {&F::variables}}, {"VARIABLES", {&F::variables}}, {"VARSETS", {&F::varsets}},
        {"EDGES", {&F::edges1, &F::edges2, &F::edges3, &F::edges4, &F::edges5}},
        {"FITTING", {&F::fitting1, &F::fitting2}},
        {"PARAMS", {&F::formulas6, &F::formulas7}},
        {"TEXTIN", {&F::textin1, &F::textin2}},
        {"FORMULAS",
         {&F::formulas1, &F::formulas2, &F::formulas3, &F::formulas4, &F::formulas5, &F::formulas6, &F::formulas7}},
        {"TREES", {&F::trees1, &F::trees2, &F::trees3, &F::trees4}}};
    bool found = false;
    for (const Row& r : kRows) {
        if (!same(name, r.keyword)) continue;
        for (auto flag : r.flags)
            if (flag) set_low_byte(d.*flag, v);
        found = true;
    }
    struct Boolean {
        const char* keyword;
        uint8_t DebugFlags::*flag;
    };
    static const Boolean kBooleans[] = {
        {"LINKCHECK", &F::linkcheck}, {"SPECIALTEST", &F::specialtest}, {"TREEADRESSES", &F::treeadresses}};
    for (const Boolean& b : kBooleans) {
        if (!same(name, b.keyword)) continue;
        // Stored as 0 or 1, not as the low byte: 256 gives 1 here, where the rows above would
        // store 0.
        d.*b.flag = v != 0;
        found = true;
    }
    return found;
}

bool debug_run_option(RunSelectors& s, const char* name, int v) {
    struct Row {
        const char* keyword;
        uint8_t SelectorValues::*option;
    };
    // DIVTRAP starts at 1, so here the useful item is DIVTRAP = 0; the other three start at 0.
    static const Row kRows[] = {{"COMPRESS_HISTORY", &SelectorValues::compress_history},
                                {"DIVTRAP", &SelectorValues::divtrap},
                                {"FRONTVOLUME", &SelectorValues::frontvolume},
                                {"VOLERROR", &SelectorValues::volerror}};
    for (const Row& r : kRows) {
        if (!same(name, r.keyword)) continue;
        s.*r.option = v != 0;
        return true;
    }
    if (same(name, "PARSER")) {
        set_low_byte(s.parser_trace, v);
        return true;
    }
    return false;
}

// The report switches of the command line, which a descriptor can only turn on for the
// whole program.
void debug_report(const char* name, int v) {
    // These switches live outside the selector record, so they reach other runs too. A value of 0
    // is ignored instead of switching them off.
    if (same(name, "FFLUSH")) {
        if (v != 0) report_flags::set_flush(true);
    } else if (same(name, "TIMING")) {
        if (v != 0) report_flags::set_timing(true);
    } else if (same(name, "THREADREPORT")) {
        // THREADREPORT = 1 passes (true, false) and 2 or more passes (true, true). Negative values
        // do nothing, unlike the two switches above, which accept any value but 0.
        if (v > 0) set_thread_check(true, v > 1);
    }
}

}  // namespace

void DebugFlags::clear_per_run() {
// Expands to one test per flag with the constant from the header's list: edges1, marked 1, is
// cleared, while edges4, marked 0, keeps its value.
#define CALYDOR_DEBUG_CLEAR(member, cleared) \
    if (cleared) member = 0;
    CALYDOR_DEBUG_FLAGS(CALYDOR_DEBUG_CLEAR)
#undef CALYDOR_DEBUG_CLEAR
}

void RunSelectors::preset_selectors(int default_order, bool automesh_default) {
    // Assigns only the base part, because RunSelectors itself cannot be copied. This also resets
    // the DEBUG and PRINT settings and KEEPDB, so inherited flags have to be set after the preset,
    // not before.
    static_cast<SelectorValues&>(*this) = SelectorValues{};
    order = default_order;
    automesh = automesh_default;
    // Both records get the same start, although the SELECT items here write only to the first.
    for (SolverStrategy* record : {&strategy, &strategy2}) {
        record->Method = KrylovMethod::Undef;
        record->Precon = Preconditioner::Undef;
        record->RT = 0;
        record->bandwidth = 0;
        record->lublocksize = 0;
        record->direct = false;
        record->MKL = true;
        record->directlimit = 20000;
        record->spare = 50;
    }
    // Entries left from before would be stored over the fresh defaults at the next apply_recorded.
    implied.Resize(0, 0);
    explicit_list.Resize(0, 0);
    initial_list.Resize(0, 0);
}

// Order matters for the PREFER groups: with control_mode at 1, PREFER_STABILITY records 1 as
// implied and 3 as explicit, and storing explicit last leaves 3. It also lets SELECT win over
// INITIAL SELECT: NEWTON = 20 in the first and 5 in the second ends at 20. The method can be const
// because it writes through the pointers held in the lists.
void RunSelectors::apply_recorded() const {
    implied.store_all();
    explicit_list.store_all();
}

// It is the parent's KEEPDB that decides, not the child's. The run bytes and the parser trace are
// not taken over.
void RunSelectors::inherit_debug(const RunSelectors& parent) {
    debug = parent.debug;
    if (!parent.keepdb) debug.clear_per_run();
}

namespace Switches {

// own_value must come before plain_value, as some names are in both: otherwise TORDER = 7 would be
// stored without its range check and SUBSPACE would lose its place. In INITIAL SELECT only the
// recorded solver group is accepted, and any other name is reported as undefined.
void selectvalue(SelectTarget& target, const char* name, double x, const TextLoc& loc) {
    if (recorded_value(target, name, x, loc)) return;
    if (target.mode != 1) undefined_selector(name, loc);
    if (own_value(target, name, x, loc)) return;
    if (plain_value(target.selectors, name, x, loc)) return;
    undefined_selector(name, loc);
}

void selectonoff(SelectTarget& target, const char* name, int state, const TextLoc& loc) {
    // INITIAL SELECT records nothing for ON/OFF items; the functions below rely on this when they
    // write to the explicit list or straight to the record.
    if (target.mode == 2) return;
    // Brings any nonzero state to 1, since the value is stored in byte flags as it is.
    int on = state ? 1 : 0;
    if (recorded_onoff(target, name, on, loc)) return;
    if (target.mode != 1 || !own_onoff(target.selectors, name, on)) loc.parse_error("Undefined SELECTOR");
}

// All four are called whatever the earlier ones found, because a name can belong to several: PLOT
// = 2 sets the run byte and plot1 to plot3. A name none of them knows is passed over without an
// error.
void debug_flag(RunSelectors& selectors, const char* name, int value) {
    debug_run_byte(selectors, name, value);
    debug_process_flags(selectors, name, value);
    debug_run_option(selectors, name, value);
    debug_report(name, value);
}

void print_item(RunSelectors& s, const char* name) {
    if (same(name, "MATRIX") || same(name, "MATRIX15")) {
        s.print_matrix = true;
        // Both names print the same matrix and differ only in digits, 10 or 16; the later item
        // decides.
        s.print_digits = same(name, "MATRIX") ? 10 : 16;
    } else if (same(name, "GRID") || same(name, "MESH")) {
        s.print_grid = true;
    } else if (same(name, "DOMAIN")) {
        s.print_domain = true;
    }
}

}  // namespace Switches
