/*
 * Turns a grammar into the rows of a parse table. One Builder runs compute_first, build_automaton,
 * compute_lookaheads and resolve in that order, because the later steps read what the earlier ones
 * left in the members. Only kernel items are stored; items that start a production are worked out
 * again from the closure's nonterminals whenever they are needed. A kernel item has one number
 * across all states, offset_[state] plus its position in the sorted kernel, and that number
 * indexes both lookahead_ and the propagation graph. Conflicts do not stop the work but are
 * collected in the result.
 */
#include "language/descriptor/tablegen/lalr_tables.h"

#include <algorithm>
#include <bitset>
#include <map>
#include <set>
#include <stdexcept>

namespace tablegen {

namespace {

using TermSet = std::bitset<kSetBits>;
using Item = uint32_t;   // production * kDotLimit + dot

// An item is one integer, so production 5 with the dot at 2 is 5 * 16 + 2 = 82, and adding 1 moves
// the dot one symbol on. Items sort by production first and dot second. A right side of 16 symbols
// or more would carry the dot into the next production's numbers.
constexpr Item kDotLimit = 16;   // right sides are at most 10 symbols long

struct Rule {
    int left = 0;
    std::vector<int> right;
};

// The kernel alone identifies a state: build_automaton gives equal kernels the same number and
// derives the other two fields from the kernel.
struct Lr0State {
    std::vector<Item> kernel;                       // ascending
    std::vector<std::pair<int, int>> transitions;   // (symbol, target), ascending by symbol
    std::vector<int> closure;                       // nonterminals whose productions it adds
};

// One grammar, its LR(0) automaton and the lookaheads of its kernel items.
class Builder {
public:
    explicit Builder(const GrammarFile& grammar);
    LalrTables build();

private:
    int production(Item item) const { return static_cast<int>(item / kDotLimit); }
    int dot(Item item) const { return static_cast<int>(item % kDotLimit); }
    const Rule& rule(Item item) const { return rules_[production(item)]; }
    bool completed(Item item) const { return dot(item) == static_cast<int>(rule(item).right.size()); }
    // The symbol after the dot, or -1.
    int next_symbol(Item item) const { return completed(item) ? -1 : rule(item).right[dot(item)]; }
    // Relies on the numbering of symbols: 0 to highest_terminal are terminals and everything above
    // is a nonterminal. The -1 of next_symbol therefore counts as no nonterminal.
    bool nonterminal(int symbol) const { return symbol > grammar_.highest_terminal; }

    void compute_first();
    std::vector<int> closure_of(const std::vector<Item>& kernel) const;
    void build_automaton();
    int kernel_index(int state, Item item) const;
    void compute_lookaheads();
    void link_state(int s, std::vector<std::vector<int>>& out, std::vector<TermSet>& spontaneous) const;
    void resolve(LalrTables& tables);

    // Held by reference, so the grammar must outlive the Builder.
    const GrammarFile& grammar_;
    std::vector<Rule> rules_;                   // 0: start' -> start
    std::vector<std::vector<int>> by_left_;     // productions of each nonterminal
    std::vector<TermSet> first_;                // by symbol
    std::vector<Lr0State> states_;              // from 0 = the start state
    std::vector<int> offset_;                   // first kernel-item number of each state
    std::vector<TermSet> lookahead_;            // by kernel-item number
    // Filled by the first pass of resolve, before any table row is written. Production 0 is a
    // valid value here, which is why "kept" has to be -1.
    std::vector<int> folded_;                   // per state: the production it reduces, or -1 when kept
};

Builder::Builder(const GrammarFile& grammar) : grammar_(grammar) {
    if (grammar.highest_terminal >= kSetBits)
        throw std::runtime_error("terminals above " + std::to_string(kSetBits - 1) + " do not fit a lookahead set");
    // Takes the number symbol_count(), so the vectors indexed by symbol are made one element
    // longer than that count.
    int augmented = grammar.symbol_count();   // the symbol start' of production 0
    // Goes in first, so that a production's index in rules_ equals its number in the grammar,
    // whose productions are read from 1.
    rules_.push_back({augmented, {grammar.start}});
    for (int i = 1; i <= grammar.production_count(); ++i)
        rules_.push_back({grammar.productions[i].left, grammar.productions[i].right});
    by_left_.resize(augmented + 1);
    // Starts at 1 because production 0 enters the automaton through the kernel of state 0 and not
    // through a closure.
    for (int p = 1; p < static_cast<int>(rules_.size()); ++p) by_left_[rules_[p].left].push_back(p);
}

// No production is empty, so FIRST of a right side is FIRST of its first symbol.
void Builder::compute_first() {
    first_.assign(grammar_.symbol_count() + 1, TermSet());
    for (int t = 0; t <= grammar_.highest_terminal; ++t) first_[t].set(t);
    // Repeats because a rule may be visited before the set it reads is filled. With 0: start' ->
    // S, 1: S -> A and 2: A -> a, the first pass fills A, the second S, the third start', and the
    // fourth changes nothing and ends the loop. It must end, since the sets only grow and have a
    // fixed size.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Rule& r : rules_) {
            TermSet before = first_[r.left];
            first_[r.left] |= first_[r.right[0]];
            changed |= first_[r.left] != before;
        }
    }
}

