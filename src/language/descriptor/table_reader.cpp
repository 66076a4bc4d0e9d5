/*
 * Parses a table file and stores its axes and values straight into the target tables. read()
 * starts the parser, which pulls tokens from the reader's token and whose reduce() calls back into
 * the reader for each header, coordinate, DATA word and value. Numbers travel through the shared
 * member number: a token or reduce action sets it, then add_coordinate() or add_value() stores it.
 * Axis headers build up dependency, grid and coordinates, which start_data() copies into the next
 * target. bind() and open() must therefore come before read(), and the completeness checks run
 * when the next header or block begins and once more at the end.
 */
#include "language/descriptor/table_reader.h"

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/descriptor/table_tables.h"
#include "language/expressions/tree_ops.h"

namespace {

constexpr const char* kRepairFile = "\nPlease EXIT Calydor to repair the file.";
constexpr const char* kWrongPointCount = "Wrong Number of Coordinate Points\nPlease EXIT Calydor to repair the file.";
constexpr int kTimeName = 6;          // entry of the run's coordinate names
// Dependency codes: 1-3 space, 4 time, 4 + n variable n, 100 + n parameter n (16 bits).
constexpr int kTimeCode = 4;
constexpr int kVariableBase = 4;
constexpr int kParameterBase = 100;
constexpr int kHighestCode = 0xFFFF;

std::string with_repair(const std::string& text) { return text + kRepairFile; }

}  // namespace

// ---- TableParser ----

TableParser::TableParser(TableReader& reader) : reader_(reader) {
    grammar_name_ = table_grammar::kGrammarName;
    counts_ = table_grammar::kCounts;
    symbol_names_ = table_grammar::kNames;
    productions_ = table_grammar::kProductions;
    states_ = table_grammar::kStates;
    entry_symbols_ = table_grammar::kEntrySymbols;
    entry_values_ = table_grammar::kEntryValues;
    lookahead_sets_ = table_grammar::kLookaheadSets;
}

int TableParser::next_token(int) {
    using namespace table_grammar;
    TableToken& token = reader_.token;
    for (;;) {
        int kind = token.get();
        // Tested before the kind is looked at, so an overlong integer is reported as overflow and
        // not as a symbol out of place.
        if (token.error() == BToken::INT_TOO_LONG) reader_.fail("Integer Overflow (>9 digits)");
        switch (kind) {
        case BToken::EOF_TOKEN: return kEof;
        // DATA in any letter case is the keyword; an axis that bears this name has to be quoted,
        // since a quoted string comes back as kString.
        case BToken::IDENT: return token.token_text().compare_text_nocase("DATA") == 0 ? kKwData : kIdent;
        case BToken::INT: return kInteger;
        case BToken::STRING: return kString;
        case BToken::REAL: reader_.number = token.real_value(); return kFloat;
        case BToken::COMMENT: continue;
        case BToken::CHAR:
            if (token.token_char() == '+') return kPlus;
            if (token.token_char() == '-') return kMinus;
            reader_.fail("Illegal Character");
        default: reader_.fail("Illegal Character");
        }
    }
}

void TableParser::syntax_error(int, int, const uint16_t*, int, int) { reader_.fail("Illegal Symbol"); }

void TableParser::reduce(int action, int, int) {
    using namespace table_grammar;
    switch (action) {
    // Production 7 is the header form whose name is a quoted string. The number belongs to the
    // grammar tables, so renumbering the productions means changing it here too.
    case kActionStartAxis: reader_.start_axis(last_production() == 7); break;
    case kActionAddCoordinate: reader_.add_coordinate(); break;
    case kActionStartData: reader_.start_data(); break;
    case kActionAddValue: reader_.add_value(); break;
    case kActionInteger:
        // Integers carry no sign here, so all 64 bits are magnitude.
        reader_.number = static_cast<double>(static_cast<uint64_t>(reader_.token.int_value()));
        break;
    // The magnitude must already be in number: for -5 the integer action stores 5, this turns it
    // into -5, and then the value is stored.
    case kActionNegate: reader_.number = -reader_.number; break;
    default: break;
    }
}

// ---- TableReader: set-up ----

TableReader::TableReader(Table* first_table) : first(first_table) {
    // These members are indexed from 1, while grid, dependency and counters start at 0: axis 2 is
    // coordinates[2] but grid[1].
    coordinates.Resize(kAxes, 0);
    parser = std::make_unique<TableParser>(*this);
}

TableReader::~TableReader() { TRACE("TableReader::~TableReader"); }

void TableReader::bind(ParseContext* context, TableList* list, const TextLoc& statement) {
    run = context;
    tables = list;
    place = statement;
    // Adds the first table while the target list is still empty, so a second bind() does not
    // repeat it. Call bind() before add_target(), or the first table gets no DATA block.
    if (first && targets.length() == 0) targets.push(static_cast<uint16_t>(first->index));
}

