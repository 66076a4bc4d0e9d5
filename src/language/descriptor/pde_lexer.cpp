// The descriptor lexer: raw tokens of the token reader become the grammar's terminals.
// Names are upper-cased and classified by what they denote now (keyword, built-in,
// user name, or a fresh undeclared entry); two-character operators are folded;
// comments are skipped; "#" directives include files and switch coded text on and
// off; errors of the token reader become parse errors at the token.
#include <cctype>
#include <cstdint>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/expressions/tree.h"

namespace {

// The limit is where an int32_t ends: 2147483647 still fits PDEValue::count, 2147483648 does not.
constexpr int64_t kFirstLargeInteger = 2147483648LL;   // integers from here on are reals

// Terminals of the single characters; 0: a plain <character>.
int char_terminal(int c) {
    // "#" has no case here because readsymbol hands it to directive before it asks for an
    // operator.
    switch (c) {
    case '$': return pde_terminal::dollar;
    case '%': return pde_terminal::percent;
    case '&': return pde_terminal::and_sign;
    case '(': return pde_terminal::open_paren;
    case ')': return pde_terminal::close_paren;
    case '*': return pde_terminal::times;
    case '+': return pde_terminal::plus;
    case ',': return pde_terminal::comma;
    case '-': return pde_terminal::minus;
    case '.': return pde_terminal::period;
    case '/': return pde_terminal::divide;
    case ':': return pde_terminal::colon;
    case ';': return pde_terminal::semicolon;
    case '<': return pde_terminal::ltn;
    case '=': return pde_terminal::equal;
    case '>': return pde_terminal::gtr;
    case '@': return pde_terminal::at;
    case '[': return pde_terminal::open_bracket;
    case ']': return pde_terminal::close_bracket;
    case '^': return pde_terminal::caret;
    case '|': return pde_terminal::or_sign;
    case '~': return pde_terminal::tilde;
    default: return 0;
    }
}

// The terminal of a two-character operator, 0 when the pair is none.
int pair_terminal(int first, int second) {
    // Both "<>" and "/=" give neq, so the grammar sees one terminal for either spelling.
    switch (first) {
    case '<': return second == '>' ? pde_terminal::neq : second == '=' ? pde_terminal::leq : 0;
    case '>': return second == '=' ? pde_terminal::geq : 0;
    case '/': return second == '=' ? pde_terminal::neq : second == '/' ? pde_terminal::divdiv : 0;
    case '*': return second == '+' ? pde_terminal::timesplus : second == '*' ? pde_terminal::timestimes : 0;
    default: return 0;
    }
}

// Accepts a string literal node as well as a tree whose value class is String. A null entry gives
// false, which callers rely on after a failed lookup.
bool is_string_definition(const IDRecord* entry) {
    return entry && entry->kind == idkind::Parameter && entry->value &&
           (entry->value->op == ops::treestring || entry->value->valclass == vclass::String);
}

// The entry itself must not be null. A definition that has the String class but is not a literal
// node passes is_string_definition and yet gives "" here. The pointer belongs to the definition's
// tree, so copy the text if it must outlive it.
const char* definition_string(const IDRecord* entry) {
    const Tree* t = entry->value;
    return t && t->op == ops::treestring && t->refname ? t->refname->c_str() : "";
}

}  // namespace

// ---- raw tokens ----

// The next raw token of the current file, names upper-cased and folded into the
// running identifier hash; a lexical error of the token reader is raised here.
int PDEParserData::read_raw() {
    int kind = token.get();
    // Remembered with the token because the file's coding can change, or the file itself can be
    // replaced, before token_text is asked for this token.
    token_coded_ = token.file() && token.file()->coded();
    if (kind == BToken::IDENT) {
        // Upper-cased in the token's own buffer, so every later call of token_text() for this
        // token sees the folded name. Strings are left in the case they were written in.
        BString& text = const_cast<BString&>(token.token_text());
        text.upper();
        for (int i = 1; i <= text.length(); ++i) idhash = hashmerge(idhash, static_cast<uint8_t>(text.at(i)));
    }
    // An open comment is reported by its own call rather than through error(); 2 is the code
    // lexical_error uses for it.
    if (token.take_open_comment()) lexical_error(2);
    if (token.error() != BToken::NO_ERROR) lexical_error(token.error());
    return kind;
}

