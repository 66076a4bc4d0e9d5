// A parse state that feeds the descriptor parser a stream of terminals instead of
// reading a descriptor file, and an action table that records every reduction. The
// stream is words separated by blanks:
//   UPPER-CASE keywords, grammar terminal names such as <eof> or <[>, 'strings' (no
//   blanks inside), integers and reals, the punctuation and two-character operators
//   of the descriptor language, and names: a name in `functions` is a <func.ident>,
//   in `user_functions` a <ufunc.ident>, in `points` a <point.ident>, in `strings` a
//   <string.ident>, any other an <identifier>.
// Word k of line l is placed at line l, column k. A name in `declared_later` is read
// as an <identifier> the first time and as its later kind when it is classified again.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"

namespace pde_test {

struct StreamToken {
    int terminal = 0;
    std::string text;
    int line = 0;
    int column = 0;
};

class TokenStreamData : public PDEParserData {
public:
    std::set<std::string> functions{"sin", "cos", "div", "grad", "dx", "dy", "dt", "integral", "exp", "sqrt"};
    std::set<std::string> user_functions, points, strings;
    std::map<std::string, int> declared_later;   // name -> its terminal once declared

    void set_text(const std::string& text) {
        tokens_.clear();
        next_ = 0;
        rereads.clear();
        std::istringstream lines(text);
        std::string line;
        for (int l = 1; std::getline(lines, line); ++l) {
            std::istringstream words(line);
            std::string word;
            for (int c = 1; words >> word; ++c) tokens_.push_back(token_of(word, l, c));
        }
    }

    int readsymbol(int position, int flag) override {
        PDEValue& v = values[position];
        if (flag) {
            rereads.push_back(position);
            auto later = declared_later.find(v.text.c_str());
            v.kind = later == declared_later.end() ? pde_terminal::identifier : later->second;
            return v.kind;
        }
        v.clear();
        StreamToken t = next_ < tokens_.size() ? tokens_[next_] : StreamToken{pde_terminal::eof, "", last_line(), 0};
        if (next_ < tokens_.size()) ++next_;
        current_ = t;
        v.kind = t.terminal;
        v.loc.set(nullptr, t.line, t.column, t.line, t.column);
        v.text = t.text.c_str();
        if (t.terminal == pde_terminal::integer) v.count = std::atoi(t.text.c_str());
        if (t.terminal == pde_terminal::real) v.number = std::atof(t.text.c_str());
        return t.terminal;
    }
    const char* token_text() const override { return current_.text.c_str(); }
    TextLoc token_loc() const override {
        TextLoc loc;
        loc.set(nullptr, current_.line, current_.column, current_.line, current_.column);
        return loc;
    }

    // Tokens handed out so far.
    size_t tokens_read() const { return next_; }
    std::vector<int> rereads;   // positions of names classified again

private:
    static bool all_upper(const std::string& w) {
        for (char c : w)
            if (std::islower(static_cast<unsigned char>(c))) return false;
        return std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_' || w[0] == '@';
    }
    int name_kind(const std::string& w) const {
        if (functions.count(w)) return pde_terminal::func_ident;
        if (user_functions.count(w)) return pde_terminal::ufunc_ident;
        if (points.count(w)) return pde_terminal::point_ident;
        if (strings.count(w)) return pde_terminal::string_ident;
        return pde_terminal::identifier;
    }
    StreamToken token_of(const std::string& w, int line, int column) const {
        static const std::map<std::string, int> punctuation = {
            {"$", pde_terminal::dollar},       {"%", pde_terminal::percent},     {"&", pde_terminal::and_sign},
            {"(", pde_terminal::open_paren},   {")", pde_terminal::close_paren}, {"*", pde_terminal::times},
            {"+", pde_terminal::plus},         {",", pde_terminal::comma},       {"-", pde_terminal::minus},
            {".", pde_terminal::period},       {"/", pde_terminal::divide},      {":", pde_terminal::colon},
            {";", pde_terminal::semicolon},    {"<", pde_terminal::ltn},         {"=", pde_terminal::equal},
            {">", pde_terminal::gtr},          {"[", pde_terminal::open_bracket}, {"]", pde_terminal::close_bracket},
            {"^", pde_terminal::caret},        {"#", pde_terminal::sharp},       {"<>", pde_terminal::neq},
            {"/=", pde_terminal::neq},         {"<=", pde_terminal::leq},        {">=", pde_terminal::geq},
            {"*+", pde_terminal::timesplus},   {"**", pde_terminal::timestimes}, {"//", pde_terminal::divdiv},
        };
        StreamToken t{0, w, line, column};
        if (auto p = punctuation.find(w); p != punctuation.end()) t.terminal = p->second;
        else if (w.size() > 1 && w.front() == '<' && pde_grammar::symbol_number(w.c_str()) > 0)
            t.terminal = pde_grammar::symbol_number(w.c_str());
        else if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
            t.terminal = pde_terminal::string;
            t.text = w.substr(1, w.size() - 2);
        } else if (std::isdigit(static_cast<unsigned char>(w[0])))
            t.terminal = w.find_first_of(".eE") == std::string::npos ? pde_terminal::integer : pde_terminal::real;
        else if (all_upper(w) && pde_grammar::symbol_number(w.c_str()) > pde_terminal::last_special)
            t.terminal = pde_grammar::symbol_number(w.c_str());
        else
            t.terminal = name_kind(w);
        return t;
    }
    int last_line() const { return tokens_.empty() ? 1 : tokens_.back().line; }

    std::vector<StreamToken> tokens_;
    size_t next_ = 0;
    StreamToken current_;
};

// One reduction as the dispatcher ran it.
struct Reduction {
    int action;
    int production;
    int first;
    int n;
    size_t tokens_read;   // tokens the lexer had handed out when the action ran
};

// An action table whose every action records itself in `log` and does nothing else.
class RecordingActions {
public:
    RecordingActions() {
        for (int a = 1; a <= PDEActionTable::kHighestAction; ++a) table.set(a, record);
    }
    static inline std::vector<Reduction> log;
    PDEActionTable table;

private:
    static void record(PDEParser& parser, PDEValue* v, int n) {
        int first = static_cast<int>(v - &parser.value(0));
        const auto* stream = dynamic_cast<const TokenStreamData*>(&parser.data());
        log.push_back({pde_grammar::kProductions[parser.last_production()].action, parser.last_production(), first, n,
                       stream ? stream->tokens_read() : 0});
    }
};

// A parser over a token stream with recording actions.
struct StreamParser {
    TokenStreamData data;
    PDEParser parser{data};
    RecordingActions actions;

    StreamParser() { parser.set_actions(&actions.table); }
    // Parses the text; true when it was accepted.
    bool parse(const std::string& text) {
        RecordingActions::log.clear();
        data.set_text(text);
        parser.parse();
        return !parser.error();
    }
    // The productions reduced with an action, in order.
    std::vector<int> productions() const {
        std::vector<int> list;
        for (const auto& r : RecordingActions::log) list.push_back(r.production);
        return list;
    }
    bool reduced(int production) const {
        for (const auto& r : RecordingActions::log)
            if (r.production == production) return true;
        return false;
    }
};

}  // namespace pde_test
