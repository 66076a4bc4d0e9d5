#!/usr/bin/env python3
"""Builds the LALR(1) tables of a small grammar in the layout the Parser engine reads.

    python3 tools/lalr_tables.py GRAMMAR HEADER

The grammar file holds directives and productions, one per line ('#' starts a comment):
    %name Config                     the grammar's name
    %namespace config_grammar        the C++ namespace of the tables
    %terminals a b ...               terminals, numbered from 1 in order (0 is "<empty>")
    %nonterminals S A ...            nonterminals, numbered after the terminals; the first is the start
    S : A b = Action                 a production; "= Action" names its reduce action (else 0)
The start symbol's production must end with the end-of-input terminal (the first one).

Tables: canonical LR(1) item sets merged by core. A state whose only item is one
completed production and which shifts nothing is never entered: the entries leading
to it become shift-reduce entries (the production's number; 0 for the start production:
accept). Any other completed item becomes the state's default reduction, allowed for
the lookaheads of a 256-bit set. A state with two reductions, or a shift/reduce
conflict, stops the generator.
"""
import sys
from collections import OrderedDict


def read_grammar(path):
    grammar = {"name": "empty", "namespace": "grammar", "terminals": [], "nonterminals": [], "productions": []}
    for raw in open(path):
        line = raw.split("#", 1)[0].strip() if not raw.lstrip().startswith("#") else ""
        if not line:
            continue
        words = line.split()
        if words[0] == "%name":
            grammar["name"] = words[1]
        elif words[0] == "%namespace":
            grammar["namespace"] = words[1]
        elif words[0] == "%terminals":
            grammar["terminals"] += words[1:]
        elif words[0] == "%nonterminals":
            grammar["nonterminals"] += words[1:]
        else:
            if len(words) < 2 or words[1] != ":":
                sys.exit("bad production: " + line)
            action = None
            right = words[2:]
            if "=" in right:
                at = right.index("=")
                action = right[at + 1]
                right = right[:at]
            grammar["productions"].append((words[0], right, action))
    return grammar