void PDEParserData::lexical_error(int code) {
    // Cleared before raising, so the same error is not reported again if the token is read
    // further. parse_error does not return.
    token.set_error(BToken::NO_ERROR);
    const char* message = "Illegal Character";
    switch (code) {
    case BToken::STRING_BROKEN: message = "Un-terminated String"; break;
    case 2: message = "Un-terminated Comment"; break;
    case BToken::INT_TOO_LONG: message = "Integer Overflow (>9 digits)"; break;
    case BToken::COMMENT_TOO_DEEP: message = "Comments Nested Too Deeply"; break;
    case BToken::REAL_OUT_OF_RANGE: message = "Number Out of Range"; break;
    case BToken::TEXT_TOO_LONG: message = "Name or String Too Long"; break;
    default: break;
    }
    token.loc.parse_error(message);
}

const char* PDEParserData::token_text() const {
    // Messages quote this text, so anything read from coded input is replaced by a fixed phrase,
    // also when the file merely still holds coded text.
    if (token_coded_ || (token.file() && token.file()->holds_coded_text())) return "(coded text)";
    switch (token.kind()) {
    case BToken::IDENT: return token.token_text().c_str();
    case BToken::STRING: return token.string_text().c_str();
    default: break;
    }
    // One buffer per thread: the next call for a character token overwrites it, so use the result
    // before asking again.
    static thread_local char one[2];
    one[0] = token.token_char();
    one[1] = 0;
    return one;
}

TextLoc PDEParserData::token_loc() const { return token.loc; }

// ---- readsymbol ----

int PDEParserData::readsymbol(int position, int flag) {
    // Fills values[position] and returns its terminal. With flag 0 it reads on until it has a
    // token for the parser, passing over comments, finished directives and ends of included files.
    // With another flag it reads nothing and classifies the name already in the slot again, since
    // its meaning may have changed after it was read.
    TRACE("PDEParserData::readsymbol");
    PDEValue& v = values[position];
    if (flag) {
        // The name is looked up again by the text it was read as: the entry it was found
        // in may have gone with its scope since (a user function's arguments end with
        // the definition), and a keyword leaves no entry at all.
        BString name(v.text.empty() ? value_name(v) : v.text);
        // The old entry may be gone, and classify_name sets no entry for a keyword, so a stale
        // pointer would otherwise remain.
        v.id = nullptr;
        return v.kind = classify_name(v, name);
    }
    for (;;) {
        int kind;
        // A token that directive read past the "#" and held back. The token reader has not moved
        // since, so its text and value are still current; just the kind and the place had to be
        // saved.
        if (pending) {
            pending = false;
            kind = pendingkind;
            v.clear();
            v.loc = pendingloc;
        } else {
            v.clear();
            kind = read_raw();
            v.loc = token.loc;
        }
        int terminal = 0;
        switch (kind) {
        case BToken::EOF_TOKEN:
            // The end of an included file resumes the file that included it, and reading goes on
            // there. The parser gets eof when the outermost file, at depth 1, ends.
            if (files && files->depth() > 1 && files->pop_file()) {
                token.set_file(files->current_file());
                // The flag follows the file being returned to: leaving a DECODE file for a plain
                // one turns it off, and leaving a plain one for a coded one turns it on.
                if (ctx) ctx->record().reading_coded = files->current_file()->coded();
                continue;
            }
            terminal = pde_terminal::eof;
            break;
        case BToken::IDENT: terminal = classify_name(v, token.token_text()); break;
        case BToken::INT: {
            auto value = static_cast<uint64_t>(token.int_value());
            // 2147483647 becomes an <integer> held in count; 2147483648 becomes a <float> held in
            // number as 2147483648.0.
            if (value < static_cast<uint64_t>(kFirstLargeInteger)) {
                terminal = pde_terminal::integer;
                v.count = static_cast<int32_t>(value);
            } else {
                terminal = pde_terminal::real;
                v.number = static_cast<double>(value);
            }
            break;
        }
        case BToken::CHAR: {
            int c = static_cast<unsigned char>(token.token_char());
            // Kept for every character token, so that a grammar action can still tell which
            // character a plain <character> was.
            v.tag = static_cast<uint8_t>(c);
            if (c == '#') {
                // True means the directive was carried out and leaves nothing to parse, so the
                // next token is read. False means terminal has been set and the slot is ready.
                if (directive(v, terminal)) continue;
                break;
            }
            terminal = read_operator(v, c);
            break;
        }
        case BToken::STRING:
            terminal = pde_terminal::string;
            v.text = token.string_text();
            break;
        case BToken::REAL:
            terminal = pde_terminal::real;
            v.number = token.real_value();
            break;
        case BToken::COMMENT: continue;
        default: terminal = pde_terminal::character; break;
        }
        return v.kind = terminal;
    }
}

