/*
 * Sets up and maintains the state that one descriptor parse works on. The constructor prepares
 * what lasts across parses, such as the built-in names and the analyzer, while initialize must run
 * before each parse to reset the lexer, refresh the keyword table and open the descriptor. Names
 * met before their declaration are owned here until declare moves them into a symbol table. The
 * remaining methods raise errors at a place in the text, hiding names that come from coded files,
 * or move and test values for the reduce actions.
 */
#include "language/descriptor/pde_parser_data.h"

#include <cctype>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_grammar.h"
#include "language/expressions/tree.h"

PDEParserData::PDEParserData(ParseContext* run) : ctx(run), files(std::make_unique<TextFileGroup>()) {
    TRACE("PDEParserData::PDEParserData");
    pendingloc.clear();
    // Without a run context the calling thread's index is used; initialize later replaces either
    // one with the index of the thread that parses.
    thread = static_cast<int16_t>(ctx ? ctx->thread_index() : current_thread_index(-1));
    analyzer = std::make_unique<Modifier>(ctx ? ctx->analysis_context() : nullptr, 0, 0);
    scopes = ctx ? &ctx->symbol_nest() : nullptr;
    builtins.empty();
    builtins.add_builtins();
    builtins.add_pi();
    compops[0] = ops::vxcomp;
    compops[1] = ops::vycomp;
    compops[2] = ops::vzcomp;
}

PDEParserData::~PDEParserData() {
    // Only entries never declared are still in the list. Their placeholder trees are freed here,
    // and the records themselves go with the vector.
    for (auto& entry : undeclared_) Free_Tree(&entry->value);
}

IDRecord* PDEParserData::new_undeclared(const BString& name, const TextLoc& loc) {
    auto entry = std::make_unique<IDRecord>(name);
    entry->value = Tree::allocate();
    entry->value->init_at(ops::realzero, std::make_shared<const TextLoc>(loc));
    undeclared_.push_back(std::move(entry));
    // The pointer stays valid when the vector grows, because only the owning pointers move, not
    // the records.
    return undeclared_.back().get();
}

IDRecord* PDEParserData::declare(IDRecord* entry, SymTable& table) {
    // Callers must go on with the returned entry, which may differ from the one passed in. In that
    // case an undeclared argument stays in this state's keeping until the destructor.
    if (IDRecord* present = pde_symbols::find(table, entry->name())) return present;
    for (auto it = undeclared_.rbegin(); it != undeclared_.rend(); ++it) {
        if (it->get() != entry) continue;
        Free_Tree(&entry->value);
        // Ownership is given up before the erase, which would otherwise delete the record about to
        // be inserted.
        it->release();
        // Turns the reverse iterator into a forward one for the same element: for the last of
        // three entries, it.base() is index 3 and std::next(it).base() is index 2. The erase
        // invalidates the iterator, so the loop must end here.
        undeclared_.erase(std::next(it).base());
        break;
    }
    table.insert(entry);
    return entry;
}

SymTable& PDEParserData::global_table() {
    if (!scopes) exec_error("The parse has no symbol tables");
    // Tables are numbered from 1, so an empty nest gets its outermost table first.
    if (scopes->depth() < 1) scopes->nest();
    return *scopes->table(1);
}

bool PDEParserData::initialize(const char* path, const BStringVector* lines) {
    TRACE("PDEParserData::initialize");
    thread = static_cast<int16_t>(current_thread_index(-1));
    build_keywords();
    pending = false;
    token_coded_ = false;
    files = std::make_unique<TextFileGroup>();
    // The file group of the previous parse has just been replaced, so the reader is detached from
    // it; if the open below fails, it is left with no source.
    token.set_source(nullptr, nullptr);
    if (!files->nest_file(path, lines)) {
        files = std::make_unique<TextFileGroup>();
        return false;
    }
    ThreadContext* context = find_thread_context(-1);
    token.set_source(files->current_file(), context ? context->job_log : nullptr);
    return true;
}

