#include "language/descriptor/pde_value.h"

#include <utility>

namespace {

// A list's count goes to zero without touching its slots; a list without storage stays so.
void empty_count(TreeVector& list) {
    if (list.count() > 0) list.resize(0, 0);
}
// The rows' own counts go to zero too: releasing a list of lists frees the trees of
// every row it holds, counted or not, and those trees belong to the consuming action.
void empty_count(TreeVector2& list) {
    for (int i = 1; i <= list.capacity(); ++i) empty_count(list[i]);
    if (list.count() > 0) list.resize(0, 0);
}
void empty_count(DVector& list) {
    if (list.length() > 0) list.resize(0);
}

}  // namespace

void PDEValue::clear() {
    kind = 0;
    tag = 0;
    flag = 0;
    loc.clear();
    id = nullptr;
    tree = nullptr;
    aux = nullptr;
    if (text.length() > 0) text.set_length(0);
    number = 0;
    count = 0;
    index2 = 0;
    pair = DPoint2{};
    number2 = 0;
    empty_count(trees);
    empty_count(rows);
    empty_count(numbers);
    empty_count(numbers2);
}

void PDEValue::move_from(PDEValue& from) {
    if (&from == this) return;
    kind = from.kind;
    tag = from.tag;
    flag = from.flag;
    loc = from.loc;
    id = from.id;
    number = from.number;
    count = from.count;
    pair = from.pair;
    number2 = from.number2;
    tree = std::exchange(from.tree, nullptr);
    aux = std::exchange(from.aux, nullptr);
    text.take(from.text);
    trees.take(from.trees);
    rows.take(from.rows);
}

void PDEValue::take_all(PDEValue& from) {
    if (&from == this) return;
    move_from(from);
    index2 = from.index2;
    numbers = std::move(from.numbers);
    numbers2 = std::move(from.numbers2);
}

void PDEValueStack::grow(int capacity) {
    if (capacity <= capacity_ && values_) return;
    auto grown = std::make_unique<PDEValue[]>(static_cast<size_t>(capacity) + 1);
    if (values_)
        for (int i = 0; i <= capacity_; ++i) grown[i].take_all(values_[i]);
    values_ = std::move(grown);
    capacity_ = capacity;
}

void PDEValueStack::release() {
    values_.reset();
    capacity_ = 0;
}