void TableReader::add_target(const Table& table) { targets.push(static_cast<uint16_t>(table.index)); }

bool TableReader::name_dependency(int code) {
    // Zero marks a slot not yet named, so a code passed in has to be nonzero to occupy its axis.
    for (uint16_t& slot : dependency)
        if (slot == 0) {
            slot = static_cast<uint16_t>(code);
            return true;
        }
    return false;
}

void TableReader::open(const BString& name, const TextLoc* at) {
    TRACE("TableReader::open");
    auto file = std::make_unique<TextFile>();
    BString folder = run ? run->script_folder() : BString();
    BString in_folder(folder);
    in_folder.append(name);
    auto attempt = [&](const BString& path) {
        if (run) run->check_save(path);
        if (file->open_start(path.c_str(), kWindowLines)) return true;
        // A path that is not a regular file ends the search with an error; false, which lets the
        // next path be tried, is left for the other failures to open.
        if (file->not_regular())
            (at ? *at : place).parse_error(format_text("TABLE File %s is not a regular file", path.c_str()).c_str());
        return false;
    };
    // The descriptor's folder first, as for include files; a full path as it is.
    bool absolute = name.length() > 0 && name.at(1) == '/';
    BString opened;
    if (!absolute && !folder.empty() && attempt(in_folder))
        opened = in_folder;
    else if (attempt(name))
        opened = name;
    else
        (at ? *at : place).parse_error(format_text("Missing TABLE File %s", absolute || folder.empty() ? name.c_str() : in_folder.c_str()).c_str());
    if (first) first->name = opened;
    // The token now owns the file, and from here fail() reports the position in the file instead
    // of the statement's place.
    token.set_file(std::move(file));
}

void TableReader::read() {
    TRACE("TableReader::read");
    next_target = 0;
    parser->parse();
    // The last block has no DATA word after it to trigger this check, so it is made here.
    check_block_complete();
    if (next_target < targets.length())
        fail(with_repair(format_text("Too few DATA blocks [%d] of [%d]", next_target, targets.length())).c_str());
}

void TableReader::fail(const char* text) const {
    TextLoc at = token.file() ? token.file()->here() : place;
    at.parse_error(text);
}

// Numbers count from 1. Without a table list just the first table can be reached; a null result
// becomes the "Too many DATA blocks" error in start_data().
Table* TableReader::target(int n) const {
    if (n < 1 || n > targets.length()) return nullptr;
    if (tables) return &(*tables)[targets[n]];
    return n == 1 ? first : nullptr;
}

// ---- the reduce actions ----

void TableReader::check_axis_complete() const {
    if (axis > 0 && points_read != points_declared) fail(kWrongPointCount);
}

void TableReader::check_block_complete() const {
    if (!current_) return;
    int64_t total = 1;
    for (int a = 0; a < axis; ++a) total *= grid[a];
    if (values_read_ < total)
        fail(with_repair(format_text("Too few data points [%lld] of [%lld]", static_cast<long long>(values_read_),
                                     static_cast<long long>(total)))
                 .c_str());
}

int TableReader::dependency_code(const IDRecord& entry) {
    int n = entry.index;
    switch (entry.kind) {
    case idkind::Coordinate:
        if (n >= 1 && n <= kAxes) return n;
        if (n == kTimeCoordinate) return kTimeCode;
        return 0;   // R and PHI stand for no quantity a table can follow
    // Variable 95 gets 99, the last code of this range; variable 96 would give 100 and read as a
    // parameter, so it gets 0.
    case idkind::Variable:
        // Codes from 100 on are parameters.
        return n >= 1 && kVariableBase + n < kParameterBase ? kVariableBase + n : 0;
    case idkind::Parameter:
        return kParameterBase + n <= kHighestCode ? kParameterBase + n : 0;
    default:
        return 0;
    }
}

// Needs axis already advanced to the header being read. A name the global table holds must have a
// usable code, even if the statement named this axis itself. An unknown name gives 0, which
// start_axis() accepts when the statement supplied the dependency.
int TableReader::dependency_of(const BString& name) {
    SymTableNest* nest = run ? &run->symbol_nest() : nullptr;
    SymTable* global = nest && nest->depth() >= 1 ? nest->table(1) : nullptr;
    if (!global || !global->root()) fail("NO NAME TABLE SELECTED.");
    auto* entry = static_cast<IDRecord*>(global->find(name, name.hash()));
    if (entry) {
        int code = dependency_code(*entry);
        if (code == 0) fail("Unknown Dependency");
        return code;
    }
    BStringVector& names = run->coordinate_names();
    // The time name counts as time here just when the global table lacks it and the statement left
    // this axis open; time is then defined and the run marked as time dependent.
    if (dependency[axis - 1] == 0 && names.length() >= kTimeName && name == names[kTimeName]) {
        run->define_time();
        run->record().time_dependent = true;
        return kTimeCode;
    }
    return 0;
}

