/*
 * Runs a grammar's tables over a stream of tokens. Parallel stacks hold symbols, states and the
 * derived class's values, and the top position holds the symbol to act on, be it a token or the
 * result of a reduction. parse looks that symbol up in the current state and then shifts, reduces,
 * accepts or reports an error. A default reduction first sets the token aside, and read_lookahead
 * delivers it again before asking for a new one.
 */
#include "baselib/runtime/parser.h"

#include <algorithm>

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/rt_exception.h"

namespace {

constexpr uint16_t kNoSymbol = 0xFFFF;   // stands for a token number the tables cannot hold

}  // namespace

Parser::Parser() = default;
Parser::~Parser() = default;

bool Parser::set_flag(bool value) {
    bool old = mode_flag_;
    mode_flag_ = value;
    return old;
}

const char* Parser::symbol_name(int symbol) const {
    if (!symbol_names_ || symbol < 0 || symbol > counts_.highest_symbol) return "";
    return symbol_names_[symbol];
}

int Parser::find_entry(int state, int symbol) const {
    const ParserState& s = states_[state];
    for (int i = 0; i < s.entry_count; ++i)
        if (entry_symbols_[s.first_entry + i] == symbol) return i + 1;
    // Entries are numbered from 1 here so that 0 can mean none; callers subtract 1 to index the
    // arrays.
    return 0;
}

bool Parser::allows_default(int state, int symbol) const {
    int set = states_[state].lookahead_set;
    if (set == 0 || symbol < 0 || symbol >= kSetBits) return false;
    // Sets are numbered from 1: set 3 starts at word 16. The range test above also turns away
    // kNoSymbol.
    return bit_test(lookahead_sets_ + kSetWords * (set - 1), symbol);
}

void Parser::grow_stacks() {
    // At least 1 is added even if a derived class returns 0. The arrays get one element more, for
    // position 0.
    int capacity = capacity_ + std::max(stack_increment(), 1);
    std::unique_ptr<uint16_t[]> symbols(new uint16_t[capacity + 1]());
    std::unique_ptr<uint16_t[]> states(new uint16_t[capacity + 1]());
    if (capacity_ > 0) {
        std::copy_n(symbols_.get(), capacity_ + 1, symbols.get());
        std::copy_n(states_stack_.get(), capacity_ + 1, states.get());
    }
    symbols_ = std::move(symbols);
    states_stack_ = std::move(states);
    capacity_ = capacity;
    resize_values(capacity_);
}

void Parser::free_stacks() {
    symbols_.reset();
    states_stack_.reset();
    release_values();
    capacity_ = 0;
}

void Parser::read_lookahead() {
    ++top_;
    if (top_ > capacity_) grow_stacks();
    if (set_aside_ != 0) {
        symbols_[top_] = static_cast<uint16_t>(held_symbol_);
        states_stack_[top_] = static_cast<uint16_t>(state_);
        // With the token set aside at 5, a production of length 1 puts its result at 4 and the
        // token's value is still in place. Length 2 brings the token back at 4, copied from 5;
        // length 0 brings it back at 6, copied from slot 0.
        if (held_value_ || set_aside_ != top_) {
            copy_value(top_, held_value_ ? 0 : set_aside_);
            // A token read again may have become another symbol (a name that the
            // reduction just declared).
            int symbol = reread_token(top_);
            if (symbol > 0 && symbol < kNoSymbol) symbols_[top_] = static_cast<uint16_t>(symbol);
        }
        set_aside_ = 0;
        held_value_ = false;
        return;
    }
    states_stack_[top_] = static_cast<uint16_t>(state_);
    int symbol = next_token(top_);
    symbols_[top_] = symbol >= 0 && symbol < kNoSymbol ? static_cast<uint16_t>(symbol) : kNoSymbol;
}

void Parser::set_aside() {
    set_aside_ = top_;
    // The symbol is saved because the result of an empty production overwrites its position.
    held_symbol_ = symbols_[top_];
    --top_;
}

void Parser::reduce_by(int production) {
    const ParserProduction& p = productions_[production];
    int length = p.length;
    if (length > top_ + 1) rt_uncle("Illegal production length in parser tables");
    // With the top at 5, length 3 covers positions 3 to 5 and the result goes to 3; length 0 puts
    // it at 6. A shift-reduce entry counts the symbol on top as the last of the right-hand side,
    // while a token set aside is not counted.
    top_ = top_ + 1 - length;
    if (top_ > capacity_) grow_stacks();
    // An empty production's result takes the set-aside lookahead's position: the
    // lookahead's value waits in the holding slot until it is read again.
    if (set_aside_ != 0 && top_ == set_aside_ && !held_value_) {
        copy_value(0, set_aside_);
        held_value_ = true;
    }
    last_production_ = production;
    reduce(p.action, top_, length - 1);
    // Goes back to the state in which the right-hand side began; the loop then looks up the
    // left-hand symbol there like a token.
    state_ = states_stack_[top_];
    symbols_[top_] = p.left;
}

void Parser::parse() {
    error_ = false;
    state_ = 1;
    top_ = 0;
    set_aside_ = 0;
    held_value_ = false;
    if (!states_) load_tables();
    read_lookahead();
    for (;;) {
        states_stack_[top_] = static_cast<uint16_t>(state_);
        lookahead_ = symbols_[top_];
        const ParserState& s = states_[state_];
        int i = find_entry(state_, lookahead_);
        if (i > 0 && i <= s.reduce_count) {
            int production = entry_values_[s.first_entry + i - 1];
            if (production == kAccept) {
                // This releases the value stack as well, so a derived parser must have taken its
                // result out during reduce.
                free_stacks();
                return;
            }
            reduce_by(production);
        } else if (i > 0) {
            state_ = entry_values_[s.first_entry + i - 1];
            read_lookahead();
        } else if (set_aside_ == 0 && allows_default(state_, lookahead_)) {
            set_aside();
            reduce_by(s.default_production);
        } else {
            // Called before the stacks are freed, so the handler can still look at the values.
            syntax_error(state_, lookahead_, entry_symbols_ + s.first_entry, s.entry_count, counts_.highest_terminal);
            error_ = true;
            free_stacks();
            return;
        }
    }
}

void Parser::recover() {
    if (capacity_ == 0) return;   // no parse in progress
    read_lookahead();
    for (;;) {
        int symbol = symbols_[top_];
        // Searches down for the nearest state that can act on this token. The token moves there
        // and everything above it is dropped; position 0 is left out as the holding slot.
        for (int p = top_; p >= 1; --p) {
            int state = states_stack_[p];
            if (find_entry(state, symbol) == 0 && !allows_default(state, symbol)) continue;
            if (p != top_) copy_value(p, top_);
            symbols_[p] = static_cast<uint16_t>(symbol);
            states_stack_[p] = static_cast<uint16_t>(state);
            top_ = p;
            state_ = state;
            return;
        }
        if (error_ || symbol == kEofSymbol) {   // nothing is left to read
            error_ = true;
            return;
        }
        int next = next_token(top_);
        // The next token overwrites the rejected one, so skipping input does not grow the stacks.
        symbols_[top_] = next >= 0 && next < kNoSymbol ? static_cast<uint16_t>(next) : kNoSymbol;
    }
}
