/*
 * Parses a grammar text line by line into one GrammarFile, held by the reader and moved out at the
 * end. The first word of a line picks its handler, and a first word starting with '%' switches the
 * rest of the file to the named form. Handlers look names up among the symbols stored so far, so
 * symbols come before the productions and conflicts that use them. A bad line throws with its
 * number; rules about the grammar as a whole are checked once, after the last line.
 */
#include "language/descriptor/tablegen/grammar_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tablegen {

namespace {

constexpr int kMaxRightSide = 10;

// Reads the lines of a grammar file, one keyword line at a time.
class GrammarReader {
public:
    GrammarReader(const std::string& path, int max_name_length)
        : path_(path), max_name_length_(max_name_length) {}

    GrammarFile read();

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(path_ + ":" + std::to_string(line_number_) + ": " + what);
    }
    int number(std::istringstream& words);
    int symbol(const std::string& name) const;
    void read_symbol(std::istringstream& words);
    void read_production(std::istringstream& words);
    void read_conflict(std::istringstream& words);
    void add_symbol(const std::string& name);
    void read_directive(const std::vector<std::string>& words);
    void read_rule(const std::vector<std::string>& words);
    void check() const;

    std::string path_;
    int max_name_length_;
    int line_number_ = 0;
    GrammarFile grammar_;
};

// Takes the next word as a whole non-negative number. stoi stops at the first non-digit, so
// comparing the used length refuses "12x" (2 of 3 characters); a value too large for int throws
// and is reported the same way.
int GrammarReader::number(std::istringstream& words) {
    std::string word;
    if (!(words >> word)) fail("a number is missing");
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(word, &used);
    } catch (const std::exception&) {
        fail("'" + word + "' is not a number");
    }
    if (used != word.size() || value < 0) fail("'" + word + "' is not a number");
    return value;
}

int GrammarReader::symbol(const std::string& name) const {
    int s = grammar_.find(name);
    if (s < 0) fail("unknown symbol '" + name + "'");
    return s;
}

// The number given is the count before the name is appended, so numbers[name] and the index in
// names stay equal.
void GrammarReader::add_symbol(const std::string& name) {
    if (static_cast<int>(name.size()) > max_name_length_) fail("symbol name '" + name + "' is too long");
    if (grammar_.numbers.count(name)) fail("symbol name '" + name + "' given twice");
    grammar_.numbers[name] = grammar_.symbol_count();
    grammar_.names.push_back(name);
}

void GrammarReader::read_symbol(std::istringstream& words) {
    int n = number(words);
    std::string name;
    if (!(words >> name)) fail("a symbol name is missing");
    // The number in the file is only a cross-check: symbols must come as 0, 1, 2 and so on,
    // because the position in names is the symbol's number.
    if (n != grammar_.symbol_count()) fail("symbol " + std::to_string(n) + " out of order");
    add_symbol(name);
}

// "%name N", "%namespace N", "%terminals a b ...", "%nonterminals A B ...".
void GrammarReader::read_directive(const std::vector<std::string>& words) {
    const std::string& keyword = words[0];
    // Number 0 is reserved before the first declared symbol, so the first terminal gets 1, the
    // value used as end marker below.
    if (grammar_.names.empty()) add_symbol("<empty>");
    if ((keyword == "%name" || keyword == "%namespace") && words.size() != 2) fail(keyword + " takes one word");
    if (keyword == "%name") {
        grammar_.grammar_name = words[1];
    } else if (keyword == "%namespace") {
        grammar_.name_space = words[1];
    } else if (keyword == "%terminals") {
        if (grammar_.highest_terminal) fail("terminals after the nonterminals");
        for (size_t i = 1; i < words.size(); ++i) add_symbol(words[i]);
    } else if (keyword == "%nonterminals") {
        // Only the first %nonterminals line fixes the boundary; later ones just append. With
        // <empty> and 8 terminals stored, the count is 9, so the highest terminal is 8 and the
        // start symbol 9.
        if (!grammar_.highest_terminal) {
            grammar_.highest_terminal = grammar_.symbol_count() - 1;
            grammar_.start = grammar_.symbol_count();
            grammar_.end_marker = 1;
        }
        for (size_t i = 1; i < words.size(); ++i) add_symbol(words[i]);
    } else {
        fail("unknown directive '" + keyword + "'");
    }
}

// "left : right side... [= Action]"
void GrammarReader::read_rule(const std::vector<std::string>& words) {
    GrammarProduction p;
    p.number = grammar_.production_count() + 1;
    p.left = symbol(words[0]);
    if (grammar_.is_terminal(p.left)) fail("the left side '" + words[0] + "' is a terminal");
    // Words 0 and 1 are the left side and ":", so the right side starts at 2.
    size_t i = 2;
    for (; i < words.size() && words[i] != "="; ++i) p.right.push_back(symbol(words[i]));
    if (i < words.size()) {
        // The '=' must be the last word but one: in "A : B C = Act" it is at 4 of 6 words.
        if (i + 2 != words.size()) fail("'=' is followed by one action name");
        auto& names = grammar_.action_names;
        // The placeholder at index 0 keeps 0 free to mean no action.
        if (names.empty()) names.emplace_back();
        auto at = std::find(names.begin() + 1, names.end(), words[i + 1]);
        // The index is taken before a new name is appended: for an unseen name the search ends at
        // end(), whose distance is the very index push_back then fills. A repeated name gets its
        // earlier number.
        p.action = static_cast<int>(at - names.begin());
        if (at == names.end()) names.push_back(words[i + 1]);
    }
    if (p.right.empty() || static_cast<int>(p.right.size()) > kMaxRightSide)
        fail("a right side has 1 to " + std::to_string(kMaxRightSide) + " symbols");
    grammar_.productions.push_back(std::move(p));
}

