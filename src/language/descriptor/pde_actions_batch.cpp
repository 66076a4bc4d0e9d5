// The reduce actions of BATCH lists: BATCH, script names and DELAY.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
// The list goes into the job through its run link; each name is checked as it is read.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"

namespace {

constexpr const char* kDescriptorExtension = ".pde";
constexpr int kMaxBatchDelay = 86400;   // a day, in seconds

RunLink& link_of(PDEParser& parser) {
    PDEParserData& d = parser.data();
    RunLink* link = d.ctx ? d.ctx->run_link() : nullptr;
    if (!link) exec_error("The parse has no job to take its BATCH list");
    return *link;
}

// A device or a pipe is never a descriptor to run, and the open of a pipe would wait
// for a writer: such an entry is refused with its name.
bool readable(const BString& path, const TextLoc& entry) {
    if (platform::path_is_file(path.c_str()) && !platform::path_is_regular_file(path.c_str()))
        entry.parse_error(format_text("Batch File %s is not a regular file", path.c_str()).c_str());
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// 8: BATCH starts an empty list; names are looked up beside the BATCH descriptor first.
// The status pad shows "Check File:" and, in the row after it, each name as it is
// checked.
void batch_start(PDEParser& parser, PDEValue*, int) {
    RunLink& link = link_of(parser);
    link.batch_begin();
    link.selectors().batch_delay = 1;
    link.status_row(0, "Check File:", "");
    link.batch_check_row = link.status_row(0, "", "");
    parser.data().batch = true;
}

// 12: a BATCH name must be a string; '\' separators become '/'.
void batch_name(PDEParser& parser, PDEValue* v, int) {
    if (v[0].kind == pde_terminal::identifier) v[0].loc.parse_error("Batch file name must be a string");
    BString name(v[0].text);
    name.replace_char('\\', '/');
    link_of(parser).batch_names().push(name);
}

// 9, 10: the name just appended becomes the path of a descriptor that opens, or is
// dropped when the user goes on without it.
void check_batch_name(PDEParser& parser, PDEValue* v, int n) {
    RunLink& link = link_of(parser);
    BStringVector& names = link.batch_names();
    int last = names.length();
    if (last < 1) return;
    BString folder, name, extension;
    split_path(names[last], folder, name, extension, '/');
    BString candidate;
    candidate.assign_concat(folder.c_str(), name.c_str(), kDescriptorExtension);
    if (link.batch_check_row > 0) link.status_row(link.batch_check_row, nullptr, candidate.c_str());
    BString beside;
    beside.assign_concat(parser.data().ctx->script_folder().c_str(), candidate.c_str());
    if (readable(beside, v[n].loc)) {
        names[last] = beside;
    } else if (readable(candidate, v[n].loc)) {
        names[last] = candidate;
    } else {
        std::string message = format_text("Missing File:\n%s", candidate.c_str());
        if (!link.continue_without(message.c_str())) v[n].loc.parse_error(message.c_str());
        names.remove_at(last);
    }
}

// 11: DELAY = seconds, truncated, at least 1.
void batch_delay(PDEParser& parser, PDEValue* v, int) {
    PDEValue& value = v[2];
    double x = value.tree ? parser.data().constize(value, false)
                          : value.kind == pde_terminal::integer ? value.count : value.number;
    if (!(std::fabs(x) < Switches::kIntegerLimit) || x > kMaxBatchDelay)
        v[1].loc.parse_error("DELAY: value out of range");
    int seconds = std::max(1, static_cast<int>(std::trunc(x)));
    RunLink& link = link_of(parser);
    link.set_batch_delay(seconds);
    link.selectors().batch_delay = seconds;
}

// 4: the end of a BATCH list: the job runs its names; the two checking rows go.
void batch_end(PDEParser& parser, PDEValue*, int) {
    RunLink& link = link_of(parser);
    link.set_batch_list();
    if (link.batch_check_row > 0) link.clear_status_rows(link.batch_check_row - 1);
    link.batch_check_row = 0;
    parser.data().batch = true;
}

}  // namespace

int RunLink::status_row(int, const char*, const char*) { return 0; }
void RunLink::clear_status_rows(int) {}

void install_batch_actions(PDEActionTable& table) {
    table.set(4, batch_end);
    table.set(8, batch_start);
    table.set(9, check_batch_name);
    table.set(10, check_batch_name);
    table.set(11, batch_delay);
    table.set(12, batch_name);
}