int PDEParserData::read_operator(PDEValue& v, int c) {
    // Looks one character ahead for the longer operator. "<=" gives leq and widens the location by
    // one column; for "<5" the "5" goes back and ltn is returned. "***" reads as timestimes
    // followed by times.
    int next = token.next_char();
    int pair = pair_terminal(c, next);
    if (pair != 0) {
        ++v.loc.end_column;
        return pair;
    }
    token.put_back(next);
    int single = char_terminal(c);
    return single != 0 ? single : pde_terminal::character;
}

// The order of the searches decides what a name means: keywords come first, then built-ins, then
// user names, so a user name cannot hide either of the first two.
int PDEParserData::classify_name(PDEValue& v, const BString& name) {
    v.text = name;
    uint32_t h = name.hash();
    // The hash is compared first to save string comparisons, and the names are compared as well
    // because different names can share a hash. Keywords are numbered in table order behind the
    // special terminals: with lastspecial at 43, the first one is terminal 44.
    for (int i = 1; i <= keyhash.length(); ++i)
        if (keyhash[i] == h && keynames[i] == name) return lastspecial + i;
    if (IDRecord* entry = builtins.find(name)) {
        v.id = entry;
        return is_callable_kind(entry->kind) ? pde_terminal::func_ident : pde_terminal::identifier;
    }
    if (scopes) {
        // Searches from the innermost scope outwards, so a function's argument hides a global of
        // the same name. Tables below scope_floor are not consulted.
        for (int d = scopes->depth(); d >= scope_floor && d >= 1; --d) {
            IDRecord* entry = pde_symbols::find(*scopes->table(d), name);
            if (!entry) continue;
            v.id = entry;
            // The kind is tested before the value: callable names and function arguments have
            // their own terminals whatever they hold. A parameter becomes a point or string name
            // by its definition, and one without a value stays a plain identifier.
            if (is_callable_kind(entry->kind)) return pde_terminal::func_ident;
            if (entry->kind == idkind::FunctionParameter) return pde_terminal::ufunc_ident;
            if (entry->kind == idkind::Parameter && entry->value) {
                if (entry->value->valclass == vclass::Point) return pde_terminal::point_ident;
                if (is_string_definition(entry)) return pde_terminal::string_ident;
            }
            return pde_terminal::identifier;
        }
    }
    // An unknown name is no error at this level, since it may be about to be declared. It gets an
    // entry of its own and the grammar's actions decide.
    v.id = new_undeclared(name, v.loc);
    return pde_terminal::identifier;
}

// ---- "#" directives ----