void GrammarReader::read_production(std::istringstream& words) {
    GrammarProduction p;
    p.number = number(words);
    // Element 0 is a filler, so the first production must be numbered 1 and each later one must
    // follow without a gap.
    if (p.number != grammar_.production_count() + 1) fail("production " + std::to_string(p.number) + " out of order");
    std::string word;
    if (!(words >> word)) fail("the left side is missing");
    p.left = symbol(word);
    if (grammar_.is_terminal(p.left)) fail("the left side '" + word + "' is a terminal");
    if (!(words >> word) || word != "->") fail("'->' is missing");
    while (words >> word && word != "action") p.right.push_back(symbol(word));
    // When the line runs out before "action", word still holds the last word read, so this test
    // catches it.
    if (word != "action") fail("'action' is missing");
    p.action = number(words);
    if (p.right.empty() || static_cast<int>(p.right.size()) > kMaxRightSide)
        fail("a right side has 1 to " + std::to_string(kMaxRightSide) + " symbols");
    grammar_.productions.push_back(std::move(p));
}

void GrammarReader::read_conflict(std::istringstream& words) {
    GrammarConflict c;
    c.production = number(words);
    // Only productions already read can be named, so a conflict line follows its production.
    if (c.production < 1 || c.production > grammar_.production_count()) fail("no such production");
    std::string word;
    while (words >> word) {
        int s = symbol(word);
        if (!grammar_.is_terminal(s)) fail("the lookahead '" + word + "' is not a terminal");
        c.lookaheads.push_back(s);
    }
    if (c.lookaheads.empty()) fail("a conflict names its lookaheads");
    grammar_.conflicts.push_back(std::move(c));
}

// These faults belong to no single line, so the messages carry the path alone. Symbol 0 counts as
// a terminal, which is why a start symbol of 0 is refused and the end marker needs its own lower
// bound.
void GrammarReader::check() const {
    if (grammar_.names.empty()) throw std::runtime_error(path_ + ": no symbols");
    if (grammar_.highest_terminal < 1 || grammar_.highest_terminal >= grammar_.symbol_count())
        throw std::runtime_error(path_ + ": the highest terminal is not a symbol");
    if (grammar_.is_terminal(grammar_.start)) throw std::runtime_error(path_ + ": the start symbol is a terminal");
    if (grammar_.end_marker < 1 || !grammar_.is_terminal(grammar_.end_marker))
        throw std::runtime_error(path_ + ": the end marker is not a terminal");
    std::vector<bool> defined(grammar_.names.size(), false);
    // Marks each symbol that stands on some left side; the loop below then requires a mark for
    // every number above the highest terminal.
    for (int i = 1; i <= grammar_.production_count(); ++i) defined[grammar_.productions[i].left] = true;
    for (int s = grammar_.highest_terminal + 1; s < grammar_.symbol_count(); ++s)
        if (!defined[s]) throw std::runtime_error(path_ + ": nonterminal " + grammar_.names[s] + " has no production");
}

GrammarFile GrammarReader::read() {
    std::ifstream in(path_);
    if (!in) throw std::runtime_error(path_ + ": cannot be opened");
    // Creates the unused element 0; production_count() subtracts it and would give -1 on an empty
    // vector.
    grammar_.productions.resize(1);
    std::string start_name, end_name;
    bool named_form = false;
    std::string line;
    while (std::getline(in, line)) {
        ++line_number_;
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || keyword[0] == '#') continue;
        if (keyword[0] == '%' || named_form) {
            named_form = true;
            std::vector<std::string> all{keyword};
            // In the named form a word starting with '#' ends the line; in the numbered form '#'
            // is a comment only at the start of a line.
            for (std::string word; words >> word && word[0] != '#';) all.push_back(word);
            if (keyword[0] == '%') read_directive(all);
            else if (all.size() >= 2 && all[1] == ":") read_rule(all);
            else fail("a production reads 'left : right side'");
            continue;
        }
        if (keyword == "symbol") read_symbol(words);
        else if (keyword == "highest_terminal") grammar_.highest_terminal = number(words);
        else if (keyword == "start") words >> start_name;
        else if (keyword == "end_marker") words >> end_name;
        else if (keyword == "states") grammar_.expected_states = number(words);
        else if (keyword == "production") read_production(words);
        else if (keyword == "conflict") read_conflict(words);
        else fail("unknown keyword '" + keyword + "'");
        std::string rest;
        if (keyword != "production" && keyword != "conflict" && words >> rest) fail("text after the line's values");
    }
    // The names are resolved only now, so the start and end_marker lines may stand before the
    // symbol lines. The named form has set both numbers already.
    if (!named_form) {
        grammar_.start = symbol(start_name);
        grammar_.end_marker = symbol(end_name);
    }
    check();
    // The member is moved, not copied, so a reader serves for one read() only.
    return std::move(grammar_);
}

}  // namespace

// Gives 0 when no production has an action.
int GrammarFile::highest_action() const {
    int highest = 0;
    for (int i = 1; i <= production_count(); ++i) highest = std::max(highest, productions[i].action);
    return highest;
}

int GrammarFile::find(const std::string& name) const {
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

GrammarFile read_grammar_file(const std::string& path, int max_name_length) {
    return GrammarReader(path, max_name_length).read();
}

}  // namespace tablegen
