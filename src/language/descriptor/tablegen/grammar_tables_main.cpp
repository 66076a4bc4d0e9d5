// grammar_tables: writes the LALR(1) tables of a grammar file as C++ source for the
// parser engine, and a report of the construction. Run by the build:
//
//     grammar_tables GRAMMAR OUTPUT.cpp REPORT NAMESPACE HEADER
//     grammar_tables GRAMMAR OUTPUT.h REPORT
//
// The first form (the descriptor grammar) writes a source that defines, in NAMESPACE,
// the six tables and the counts that HEADER declares. The second form (the small
// grammars of the named form) writes one header holding the tables, the symbols and the
// actions by name, in the namespace the grammar file gives.
// The run fails, writing no source, when the shift/reduce conflicts are not exactly
// those the grammar file declares, when there is a reduce/reduce conflict or a state
// that needs two reductions, or when the state count differs from the declared one.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "language/descriptor/tablegen/grammar_file.h"
#include "language/descriptor/tablegen/lalr_tables.h"

namespace {

constexpr int kNameLength = 40;   // symbol names are stored in 41 bytes
constexpr int kNumbersPerLine = 12;

using Pairs = std::set<std::pair<int, int>>;

std::string production_text(const tablegen::GrammarFile& g, int p) {
    std::string text = std::to_string(p) + " " + g.names[g.productions[p].left] + " ->";
    for (int s : g.productions[p].right) text += " " + g.names[s];
    return text;
}

Pairs declared_pairs(const tablegen::GrammarFile& g) {
    Pairs pairs;
    for (const auto& c : g.conflicts)
        for (int t : c.lookaheads) pairs.insert({c.production, t});
    return pairs;
}

// Lists the pairs of one set, grouped by production, under a heading.
void write_pairs(std::ostream& out, const tablegen::GrammarFile& g, const Pairs& pairs, const char* heading) {
    if (pairs.empty()) return;
    if (*heading) out << heading << "\n";
    int last = 0;
    for (auto [p, t] : pairs) {
        if (p != last) out << (last ? "\n" : "") << "  " << production_text(g, p) << "  on:";
        out << " " << g.names[t];
        last = p;
    }
    out << "\n";
}

// The report, and the list of problems (empty when the tables are sound).
std::string write_report(std::ostream& out, const std::string& path, const tablegen::GrammarFile& g,
                         const tablegen::LalrTables& t) {
    Pairs found(t.shift_reduce.begin(), t.shift_reduce.end());
    Pairs declared = declared_pairs(g);
    Pairs missing, extra;
    for (const auto& p : declared)
        if (!found.count(p)) missing.insert(p);
    for (const auto& p : found)
        if (!declared.count(p)) extra.insert(p);

    out << "grammar " << path << "\n"
        << "symbols " << g.symbol_count() << " (terminals 1 to " << g.highest_terminal << ", "
        << g.nonterminal_count() << " nonterminals), productions " << g.production_count() << ", highest action "
        << g.highest_action() << "\n"
        << "LR(0) states " << t.lr0_states << "; after folding the single-reduction states: " << t.state_count()
        << " states\n"
        << "entries " << t.entry_count() << ", lookahead sets " << t.set_count() << "\n"
        << "shift/reduce conflicts, resolved by shifting: " << found.size() << " pairs ("
        << (missing.empty() && extra.empty() ? "exactly those declared" : "NOT those declared") << ")\n";
    write_pairs(out, g, found, "");   // under the count line
    write_pairs(out, g, missing, "declared but not met:");
    write_pairs(out, g, extra, "met but not declared:");
    out << "reduce/reduce conflicts: " << (t.faults.empty() ? "none" : "see below") << "\n"
        << "states with more than one reduction: " << (t.faults.empty() ? "none" : "see below") << "\n";
    for (const auto& fault : t.faults) out << "  " << fault << "\n";

    std::string problems;
    if (!missing.empty() || !extra.empty()) problems += "the shift/reduce conflicts are not those declared; ";
    if (!t.faults.empty()) problems += t.faults.front() + "; ";
    if (g.expected_states && t.state_count() != g.expected_states)
        problems += std::to_string(t.state_count()) + " states where " + std::to_string(g.expected_states) +
                    " are declared; ";
    return problems;
}

std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

template <class Numbers>
void write_numbers(std::ostream& out, const Numbers& numbers, bool hex) {
    int column = 0;
    for (auto v : numbers) {
        out << (column == 0 ? "    " : " ");
        if (hex) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08xu", static_cast<unsigned>(v));
            out << text;
        } else {
            out << v;
        }
        out << ",";
        if (++column == kNumbersPerLine) {
            out << "\n";
            column = 0;
        }
    }
    if (column) out << "\n";
}

