// Parser: the table-driven LALR(1) engine under every grammar of the system (the
// descriptor, TABLE and preferences grammars). A derived parser supplies the tables a
// parser generator produced and the semantic side: its tokens, a value stack parallel
// to the engine's stacks, and reduce(), which carries out each production's action.
// The engine owns the symbol and state stacks and runs shift, reduce, accept and error.
// A state's first entries may shift a symbol and reduce at once (shift-reduce entries);
// a state may also reduce by default for the lookaheads of a 256-bit set.
//
// Position 0 of the derived value stack is the engine's holding slot: a lookahead set
// aside by a default reduction of an empty production is kept there while the
// production's result takes its position.
#pragma once

#include <cstdint>
#include <memory>

// The ten counts of a grammar's tables, in the generator's order.
struct ParserCounts {
    int states = 0;
    int productions = 0;
    int generator_size = 0;   // a figure of the generator; the engine does not use it
    int nonterminals = 0;
    int entries_plus_one = 0;
    int lookahead_sets = 0;
    int words_per_set = 0;
    int highest_action = 0;
    int highest_terminal = 0;
    int highest_symbol = 0;
};

// A production: action number for reduce (0 without an action), right-hand side
// length, left-hand-side symbol.
struct ParserProduction {
    uint16_t action;
    uint16_t length;
    uint16_t left;
};

// A state: its entries start at first_entry (counted from 0) in the entry arrays; the
// first reduce_count are shift-reduce entries; lookahead_set (0 = none) allows the
// default reduction by default_production.
struct ParserState {
    uint16_t entry_count;
    uint16_t reduce_count;
    uint16_t lookahead_set;
    uint16_t default_production;
    uint16_t first_entry;
};

class Parser {
public:
    static constexpr int kNameLength = 41;    // symbol names: 41 bytes, NUL-padded
    static constexpr int kSetWords = 8;       // lookahead sets lie 32 bytes apart
    static constexpr int kSetBits = kSetWords * 32;
    static constexpr int kEofSymbol = 1;
    static constexpr int kAccept = 0;

    Parser();

    // Sets the mode flag; returns the old value. The engine does not read it.
    bool set_flag(bool value);
    // One parse from state 1 over the derived parser's tokens; error() tells the outcome.
    void parse();
    // Panic-mode error recovery; no grammar of the system calls it.
    void recover();

    bool error() const { return error_; }
    const char* grammar_name() const { return grammar_name_; }
    const ParserCounts& counts() const { return counts_; }
    // The symbol's name, "" for a number outside the table.
    const char* symbol_name(int symbol) const;
    int top() const { return top_; }
    int capacity() const { return capacity_; }
    int last_production() const { return last_production_; }

protected:
    // A derived parser is destroyed as itself.
    virtual ~Parser();

    // Reads the next token, stores its value at that position, returns its terminal (1 at the end).
    virtual int next_token(int position) = 0;
    virtual void syntax_error(int state, int symbol, const uint16_t* expected, int count, int highest_terminal) = 0;
    // Makes the value stack hold positions 0 to capacity, keeping its contents.
    virtual void resize_values(int capacity) = 0;
    virtual void release_values() = 0;
    virtual void copy_value(int to, int from) = 0;
    // For the derived actions; the engine calls neither.
    virtual void clear_value(int position) = 0;
    virtual void merge_location(int to, int from) = 0;
    virtual int stack_increment() { return 100; }
    // A set-aside lookahead has moved to this position; returns the symbol it is now
    // read as, or 0 to keep its symbol.
    virtual int reread_token(int position) { return 0; }
    // The right-hand side occupies position to position + length_less_one; the result
    // goes to position.
    virtual void reduce(int action, int position, int length_less_one) = 0;
    // Called when no state table is set at the start of a parse.
    virtual void load_tables() {}

    bool mode_flag_ = false;
    const char* grammar_name_ = "empty";
    ParserCounts counts_;
    const char (*symbol_names_)[kNameLength] = nullptr;
    const ParserProduction* productions_ = nullptr;   // from 1
    const ParserState* states_ = nullptr;             // from 1
    const uint16_t* entry_symbols_ = nullptr;         // from 0
    const uint16_t* entry_values_ = nullptr;
    const uint32_t* lookahead_sets_ = nullptr;        // set k at words 8 (k - 1) to 8 k - 1

private:
    void read_lookahead();
    void grow_stacks();
    void free_stacks();
    void reduce_by(int production);
    int find_entry(int state, int symbol) const;
    bool allows_default(int state, int symbol) const;
    void set_aside();

    int top_ = 0;
    int set_aside_ = 0;          // position of a lookahead set aside by a default reduction
    int held_symbol_ = 0;        // its symbol, kept off the stack
    bool held_value_ = false;    // its value waits in the holding slot 0
    std::unique_ptr<uint16_t[]> symbols_;
    std::unique_ptr<uint16_t[]> states_stack_;
    int capacity_ = 0;
    int last_production_ = 0;
    int lookahead_ = 0;
    int state_ = 0;
    bool error_ = false;
};