void TableReader::start_axis(bool quoted_name) {
    check_axis_complete();
    axis += 1;
    if (axis > kAxes) fail(with_repair("Too many TABLE coordinates (at most 3)").c_str());
    BString name(quoted_name ? token.string_text() : token.token_text());
    name.upper();
    int code = dependency_of(name);
    // The count is unsigned: a sign before it is a syntax error.
    auto count = static_cast<uint64_t>(token.int_value());
    uint64_t grid_points = count;
    // Stopping once the product passes kMaxPoints keeps it from overflowing: both factors are at
    // most 2^24, so no product exceeds 2^48. Axes of 4096 and 4096 just fit; a third axis of 2 is
    // refused.
    for (int a = 0; a < axis - 1 && grid_points <= kMaxPoints; ++a) grid_points *= static_cast<uint64_t>(grid[a]);
    if (grid_points > kMaxPoints)
        fail(with_repair(format_text("Too many table points [%llu] of at most [%llu]",
                                     static_cast<unsigned long long>(count > kMaxPoints ? count : grid_points),
                                     static_cast<unsigned long long>(kMaxPoints)))
                 .c_str());
    points_declared = static_cast<int32_t>(count);
    points_read = 0;
    if (count < 2) {
        const char* file = token.file() ? token.file()->path_ref().c_str() : "";
        fail(format_text("Table <%s> Has NO DATA\nPlease EXIT Calydor and repair it.", file).c_str());
    }
    // A dependency named by the statement wins over the name in the file, which fills only an open
    // slot.
    if (dependency[axis - 1] == 0) dependency[axis - 1] = static_cast<uint16_t>(code);
    grid[axis - 1] = points_declared;
    if (dependency[axis - 1] == 0) fail("UNDEFINED NAME");
    DVector& c = coordinates[axis];
    c.resize(points_declared, 0);
    c.fill(0);
}

void TableReader::add_coordinate() {
    points_read += 1;
    // Comes before the store, which would otherwise run past the array sized from the declared
    // count.
    if (points_read > points_declared) fail("Too Many Coordinate Points");
    DVector& c = coordinates[axis];
    c[points_read] = number;
    // Equal neighbours pass: 0 1 1 2 is accepted, 0 2 1 is not.
    if (points_read >= 2 && number < c[points_read - 1]) fail("Table coordinates must be monotonic increasing.");
}

void TableReader::start_data() {
    check_axis_complete();
    // Must run before current_ and values_read_ move on, as it judges the block just ended.
    check_block_complete();
    next_target += 1;
    Table* t = target(next_target);
    if (!t)
        fail(with_repair(format_text("Too many DATA blocks [%d] of [%d]", next_target, targets.length())).c_str());
    t->dimension = axis;
    for (int a = 0; a < kAxes; ++a) t->dependency[a] = dependency[a];
    for (int a = 1; a <= kAxes; ++a) t->coordinates[a].assign(coordinates[a]);
    // size_values() is given no sizes, so the table's dimension and coordinates have to be set
    // first.
    t->size_values();
    for (int32_t& c : counters) c = 1;
    current_ = t;
    values_read_ = 0;
}

// The counters hold the place of the next value, and the carry to a slower axis waits until that
// value arrives, so an exactly full block raises no error. On a 3 by 2 grid the fourth value finds
// i = 4, resets it to 1, moves j to 2 and lands in values2[2][1]. The seventh carries j to 3 and
// fails.
void TableReader::add_value() {
    int32_t& i = counters[0];
    int32_t& j = counters[1];
    int32_t& k = counters[2];
    if (i > grid[0]) {
        if (axis == 1) too_many();
        i = 1;
        j += 1;
        if (j > grid[1]) {
            if (axis == 2) too_many();
            j = 1;
            k += 1;
            if (k > grid[2]) too_many();
        }
    }
    switch (axis) {
    case 1: current_->values1[i] = number; break;
    case 2: current_->values2[j][i] = number; break;
    default: current_->values3[k][j][i] = number; break;
    }
    i += 1;
    values_read_ += 1;
}

// Reports the place the surplus value would have taken, slowest axis first: the seventh value on a
// 3 by 2 grid gives [3][1] of [2][3].
void TableReader::too_many() const {
    const int32_t* c = counters;
    const int32_t* g = grid;
    std::string text;
    if (axis == 1)
        text = format_text("Too many data points [%d] of [%d]", c[0], g[0]);
    else if (axis == 2)
        text = format_text("Too many data points [%d][%d] of [%d][%d]", c[1], c[0], g[1], g[0]);
    else
        text = format_text("Too many data points [%d][%d][%d] of [%d][%d][%d]", c[2], c[1], c[0], g[2], g[1], g[0]);
    fail(with_repair(text).c_str());
}