// The keywords are the grammar's terminals after the last one whose name does not
// begin with an upper-case letter. This parse's texts are kept, so that a keyword
// disabled in it stays disabled when the parse state is initialised again.
void PDEParserData::build_keywords() {
    // Finds the first terminal with an upper-case name, counting from 1. If that is terminal 44,
    // lastspecial becomes 43 and keynames[1] is the text of terminal 44.
    int symbol = 1;
    while (symbol <= pde_grammar::kHighestTerminal && !std::isupper(static_cast<unsigned char>(
                                                         pde_grammar::kSymbolNames[symbol][0])))
        ++symbol;
    lastspecial = symbol - 1;
    int count = pde_grammar::kHighestTerminal - lastspecial;
    if (keynames.length() != count) {
        keynames.release(true);
        keynames.create(0, count);
        for (int k = lastspecial + 1; k <= pde_grammar::kHighestTerminal; ++k)
            keynames.push_text(pde_grammar::kSymbolNames[k]);
    }
    keyhash.resize(count, count);
    // Hashes are rebuilt from the kept texts on every call, so a disabled keyword gets the hash of
    // its "@" form.
    for (int i = 1; i <= count; ++i) keyhash[i] = keynames[i].hash();
}

void PDEParserData::disable_name(const char* text) {
    BString name(text);
    name.upper();
    // Text and hash change together so that they keep matching. Disabling "abc" turns a keyword
    // ABC into @ABC; a second call finds no ABC and adds no further "@".
    for (int i = 1; i <= keynames.length(); ++i) {
        if (keynames[i] == name) {
            keynames[i].assign_concat("@", name.c_str());
            keyhash[i] = keynames[i].hash();
        }
    }
}

void PDEParserData::enable_name(const char* text) {
    BString name(text);
    name.upper();
    BString disabled;
    disabled.assign_concat("@", name.c_str());
    for (int i = 1; i <= keynames.length(); ++i) {
        // Matches only the "@" form, so enabling a name that was not disabled changes nothing.
        if (keynames[i] == disabled) {
            keynames[i] = name;
            keyhash[i] = name.hash();
        }
    }
}

// Rotates the hash left by one byte and XORs in the new one, so the top byte wraps round instead
// of being lost. For example, 0x0100000000000002 with byte 0x41 rotates to 0x201 and gives 0x240.
uint64_t PDEParserData::hashmerge(uint64_t hash, uint8_t byte) { return ((hash << 8) | (hash >> 56)) ^ byte; }

// ---- raisers and helpers ----

void PDEParserData::undefined_name(const PDEValue& value) const {
    BString name = shown_text(value_name(value), value.loc);
    value.loc.parse_error(format_text("Undefined Name: %s\n", name.c_str()).c_str());
}

void PDEParserData::undefined_name(const IDRecord* entry, const TextLoc& loc) const {
    // A null entry is reported with an empty name.
    BString name = shown_text(entry ? entry->name() : BString(""), loc);
    loc.parse_error(format_text("Undefined Name: %s\n", name.c_str()).c_str());
}

void PDEParserData::wrong_argument_count(const TextLoc& loc) const { loc.parse_error("Wrong Number of Arguments"); }

void PDEParserData::section_error() const { error_here("SECTION OUT OF ORDER"); }

void PDEParserData::error_here(const char* message) const { token.loc.parse_error(message); }

void PDEParserData::equalst(PDEValue& to, PDEValue& from) {
    if (&to == &from) return;
    to.loc = from.loc;
    to.move_from(from);
}

bool PDEParserData::field_array(const TreeVector& trees) {
    // Empty slots are skipped, so a list with no trees counts as constant.
    for (int i = 1; i <= trees.count(); ++i)
        if (trees[i] && trees[i]->rhsclass != Constex) return true;
    return false;
}

const BString& PDEParserData::value_name(const PDEValue& value) {
    // Returns a reference into the entry or the value, valid only while that object lives and
    // keeps its name.
    return value.id ? value.id->name() : value.text;
}

BString PDEParserData::shown_text(const BString& text, const TextLoc& loc) {
    // The test is per file: one coded part hides every text from that file. A place without a file
    // hides nothing.
    if (loc.file && loc.file->holds_coded_text()) return BString("(coded text)");
    return text;
}
