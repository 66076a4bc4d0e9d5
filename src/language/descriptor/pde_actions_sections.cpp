// The reduce actions of paragraph lists, COORDINATES, the time range, DEGREES and RADIANS marks
// and angle conversions.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <cmath>

#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"
#include "language/expressions/tree.h"

namespace {

PDEParserData& data_of(PDEParser& parser) { return parser.data(); }
ParseRecord& record_of(PDEParser& parser) { return parser.data().ctx->record(); }

// 13, 14: a named material block and a named BC definition end with their paragraph.
void paragraph_end(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    d.inmaterial = false;
    d.inbcdef = false;
}

// 47 to 50: COORDINATES system [(names)], the name strings at v[3], v[5], v[7].
void coordinates(PDEParser& parser, PDEValue* v, int n) {
    BStringVector names;
    names.create(0, 3);
    for (int k = 3; k <= n && k <= 7; k += 2) names.push(v[k].text);
    PDEParserData& d = data_of(parser);
    d.dometric(v[1], names);
    d.build_coords();
}

void coordinate_definition(PDEParser&, PDEValue* v, int) {
    v[3].loc.parse_error("This Feature is currently Unimplemented");
}

// 52: TIME ("name") names the time coordinate. Names are read upper-cased, so the
// name is kept upper-cased to be found again.
void time_name(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    BStringVector& names = d.ctx->coordinate_names();
    BString name(v[3].text);
    name.upper();
    if (names.length() < kTimeCoordinate) names.resize(kTimeCoordinate, kTimeCoordinate);
    for (int k = 1; k < kTimeCoordinate; ++k)
        if (names[k].compare_nocase(name) == 0) v[3].loc.parse_error("Duplicate time coordinate name");
    names[kTimeCoordinate] = name;
    d.ctx->define_time();
    record_of(parser).time_dependent = true;
}

void mark_degrees(PDEParser&, PDEValue* v, int) {
    if (!v[0].tree) return;
    v[0].tree->bitflags = static_cast<uint8_t>((v[0].tree->bitflags | tree_flag::DEGREES) & ~tree_flag::RADIANS);
}

void mark_radians(PDEParser&, PDEValue* v, int) {
    if (!v[0].tree) return;
    v[0].tree->bitflags = static_cast<uint8_t>((v[0].tree->bitflags | tree_flag::RADIANS) & ~tree_flag::DEGREES);
}

void to_radians(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.equalst(v[0], v[2]);
    d.convert_angle(v[0], tree_flag::RADIANS, tree_flag::DEGREES);
}

void to_degrees(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    d.equalst(v[0], v[2]);
    d.convert_angle(v[0], tree_flag::DEGREES, tree_flag::RADIANS);
}

void start_time(PDEParser& parser, PDEValue& value) {
    PDEParserData& d = data_of(parser);
    if (d.timerange) value.loc.parse_error("TIME RANGE DUPLICATION");
    record_of(parser).time.start = d.constize(value, false);
    d.timerange = true;
    record_of(parser).time_dependent = true;
}

void from_time(PDEParser& parser, PDEValue* v, int) { start_time(parser, v[1]); }
void bare_start_time(PDEParser& parser, PDEValue* v, int) { start_time(parser, v[0]); }

// The time steps multiply up to three step lengths (the weights of the third order):
// a range beyond this size overflows them, and every step would fail.
constexpr double kLargestTime = 1e100;

// TO end: a range that runs forward from its start, within the size the steps can carry.
void to_time(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    TextLoc loc = v[1].loc;
    ParsedTimeRange& time = record_of(parser).time;
    time.end = d.constize(v[1], false);
    time.end_given = true;
    if (!(std::fabs(time.start) <= kLargestTime && std::fabs(time.end) <= kLargestTime))
        loc.parse_error("TIME range too large (times at most 1e100 in size)");
    if (time.end < time.start)
        loc.parse_error(format_text("TIME range ends at %g before it starts at %g", time.end, time.start).c_str());
    d.set_timedep(loc);
}

void by_time(PDEParser& parser, PDEValue* v, int) { record_of(parser).time.by = data_of(parser).constize(v[1], false); }

void halt_value(PDEParser& parser, PDEValue* v, int) {
    record_of(parser).time.halt = data_of(parser).constize(v[2], false);
}

// The comparison is kept as it is, to be tested during the run.
void halt_condition(PDEParser& parser, PDEValue* v, int) {
    ParsedTimeRange& time = record_of(parser).time;
    Free_Tree(&time.halt_condition);
    time.halt_condition = v[2].tree;
    v[2].tree = nullptr;
}

void limit_value(PDEParser& parser, PDEValue* v, int) {
    record_of(parser).time.limit = data_of(parser).constize(v[2], false);
}

void critical_time(PDEParser& parser, PDEValue* v, int) {
    double t = data_of(parser).constize(v[1], false);
    record_of(parser).time.critical.push(t);
}

}  // namespace

void install_section_actions(PDEActionTable& table) {
    table.set(13, paragraph_end);
    table.set(14, paragraph_end);
    for (int a = 47; a <= 50; ++a) table.set(a, coordinates);
    table.set(51, coordinate_definition);
    table.set(52, time_name);
    table.set(291, halt_value);
    table.set(292, halt_condition);
    table.set(293, limit_value);
    table.set(294, from_time);
    table.set(295, bare_start_time);
    table.set(296, to_time);
    table.set(297, by_time);
    table.set(298, critical_time);
    table.set(400, mark_degrees);
    table.set(401, mark_radians);
    table.set(458, to_radians);
    table.set(459, to_degrees);
}