// The result doubles as the worklist: each nonterminal is added once, in the order of discovery,
// and its productions are then searched for further ones. The seen flags stop recursion such as A
// -> A x from looping.
std::vector<int> Builder::closure_of(const std::vector<Item>& kernel) const {
    std::vector<char> seen(by_left_.size(), 0);
    std::vector<int> order;
    auto add = [&](int symbol) {
        if (symbol >= 0 && nonterminal(symbol) && !seen[symbol]) {
            seen[symbol] = 1;
            order.push_back(symbol);
        }
    };
    for (Item item : kernel) add(next_symbol(item));
    // Goes by index because add appends to order during the loop, which may move its storage.
    for (size_t i = 0; i < order.size(); ++i)
        for (int p : by_left_[order[i]]) add(rules_[p].right[0]);
    return order;
}

// States are numbered as they are discovered, and states_ is its own worklist: the loop runs until
// every state added on the way has been expanded.
void Builder::build_automaton() {
    std::map<std::vector<Item>, int> known;
    // Item 0 is production 0 with the dot at 0, the only kernel item whose dot is at the front.
    states_.push_back({{0}, {}, {}});
    known[states_[0].kernel] = 0;
    for (size_t s = 0; s < states_.size(); ++s) {
        states_[s].closure = closure_of(states_[s].kernel);
        // The map keeps the symbols ascending, which gives the transitions, and later the table
        // entries, their order.
        std::map<int, std::vector<Item>> moves;
        for (Item item : states_[s].kernel)
            if (int x = next_symbol(item); x >= 0) moves[x].push_back(item + 1);
        // A closure item has its dot at 0, so after its first symbol it stands at dot 1:
        // production 3 arrives as 3 * 16 + 1 = 49.
        for (int a : states_[s].closure)
            for (int p : by_left_[a]) moves[rules_[p].right[0]].push_back(static_cast<Item>(p) * kDotLimit + 1);
        // Gathered in a local, since the push_back on states_ below may move the states and would
        // leave a reference to states_[s] dangling.
        std::vector<std::pair<int, int>> transitions;
        for (auto& [symbol, kernel] : moves) {
            // Sorting gives each item set one form. Without it known would miss equal kernels, and
            // the binary search in kernel_index would fail.
            std::sort(kernel.begin(), kernel.end());
            kernel.erase(std::unique(kernel.begin(), kernel.end()), kernel.end());
            // The number offered is the one a new state would get; for a known kernel emplace
            // changes nothing and returns the existing number.
            auto [it, fresh] = known.emplace(kernel, static_cast<int>(states_.size()));
            if (fresh) states_.push_back({kernel, {}, {}});
            transitions.push_back({symbol, it->second});
        }
        states_[s].transitions = std::move(transitions);
    }
    // Running totals: kernels of sizes 1, 1 and 2 give offsets 0, 1, 2, 4. The extra last element
    // is the number of all kernel items.
    offset_.assign(states_.size() + 1, 0);
    for (size_t s = 0; s < states_.size(); ++s)
        offset_[s + 1] = offset_[s] + static_cast<int>(states_[s].kernel.size());
}

// The item must be in the kernel, because lower_bound gives an insertion point and not a failure
// for an absent one. The callers keep to this by asking only for successors in the state that the
// transition reaches.
int Builder::kernel_index(int state, Item item) const {
    const auto& kernel = states_[state].kernel;
    return static_cast<int>(std::lower_bound(kernel.begin(), kernel.end(), item) - kernel.begin());
}