// The lookahead sets and the counts, as definitions that start with the given words.
void write_sets_and_counts(std::ostream& out, const char* definition, const tablegen::GrammarFile& g,
                           const tablegen::LalrTables& t) {
    out << "// set k at words 8 (k - 1) to 8 k - 1\n" << definition << "uint32_t kLookaheadSets[] = {\n";
    std::vector<uint32_t> words;
    for (int k = 1; k <= t.set_count(); ++k) words.insert(words.end(), t.lookahead_sets[k].begin(), t.lookahead_sets[k].end());
    if (words.empty()) words.assign(tablegen::kSetWords, 0);
    write_numbers(out, words, true);
    out << "};\n\n";

    out << "// states, productions, LR(0) states, nonterminals, entries + 1, lookahead sets,\n"
        << "// words per set, highest action, highest terminal, highest symbol\n"
        << definition << "ParserCounts kCounts = {" << t.state_count() << ", " << g.production_count() << ", "
        << t.lr0_states << ", " << g.nonterminal_count() << ", " << t.entry_count() + 1 << ", " << t.set_count()
        << ", " << tablegen::kSetWords << ", " << g.highest_action() << ", " << g.highest_terminal << ", "
        << g.symbol_count() - 1 << "};\n\n";
}

void write_source(std::ostream& out, const std::string& space, const std::string& header,
                  const tablegen::GrammarFile& g, const tablegen::LalrTables& t) {
    out << "// Generated by grammar_tables from the grammar file; do not edit.\n"
        << "#include \"" << header << "\"\n\n"
        << "namespace " << space << " {\n\n";
    out << "const char kSymbolNames[][Parser::kNameLength] = {\n";
    for (const auto& name : g.names) out << "    " << quoted(name) << ",\n";
    out << "};\n\n";

    out << "// action, right-side length, left side; row 0 is unused\n"
        << "const ParserProduction kProductions[] = {\n    {0, 0, 0},\n";
    for (int p = 1; p <= g.production_count(); ++p) {
        const auto& r = g.productions[p];
        out << "    {" << r.action << ", " << r.right.size() << ", " << r.left << "},\n";
    }
    out << "};\n\n";

    out << "// entries, shift-reduce entries, lookahead set, default production, first entry\n"
        << "const ParserState kStates[] = {\n    {0, 0, 0, 0, 0},\n";
    for (int s = 1; s <= t.state_count(); ++s) {
        const auto& r = t.states[s];
        out << "    {" << r.entry_count << ", " << r.reduce_count << ", " << r.lookahead_set << ", "
            << r.default_production << ", " << r.first_entry << "},   // " << s << "\n";
    }
    out << "};\n\n";

    out << "const uint16_t kEntrySymbols[] = {\n";
    write_numbers(out, t.entry_symbols, false);
    out << "};\n\n// per entry: the production of a shift-reduce entry (0 accepts), the state of a shift\n"
        << "const uint16_t kEntryValues[] = {\n";
    write_numbers(out, t.entry_values, false);
    out << "};\n\n";

    write_sets_and_counts(out, "const ", g, t);
    out << "}  // namespace " << space << "\n";
}

// The constant of a symbol in a header: kEof, kLeftBracket, kChapters; kKwWindow for a
// keyword terminal (a name without angle brackets).
std::string symbol_constant(const std::string& symbol) {
    if (symbol == "[") return "kLeftBracket";
    if (symbol == "]") return "kRightBracket";
    if (symbol == "(") return "kLeftParen";
    if (symbol == ")") return "kRightParen";
    std::string constant = symbol[0] == '<' ? "k" : "kKw";
    bool word_start = true;
    for (char c : symbol) {
        if (c == '<' || c == '>') continue;
        if (c == '_' || c == '.') {
            word_start = true;
            continue;
        }
        constant += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                               : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        word_start = false;
    }
    return constant;
}