bool PDEParserData::directive(PDEValue& v, int& terminal) {
    // The word after "#" is read first, which moves the token's location on; the place of the "#"
    // is kept to restore it when the parser is to see a token.
    TextLoc sharp = v.loc;
    int kind = read_raw();
    if (kind != BToken::IDENT) {
        // No name follows, so the "#" is a token of its own. The one read after it waits in
        // pending for the next readsymbol call.
        pending = true;
        pendingkind = kind;
        pendingloc = token.loc;
        v.loc = sharp;
        terminal = pde_terminal::sharp;
        return false;
    }
    const BString& word = token.token_text();
    TextFile* file = token.file();
    if (word == "CODED") {
        // The listing is saved on the first CODED alone. A second CODED before UNCODED would find
        // the listing already null and lose the one to be restored.
        if (!listing_held_) coded_listing_ = file->listing();
        listing_held_ = true;
        file->set_listing(nullptr);   // coded text is never echoed
        file->set_coding(kCodedSmallExponent, kCodedSmallModulus, kCodedBigExponent, kCodedBigModulus);
        if (ctx) ctx->record().reading_coded = ctx->record().has_coded = true;
        return true;
    }
    if (word == "UNCODED") {
        if (ctx) ctx->record().reading_coded = false;
        if (file->coded()) file->clear_coded_pushback();
        // Without an earlier CODED there is no saved listing, and the file keeps the one it has.
        if (listing_held_) file->set_listing(coded_listing_);
        listing_held_ = false;
        return true;
    }
    if (word == "INCLUDE" || word == "DECODE") {
        // Must be worked out before the name is read: word refers to the token reader's text,
        // which get_include_name replaces.
        bool coded = word == "DECODE";
        BString name;
        if (!get_include_name(name)) {
            v.loc = sharp;
            // The missing name is passed to the grammar as <empty> instead of being raised here.
            terminal = pde_terminal::empty;
            return false;
        }
        open_include(name, coded);
        return true;
    }
    // An unknown word after "#" is not lost: the "#" goes out as a plain <character>, and the word
    // follows from pending as a name.
    pending = true;
    pendingkind = kind;
    pendingloc = token.loc;
    v.loc = sharp;
    terminal = pde_terminal::character;
    return false;
}

// Include names are resolved against the folder of the including file, then against
// the script's folder; a name with a leading "/" is taken as it is.
void PDEParserData::open_include(const BString& name, bool coded) {
    // Kept because the token reader is switched to the new file below, while the listing rule at
    // the end still needs the old one.
    TextFile* including = token.file();
    BString candidates[2];
    int count = 0;
    if (name.length() > 0 && name.at(1) == '/') {
        candidates[count++] = name;
    } else {
        BString folder, base, extension;
        // The folder part is joined to the name as split_path gives it, whereas the script's
        // folder gets a "/" if it lacks one.
        split_path(including ? including->path() : BString(""), folder, base, extension, '/');
        candidates[count].assign_concat(folder.c_str(), name.c_str());
        ++count;
        BString script = ctx ? ctx->script_folder() : BString("");
        if (script.length() > 0 && script.at(script.length()) != '/') script.append_char('/');
        BString second;
        second.assign_concat(script.c_str(), name.c_str());
        // When the including file lies in the script's folder both paths are the same, and the
        // file is not tried twice.
        if (!(second == candidates[0])) candidates[count++] = second;
    }
    bool opened = false;
    // Stops at the first candidate that opens, so a file beside the including one wins over one of
    // the same name in the script's folder.
    for (int i = 0; i < count && !opened; ++i) {
        if (ctx) ctx->check_save(candidates[i]);
        opened = files->nest_file(candidates[i].c_str(), nullptr);
        // A device or a pipe is never read: its text might never end, or never come.
        if (files->not_regular()) {
            BString shown = shown_text(candidates[i], token.loc);
            token.loc.parse_error(format_text("Include File %s is not a regular file", shown.c_str()).c_str());
        }
    }
    if (!opened) {
        // When both fail, the message names the first candidate.
        BString shown = shown_text(candidates[0], token.loc);
        token.loc.parse_error(format_text("Missing Include File\n%s", shown.c_str()).c_str());
    }
    TextFile* file = files->current_file();
    token.set_file(file);
    if (coded) {
        // Switched off before the coding is set, so that no decoded text reaches the listing.
        file->set_listing(nullptr);
        file->set_coding(kCodedSmallExponent, kCodedSmallModulus, kCodedBigExponent, kCodedBigModulus);
        if (ctx) ctx->record().reading_coded = ctx->record().has_coded = true;
    } else {
        // A plain file goes to the including file's listing, but one included from coded text is
        // not echoed either.
        file->set_listing(including && !including->coded() ? including->listing() : nullptr);
    }
}