// Within state s, the lookahead of the items A -> . gamma is the same for every
// production of A: the FIRST sets of what follows A where it is closed over
// (spontaneous), and the lookaheads of the kernel items that end in A, directly or
// through productions B -> A (propagated). Each item with the dot before X passes its
// lookahead to its successor in the kernel of the state reached on X.
void Builder::link_state(int s, std::vector<std::vector<int>>& out, std::vector<TermSet>& spontaneous) const {
    const Lr0State& state = states_[s];
    const int kernel_size = static_cast<int>(state.kernel.size());
    // Gives the closure's nonterminals dense numbers from 0, used to index spont and sources.
    std::map<int, int> local;
    for (int a : state.closure) local.emplace(a, static_cast<int>(local.size()));
    const int n = static_cast<int>(local.size());
    std::vector<TermSet> spont(n);
    // sources[a][k] is set when the lookahead of kernel item k also reaches nonterminal a.
    std::vector<std::vector<char>> sources(n, std::vector<char>(kernel_size, 0));
    std::vector<std::pair<int, int>> unit_edges;   // B inherits A's lookahead
    for (int k = 0; k < kernel_size; ++k) {
        Item item = state.kernel[k];
        int a = next_symbol(item);
        if (a < 0 || !nonterminal(a)) continue;
        const auto& right = rule(item).right;
        // For B -> x . A y, A can be followed by FIRST(y), and one symbol is enough because y
        // cannot be empty. For B -> x . A, whatever follows B follows A.
        if (dot(item) + 1 < static_cast<int>(right.size())) spont[local[a]] |= first_[right[dot(item) + 1]];
        else sources[local[a]][k] = 1;
    }
    for (int a : state.closure)
        for (int p : by_left_[a]) {
            const auto& right = rules_[p].right;
            if (!nonterminal(right[0])) continue;
            if (right.size() > 1) spont[local[right[0]]] |= first_[right[1]];
            else unit_edges.push_back({local[a], local[right[0]]});
        }
    // Runs to a fixed point, since unit productions can form chains or cycles and an edge may be
    // listed before the one that feeds it.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto [from, to] : unit_edges) {
            TermSet before = spont[to];
            spont[to] |= spont[from];
            changed |= before != spont[to];
            for (int k = 0; k < kernel_size; ++k)
                if (sources[from][k] && !sources[to][k]) sources[to][k] = changed = true;
        }
    }
    for (auto [symbol, target] : state.transitions) {
        for (int k = 0; k < kernel_size; ++k)
            if (next_symbol(state.kernel[k]) == symbol)
                out[offset_[s] + k].push_back(offset_[target] + kernel_index(target, state.kernel[k] + 1));
        for (int a : state.closure)
            for (int p : by_left_[a]) {
                if (rules_[p].right[0] != symbol) continue;
                int to = offset_[target] + kernel_index(target, static_cast<Item>(p) * kDotLimit + 1);
                // Goes straight into the successor's set. Closure items have no number of their
                // own, so the edges below also lead directly from the kernel items of s to the
                // target's kernel.
                spontaneous[to] |= spont[local[a]];
                for (int k = 0; k < kernel_size; ++k)
                    if (sources[local[a]][k]) out[offset_[s] + k].push_back(to);
            }
    }
}

void Builder::compute_lookaheads() {
    const int items = offset_.back();
    std::vector<std::vector<int>> out(items);
    lookahead_.assign(items, TermSet());
    for (int s = 0; s < static_cast<int>(states_.size()); ++s) link_state(s, out, lookahead_);
    // Nothing in the grammar precedes production 0, so its end marker is planted by hand, before
    // propagation starts.
    lookahead_[0].set(grammar_.end_marker);
    std::vector<int> work(items);
    for (int i = 0; i < items; ++i) work[i] = i;
    // All items start on the list, and one returns whenever its set grows, so that its successors
    // see the addition. An item listed twice only costs another look.
    while (!work.empty()) {
        int i = work.back();
        work.pop_back();
        for (int j : out[i]) {
            TermSet before = lookahead_[j];
            lookahead_[j] |= lookahead_[i];
            if (lookahead_[j] != before) work.push_back(j);
        }
    }
}

// The bit order must match set_holds: symbol 33 becomes bit 30 of word 1.
LookaheadSet to_words(const TermSet& set) {
    LookaheadSet words{};
    for (int s = 0; s < kSetBits; ++s)
        if (set.test(s)) words[s / 32] |= 1u << (31 - s % 32);
    return words;
}

