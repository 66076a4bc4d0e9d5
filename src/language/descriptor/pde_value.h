// PDEValue: the semantic value of one position of the descriptor parser's stacks. The
// lexer fills a value for each token; the reduce actions read the values of a
// production's right side and leave the left side's value in the first of them.
// PDEValueStack is the parse state's stack of values, grown by the parser engine.
//
// A value owns its text, its lists of trees and its number lists. It does not own
// `tree`, `aux` or `id`: the action that consumes a value takes over what they point
// to, so clearing a value frees nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/tree_vector.h"

class IDRecord;
struct Tree;

struct PDEValue {
    static constexpr int kText = 5;   // `kind` of a value that is text

    int32_t kind = 0;       // terminal of the token read here (2 <identifier>); kText for text
    uint8_t tag = 0;        // the character of a punctuation token; a marker of an initial value
    uint8_t flag = 0;       // coordinates (1 to 3) of a point value
    TextLoc loc;            // source range of the symbol
    IDRecord* id = nullptr; // symbol-table entry of a name token
    Tree* tree = nullptr;
    Tree* aux = nullptr;    // a second tree: the second argument of a two-argument table modifier
    BString text;           // text of a string or keyword token, or a built string
    double number = 0;      // a real literal, or a number an action worked out
    int32_t count = 0;      // integer literal, list length, index of a created record, argument count
    int32_t index2 = 0;     // index of a created definition
    DPoint2 pair;           // x and y of a constant point
    double number2 = 0;     // z of a constant point
    TreeVector trees;       // a list of values
    TreeVector2 rows;       // rows of a grid
    DVector numbers;        // a coordinate range
    DVector numbers2;       // the second coordinate range of a matrix

    PDEValue() = default;
    PDEValue(const PDEValue&) = delete;
    PDEValue& operator=(const PDEValue&) = delete;

    // Empties the value for reuse: every field zero and the list counts zero. Nothing is
    // freed (the text buffer and list arrays stay for the next token).
    void clear();
    // The parser's copy: copies kind, tag, flag, loc, id, number, count, pair and
    // number2 and takes over tree, aux, text, trees and rows, leaving them empty in
    // the source; index2, numbers and numbers2 stay where they are.
    void move_from(PDEValue& from);
    // Takes over every field, number lists and index2 included (stack growth).
    void take_all(PDEValue& from);
};

class PDEValueStack {
public:
    PDEValueStack() = default;
    PDEValueStack(const PDEValueStack&) = delete;
    PDEValueStack& operator=(const PDEValueStack&) = delete;

    // Makes the stack hold positions 0 to capacity, moving every value into the new
    // array whole. A smaller capacity changes nothing.
    void grow(int capacity);
    // Destroys every value and frees the array.
    void release();

    int capacity() const { return capacity_; }
    // Position 0 to capacity; not tested.
    PDEValue& operator[](int position) { return values_[position]; }
    const PDEValue& operator[](int position) const { return values_[position]; }

private:
    int capacity_ = 0;
    std::unique_ptr<PDEValue[]> values_;
};
