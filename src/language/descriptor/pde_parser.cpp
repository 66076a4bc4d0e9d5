/*
 * Connects the table-driven parser engine to one PDEParserData. The constructor installs the
 * grammar tables and registers the parser in that state; the engine's callbacks then fetch tokens
 * through readsymbol and work on the state's value stack by position. Reductions go through the
 * action table, which set_actions can swap. A syntax error travels from the engine through
 * syntax_error to rpterror, which raises it, and parse() may add a file name as the exception
 * passes out.
 */
#include "language/descriptor/pde_parser.h"

#include <algorithm>
#include <string>

#include "baselib/runtime/exception_categories.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/text_loc.h"
#include "baselib/runtime/thread_table.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"

namespace {

constexpr int kListedSymbols = 5;   // a syntax error names at most this many allowable symbols

// The same parse error with the name of the file its place lies in before its text; it
// becomes the thread's last error, as the raiser's own did.
[[noreturn]] void raise_naming_file(const RTException& e, const TextFile& file) {
    std::string text = format_text("%s: %s", file.path_ref().c_str(), e.message() ? e.message() : "");
    RTException named = RTException::RTException_from(text.c_str(), e.traceback(), e.category());
    // Needs an exception that has a place, which parse() has checked. RTException_from receives
    // only text, traceback and category, so the place is copied and set separately.
    named.set_place(std::make_shared<const TextLoc>(*e.place()));
    find_thread_context(-1)->error = named;
    throw named;
}

}  // namespace

PDEParser::PDEParser(PDEParserData& data) : data_(&data), actions_(&PDEActionTable::program()) {
    grammar_name_ = "PDE";
    counts_ = pde_grammar::kCounts;
    symbol_names_ = pde_grammar::kSymbolNames;
    productions_ = pde_grammar::kProductions;
    states_ = pde_grammar::kStates;
    entry_symbols_ = pde_grammar::kEntrySymbols;
    entry_values_ = pde_grammar::kEntryValues;
    lookahead_sets_ = pde_grammar::kLookaheadSets;
    data.parser = this;
}

PDEParser::~PDEParser() {
    // A second parser bound to the same state overwrites the pointer, so only the parser still
    // registered there clears it. The state must outlive the parser, because it is read here.
    if (data_->parser == this) data_->parser = nullptr;
}

void PDEParser::parse() {
    try {
        Parser::parse();
    } catch (const RTException& e) {
        // File 1 is the descriptor, the first file nested by initialize. With no files open it is
        // null, and an error placed in any file then gets that file's name.
        const TextFile* descriptor = data_->files && data_->files->count() > 0 ? data_->files->file(1) : nullptr;
        const TextLoc* place = e.place();
        // The bare throw passes on the original exception unchanged: other categories, errors
        // without a place or file, and errors in the descriptor itself.
        if (e.category() != stop_parse || !place || !place->file || place->file == descriptor) throw;
        raise_naming_file(e, *place->file);
    }
}

PDEValue& PDEParser::value(int position) { return data_->values[position]; }

void PDEParser::set_actions(const PDEActionTable* actions) {
    actions_ = actions ? actions : &PDEActionTable::program();
}

int PDEParser::next_token(int position) { return data_->readsymbol(position, 0); }

void PDEParser::syntax_error(int state, int symbol, const uint16_t* expected, int count, int highest_terminal) {
    PDEParserActions::rpterror(*this, state, symbol, expected, count, highest_terminal);
}

void PDEParser::resize_values(int capacity) { data_->values.grow(capacity); }

void PDEParser::release_values() { data_->values.release(); }

void PDEParser::copy_value(int to, int from) {
    if (to != from) value(to).move_from(value(from));
}

void PDEParser::clear_value(int position) { value(position).clear(); }

void PDEParser::merge_location(int to, int from) {
    if (to != from) value(to).loc.extend(value(from).loc);
}

int PDEParser::reread_token(int position) {
    // Flag 1 makes the lexer reclassify the held name without consuming input. A value of another
    // kind is left alone and gives 0.
    if (value(position).kind != pde_terminal::identifier) return 0;
    return data_->readsymbol(position, 1);
}

// The right side fills consecutive slots from first, and the left side's value ends up in first.
// With first 7 and length_less_one 2, the action gets a pointer to slot 7, the place of 7 is
// extended to the end of 9, then 9 and 8 are cleared. A one-symbol production clears nothing.
void PDEParser::reduce(int action, int first, int length_less_one) {
    if (action >= 1 && action <= PDEActionTable::kHighestAction) {
        actions_->run(*this, action, &value(first), length_less_one);
        // Must come before the loop below, which clears the slot holding the last symbol's place.
        merge_location(first, first + length_less_one);
    }
    for (int k = length_less_one; k >= 1; --k) clear_value(first + k);
}

namespace PDEParserActions {

namespace {

// "Calydor grammar does not allow ..." with up to five of the state's terminals.
std::string not_allowed(const PDEParser& parser, int token, const uint16_t* expected, int count,
                        int highest_terminal) {
    std::string text = format_text("Calydor grammar does not allow '%s' in this location.\n", parser.symbol_name(token));
    text += count > kListedSymbols ? format_text("Some of the %d allowable symbols are:\n", count)
                                   : std::string("Allowable symbols are:\n");
    // The limit applies to entries examined, not names printed. An entry above highest_terminal is
    // skipped but still uses one of the five turns.
    for (int i = 0; i < std::min(count, kListedSymbols); ++i)
        if (expected[i] <= highest_terminal) text += std::string(parser.symbol_name(expected[i])) + "\n";
    return text;
}

}  // namespace

void rpterror(PDEParser& parser, int state, int token, const uint16_t* expected, int count, int highest_terminal) {
    // With an empty expected list the array is not read, and the log gets 0 and an empty name.
    int wanted = count > 0 ? expected[0] : 0;
    log_message("ERROR in state %d: GOT: %d(%s) WANTED: %d(%s)\n", state, token, parser.symbol_name(token), wanted,
                count > 0 ? parser.symbol_name(wanted) : "");
    PDEParserData& data = parser.data();
    // Counted before the message is raised, since parse_error does not return.
    ++data.errors;
    std::string message;
    switch (token) {
    case pde_terminal::open_bracket:
    case pde_terminal::close_bracket:
        message = format_text(
            "Illegal symbol encountered in input:  %s\nVersion 6 and later do not allow brackets in place of parens.",
            parser.symbol_name(token));
        break;
    case pde_terminal::func_ident:
        // Quotes the word read from the descriptor, as the terminal's own name would not tell
        // which function was meant.
        message = format_text("The built-in function %s cannot be used here.", data.token_text());
        break;
    case pde_terminal::ufunc_ident:
        message = format_text("The user-defined function %s cannot be used here.", data.token_text());
        break;
    default:
        message = not_allowed(parser, token, expected, count, highest_terminal);
        break;
    }
    data.token_loc().parse_error(message.c_str());
}

}  // namespace PDEParserActions