// Conflicts, default reductions, folding and the engine's entry lists.
void Builder::resolve(LalrTables& tables) {
    const int count = static_cast<int>(states_.size());
    std::vector<int> default_production(count, 0);
    std::vector<TermSet> default_set(count);
    std::set<std::pair<int, int>> shift_reduce;
    folded_.assign(count, -1);
    for (int s = 0; s < count; ++s) {
        const Lr0State& state = states_[s];
        TermSet shifts;
        for (auto [symbol, target] : state.transitions)
            if (!nonterminal(symbol)) shifts.set(symbol);
        std::vector<int> done;
        for (int k = 0; k < static_cast<int>(state.kernel.size()); ++k)
            if (completed(state.kernel[k])) done.push_back(k);
        for (size_t a = 0; a < done.size(); ++a)
            for (size_t b = a + 1; b < done.size(); ++b)
                if ((lookahead_[offset_[s] + done[a]] & lookahead_[offset_[s] + done[b]]).any())
                    tables.faults.push_back("reduce/reduce conflict between productions " +
                                            std::to_string(production(state.kernel[done[a]])) + " and " +
                                            std::to_string(production(state.kernel[done[b]])));
        // With no symbol to shift and one completed item, the state reduces whatever comes next,
        // so it needs no lookahead set. The states leading to it carry the production in their
        // entries instead.
        if (state.transitions.empty() && done.size() == 1) {
            folded_[s] = production(state.kernel[done[0]]);
            continue;
        }
        int reductions = 0;
        for (int k : done) {
            const TermSet& la = lookahead_[offset_[s] + k];
            int p = production(state.kernel[k]);
            for (int t = 0; t <= grammar_.highest_terminal; ++t)
                if (la.test(t) && shifts.test(t)) shift_reduce.insert({p, t});
            // The shift wins: with lookaheads {3, 5} and a shift on 5, the pair (p, 5) is recorded
            // and the default reduction keeps {3}. If nothing remains, this item adds no reduction
            // to the state.
            TermSet rest = la & ~shifts;
            if (rest.none()) continue;
            ++reductions;
            default_production[s] = p;
            default_set[s] = rest;
        }
        if (reductions > 1)
            tables.faults.push_back("a state needs " + std::to_string(reductions) + " reductions");
    }
    tables.shift_reduce.assign(shift_reduce.begin(), shift_reduce.end());

    // Numbers only the kept states, from 1. State 0 has a transition on the start symbol, so it is
    // never folded and becomes state 1. All numbers must exist before the rows are written,
    // because entries may point forward.
    std::vector<int> number(count, 0);
    int kept = 0;
    for (int s = 0; s < count; ++s)
        if (folded_[s] < 0) number[s] = ++kept;
    std::map<LookaheadSet, int> sets;
    tables.states.assign(1, TableState{});
    tables.lookahead_sets.assign(1, LookaheadSet{});
    for (int s = 0; s < count; ++s) {
        if (folded_[s] >= 0) continue;
        TableState row;
        row.first_entry = tables.entry_count();
        // Two passes put the shift-reduce entries first. If symbols 2 and 9 lead to folded states
        // and 4 to a kept one, the row lists 2, 9, 4 with reduce_count 2.
        for (auto [symbol, target] : states_[s].transitions)
            if (folded_[target] >= 0) {
                tables.entry_symbols.push_back(symbol);
                tables.entry_values.push_back(folded_[target]);
                ++row.reduce_count;
            }
        for (auto [symbol, target] : states_[s].transitions)
            if (folded_[target] < 0) {
                tables.entry_symbols.push_back(symbol);
                tables.entry_values.push_back(number[target]);
            }
        row.entry_count = tables.entry_count() - row.first_entry;
        if (default_set[s].any()) {
            LookaheadSet words = to_words(default_set[s]);
            // States with equal sets share one copy. Because element 0 is already in place, the
            // first set gets number 1 and 0 stays free for "none".
            auto [it, fresh] = sets.emplace(words, static_cast<int>(tables.lookahead_sets.size()));
            if (fresh) tables.lookahead_sets.push_back(words);
            row.lookahead_set = it->second;
            row.default_production = default_production[s];
        }
        tables.states.push_back(row);
    }
}

LalrTables Builder::build() {
    compute_first();
    build_automaton();
    compute_lookaheads();
    LalrTables tables;
    tables.lr0_states = static_cast<int>(states_.size());
    resolve(tables);
    return tables;
}

}  // namespace

LalrTables build_lalr_tables(const GrammarFile& grammar) { return Builder(grammar).build(); }

}  // namespace tablegen