void write_header(std::ostream& out, const tablegen::GrammarFile& g, const tablegen::LalrTables& t) {
    out << "// The LALR(1) tables of the grammar \"" << g.grammar_name << "\", generated by grammar_tables\n"
        << "// from its grammar file; do not edit. Rows of each table start at 1 (row 0 unused).\n"
        << "#pragma once\n\n#include <cstdint>\n\n#include \"baselib/runtime/parser.h\"\n\n"
        << "namespace " << g.name_space << " {\n\n"
        << "inline constexpr const char* kGrammarName = " << quoted(g.grammar_name) << ";\n\n";
    out << "enum Symbol : int {\n";
    for (int s = 0; s < g.symbol_count(); ++s)
        out << "    " << symbol_constant(g.names[s]) << " = " << s << ",   // " << g.names[s] << "\n";
    out << "};\n\nenum Action : int {\n    kNoAction = 0,\n";
    for (size_t a = 1; a < g.action_names.size(); ++a) out << "    kAction" << g.action_names[a] << " = " << a << ",\n";
    out << "};\n\ninline constexpr char kNames[][Parser::kNameLength] = {\n";
    for (const auto& name : g.names) out << "    " << quoted(name) << ",\n";
    out << "};\n\n// action, right-side length, left side\ninline constexpr ParserProduction kProductions[] = {\n"
        << "    {0, 0, 0},\n";
    for (int p = 1; p <= g.production_count(); ++p) {
        const auto& r = g.productions[p];
        out << "    {" << r.action << ", " << r.right.size() << ", " << symbol_constant(g.names[r.left]) << "},   // "
            << production_text(g, p) << "\n";
    }
    out << "};\n\n// entries, shift-reduce entries, lookahead set, default production, first entry\n"
        << "inline constexpr ParserState kStates[] = {\n    {0, 0, 0, 0, 0},\n";
    for (int s = 1; s <= t.state_count(); ++s) {
        const auto& r = t.states[s];
        out << "    {" << r.entry_count << ", " << r.reduce_count << ", " << r.lookahead_set << ", "
            << r.default_production << ", " << r.first_entry << "},   // " << s << "\n";
    }
    out << "};\n\ninline constexpr uint16_t kEntrySymbols[] = {\n";
    write_numbers(out, t.entry_symbols, false);
    out << "};\n\n// per entry: the production of a shift-reduce entry (0 accepts), the state of a shift\n"
        << "inline constexpr uint16_t kEntryValues[] = {\n";
    write_numbers(out, t.entry_values, false);
    out << "};\n\n";
    write_sets_and_counts(out, "inline constexpr ", g, t);
    out << "}  // namespace " << g.name_space << "\n";
}

int run(int argc, char** argv) {
    if (argc != 6 && argc != 4) {
        std::cerr << "usage: grammar_tables GRAMMAR OUTPUT.cpp REPORT NAMESPACE HEADER\n"
                  << "       grammar_tables GRAMMAR OUTPUT.h REPORT\n";
        return 2;
    }
    const std::string grammar_path = argv[1], output_path = argv[2], report_path = argv[3];
    tablegen::GrammarFile g = tablegen::read_grammar_file(grammar_path, kNameLength);
    if (argc == 4 && g.name_space.empty()) throw std::runtime_error(grammar_path + ": a header needs %namespace");
    tablegen::LalrTables t = tablegen::build_lalr_tables(g);

    std::ostringstream report;
    std::string problems = write_report(report, grammar_path, g, t);
    std::ofstream(report_path) << report.str();
    if (t.entry_count() > 0xFFFF || t.state_count() > 0xFFFF) problems += "the tables exceed 16-bit numbers; ";
    if (!problems.empty()) {
        std::remove(output_path.c_str());
        std::cerr << "grammar_tables: " << grammar_path << ": " << problems << "see " << report_path << "\n"
                  << report.str();
        return 1;
    }
    std::ostringstream source;
    if (argc == 6) write_source(source, argv[4], argv[5], g, t);
    else write_header(source, g, t);
    std::ofstream out(output_path);
    out << source.str();
    if (!out) throw std::runtime_error(output_path + ": cannot be written");
    std::cout << "grammar_tables: " << t.state_count() << " states, " << t.entry_count() << " entries, "
              << t.set_count() << " lookahead sets, " << t.shift_reduce.size()
              << " shift/reduce conflicts as declared, no reduce/reduce conflict\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "grammar_tables: " << e.what() << "\n";
        return 1;
    }
}