class Tables:
    def __init__(self, grammar):
        self.g = grammar
        self.symbols = ["<empty>"] + grammar["terminals"] + grammar["nonterminals"]
        self.number = {s: i for i, s in enumerate(self.symbols)}
        self.highest_terminal = len(grammar["terminals"])
        self.start = grammar["nonterminals"][0]
        # productions numbered from 1
        self.productions = [None] + grammar["productions"]
        for left, right, _ in grammar["productions"]:
            for s in [left] + right:
                if s not in self.number:
                    sys.exit("unknown symbol: " + s)
        starts = [p for p in range(1, len(self.productions)) if self.productions[p][0] == self.start]
        if len(starts) != 1 or self.productions[starts[0]][1][-1] != self.symbols[1]:
            sys.exit("the start symbol needs one production ending with " + self.symbols[1])
        self.start_production = starts[0]
        self.first = self.first_sets()

    def is_terminal(self, s):
        return self.number[s] <= self.highest_terminal

    def first_sets(self):
        first = {s: ({s} if self.is_terminal(s) else set()) for s in self.symbols[1:]}
        empty = set()
        changed = True
        while changed:
            changed = False
            for left, right, _ in self.productions[1:]:
                before = (len(first[left]), left in empty)
                all_empty = True
                for s in right:
                    first[left] |= first[s]
                    if s not in empty:
                        all_empty = False
                        break
                if all_empty:
                    empty.add(left)
                if (len(first[left]), left in empty) != before:
                    changed = True
        self.empty = empty
        return first

    def first_of(self, sequence, lookahead):
        result = set()
        for s in sequence:
            result |= self.first[s]
            if s not in self.empty:
                return result
        result.add(lookahead)
        return result

    def closure(self, items):
        items = set(items)
        work = list(items)
        while work:
            p, dot, look = work.pop()
            right = self.productions[p][1]
            if dot < len(right) and not self.is_terminal(right[dot]):
                for q in range(1, len(self.productions)):
                    if self.productions[q][0] != right[dot]:
                        continue
                    for b in self.first_of(right[dot + 1:], look):
                        item = (q, 0, b)
                        if item not in items:
                            items.add(item)
                            work.append(item)
        return frozenset(items)

    def goto(self, items, symbol):
        moved = [(p, d + 1, l) for p, d, l in items
                 if d < len(self.productions[p][1]) and self.productions[p][1][d] == symbol]
        return self.closure(moved) if moved else None

    def build(self):
        # Canonical LR(1) sets; the start production's <eof> is part of the grammar, so the
        # start item's lookahead never matters (the empty symbol stands in).
        start = self.closure([(self.start_production, 0, "<empty>")])
        sets = [start]
        index = {start: 0}
        edges = {}
        work = [start]
        while work:
            items = work.pop(0)
            for symbol in self.symbols[1:]:
                target = self.goto(items, symbol)
                if target is None:
                    continue
                if target not in index:
                    index[target] = len(sets)
                    sets.append(target)
                    work.append(target)
                edges[(index[items], symbol)] = index[target]
        # Merge by core, keeping the order in which cores were first found.
        cores = OrderedDict()
        for i, items in enumerate(sets):
            core = frozenset((p, d) for p, d, _ in items)
            cores.setdefault(core, []).append(i)
        merged_of = {}
        self.states = []
        for n, (core, members) in enumerate(cores.items()):
            lookaheads = {}
            for i in members:
                merged_of[i] = n
                for p, d, l in sets[i]:
                    lookaheads.setdefault((p, d), set()).add(l)
            self.states.append(lookaheads)
        self.edges = {}
        for (i, symbol), j in edges.items():
            self.edges[(merged_of[i], symbol)] = merged_of[j]

    def completed(self, state):
        return [(p, looks) for (p, d), looks in self.states[state].items() if d == len(self.productions[p][1])]

    def shift_reduce_production(self, state):
        """The production a shift into this state reduces at once, or None."""
        items = self.states[state]
        done = self.completed(state)
        if len(items) == 1 and len(done) == 1:
            return done[0][0]
        return None

    def emit(self, out):
        g = self.g
        # Engine states: every merged state that is entered, numbered from 1 in order.
        entered = [s for s in range(len(self.states)) if s == 0 or self.shift_reduce_production(s) is None]
        number = {s: i + 1 for i, s in enumerate(entered)}
        rows = []
        entry_symbols = []
        entry_values = []
        sets = []
        for s in entered:
            shift_reduce = []
            moves = []
            for symbol in self.symbols[1:]:
                target = self.edges.get((s, symbol))
                if target is None:
                    continue
                p = self.shift_reduce_production(target)
                if p is not None:
                    shift_reduce.append((symbol, 0 if p == self.start_production else p))
                else:
                    moves.append((symbol, number[target]))
            done = self.completed(s)
            if len(done) > 1:
                sys.exit("state %d has two reductions" % number[s])
            lookahead_set = 0
            default = 0
            if done:
                default, looks = done[0]
                looks = {self.number[l] for l in looks if l != "<empty>"}
                for symbol, _ in shift_reduce + moves:
                    if self.number[symbol] in looks:
                        sys.exit("shift/reduce conflict in state %d on %s" % (number[s], symbol))
                if max(looks, default=0) >= 256:
                    sys.exit("a lookahead set holds terminals 0 to 255 only")
                words = [0] * 8
                for t in looks:
                    words[t // 32] |= 0x80000000 >> (t % 32)
                if words not in sets:
                    sets.append(words)
                lookahead_set = sets.index(words) + 1
            rows.append((len(shift_reduce) + len(moves), len(shift_reduce), lookahead_set, default,
                         sum(len(e) for e in entry_symbols), s))
            entry_symbols.append([self.constant(symbol) for symbol, _ in shift_reduce + moves])
            entry_values.append([str(value) for _, value in shift_reduce + moves])

        actions = []
        for _, _, action in self.productions[1:]:
            if action and action not in actions:
                actions.append(action)
        action_number = {a: i + 1 for i, a in enumerate(actions)}
        items = sum(len(st) for st in self.states)

        w = out.write
        w("// The LALR(1) tables of the grammar \"%s\", made by tools/lalr_tables.py from\n" % g["name"])
        w("// its grammar file; do not edit by hand. Rows of each table start at 1 (row 0 unused).\n")
        w("#pragma once\n\n#include <cstdint>\n\n#include \"baselib/parser.h\"\n\n")
        w("namespace %s {\n\n" % g["namespace"])
        w("inline constexpr const char* kGrammarName = \"%s\";\n\n" % g["name"])
        w("enum Symbol : int {\n")
        for i, s in enumerate(self.symbols):
            w("    %s = %d,   // %s\n" % (self.constant(s), i, s))
        w("};\n\n")
        w("enum Action : int {\n    kNoAction = 0,\n")
        for a in actions:
            w("    kAction%s = %d,\n" % (a, action_number[a]))
        w("};\n\n")
        w("inline constexpr char kNames[][Parser::kNameLength] = {\n")
        for s in self.symbols:
            w("    \"%s\",\n" % s)
        w("};\n\n")
        w("// action, right-hand side length, left-hand side\n")
        w("inline constexpr ParserProduction kProductions[] = {\n    {0, 0, 0},\n")
        for p in range(1, len(self.productions)):
            left, right, action = self.productions[p]
            w("    {%d, %d, %s},   // %d: %s -> %s\n" % (action_number.get(action, 0), len(right),
                                                       self.constant(left), p, left, " ".join(right)))
        w("};\n\n")
        w("// entry count, shift-reduce entries, lookahead set, default production, first entry\n")
        w("inline constexpr ParserState kStates[] = {\n    {0, 0, 0, 0, 0},\n")
        for i, (count, reduce_count, lookahead_set, default, first, s) in enumerate(rows):
            w("    {%d, %d, %d, %d, %d},   // %d: %s\n" % (count, reduce_count, lookahead_set, default, first,
                                                          i + 1, self.describe(s)))
        w("};\n\n")
        w("inline constexpr uint16_t kEntrySymbols[] = {\n%s};\n\n" % self.block(entry_symbols))
        w("inline constexpr uint16_t kEntryValues[] = {\n%s};\n\n" % self.block(entry_values))
        w("inline constexpr uint32_t kLookaheadSets[] = {\n")
        for words in sets:
            w("    %s,\n" % ", ".join("0x%08xu" % x for x in words))
        w("};\n\n")
        words_per_set = (self.highest_terminal + 32) // 32
        w("inline constexpr ParserCounts kCounts = {%d, %d, %d, %d, %d, %d, %d, %d, %d, %d};\n\n" % (
            len(rows), len(self.productions) - 1, items, len(g["nonterminals"]), sum(len(e) for e in entry_symbols) + 1,
            len(sets),
            words_per_set, len(actions), self.highest_terminal, len(self.symbols) - 1))
        w("}  // namespace %s\n" % g["namespace"])

    @staticmethod
    def block(per_state):
        """One line per state: its entries, then the state's number."""
        return "".join("    %s   // %d\n" % (" ".join(v + "," for v in values), i + 1)
                       for i, values in enumerate(per_state) if values)

    def constant(self, symbol):
        """kEof, kLeftBracket, kChapters for symbols; kKwWindow for a keyword terminal."""
        special = {"[": "LeftBracket", "]": "RightBracket", "(": "LeftParen", ")": "RightParen"}
        if symbol in special:
            return "k" + special[symbol]
        keyword = not symbol.startswith("<")
        parts = symbol.strip("<>").replace(".", "_").split("_")
        return ("kKw" if keyword else "k") + "".join(p[:1].upper() + p[1:].lower() for p in parts if p)

    def describe(self, state):
        items = sorted(k for k in self.states[state].keys() if k[1] > 0 or state == 0)
        texts = []
        for p, d in items[:3]:
            left, right, _ = self.productions[p]
            texts.append("%s -> %s" % (left, " ".join(right[:d] + ["."] + right[d:])))
        return "; ".join(texts) + (" ..." if len(items) > 3 else "")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tables = Tables(read_grammar(sys.argv[1]))
    tables.build()
    with open(sys.argv[2], "w") as out:
        tables.emit(out)


if __name__ == "__main__":
    main()