bool PDEParserData::get_include_name(BString& name) {
    // Joins pieces linked by "+" into one name: at stage 2, "mesh" + $STAGE + ".inc" gives
    // mesh2.inc. A piece is a string, the name of a string definition, or "$" with a name. The
    // result is false when the joined text is empty, which directive turns into <empty>.
    TRACE("PDEParserData::get_include_name");
    name = "";
    for (;;) {
        int kind;
        do kind = read_raw();
        while (kind == BToken::COMMENT);
        if (kind == BToken::STRING) {
            name.append(token.string_text());
        } else if (kind == BToken::IDENT) {
            IDRecord* entry = scopes ? pde_symbols::find(*scopes, token.token_text()) : nullptr;
            if (!entry) token.loc.parse_error("Unknown Identifier");
            if (!is_string_definition(entry)) token.loc.parse_error("String Identifier Required");
            name.append_text(definition_string(entry), 0);
        } else if (kind == BToken::CHAR && token.token_char() == '$') {
            int next;
            do next = read_raw();
            while (next == BToken::COMMENT);
            if (next == BToken::IDENT) append_include_value(name, token.token_text());
        }
        int c;
        // Looks for "+" by characters rather than tokens, so what follows the name stays unread
        // for the parser. Line ends count as space, so the "+" may stand on the next line.
        do c = token.next_char();
        while (c != 0 && std::isspace(c));
        if (c != '+') {
            token.put_back(c);
            break;
        }
    }
    return !name.empty();
}

// "$name": the stage number for STAGE; a string definition gives its text, a numeric
// definition its constant value as a whole number; other names give nothing.
void PDEParserData::append_include_value(BString& name, const BString& m) {
    BString digits;
    if (m == "STAGE") {
        digits.assign_int(ctx ? ctx->stage_number() : 0);
        name.append(digits);
        return;
    }
    IDRecord* entry = scopes ? pde_symbols::find(*scopes, m) : nullptr;
    // Undeclared names and names of other kinds add nothing and raise no error.
    if (!entry || (entry->kind != idkind::Parameter && entry->kind != idkind::StagedParameter)) return;
    if (is_string_definition(entry)) {
        name.append_text(definition_string(entry), 0);
        return;
    }
    // The file that gets included now depends on the stage, so the run has to be marked as staged
    // by it.
    if (entry->kind == idkind::StagedParameter && ctx) ctx->record().stage_dependent = true;
    double value = 0;
    if (!entry->value || !ctx || !ctx->evaluate_constant(entry->value, curregion, value))
        token.loc.parse_error("A Constant value is required");
    // The cast cuts towards zero: 2.9 adds "2" and -2.9 adds "-2".
    digits.assign_int(static_cast<int>(value));
    name.append(digits);
}

// Puts text in front of the unread input, so it is read as if it stood there in the current file.
// Does nothing without text or without an open file.
void PDEParserData::text_prelude(const char* text) {
    if (!text || !token.file()) return;
    int n = 0;
    while (text[n]) ++n;
    // Pushed back from the end, since the last character put back is the first one read: for "AB",
    // B goes back first, then A. The cast keeps bytes above 127 from becoming negative.
    for (int i = n - 1; i >= 0; --i) token.put_back(static_cast<unsigned char>(text[i]));
}
