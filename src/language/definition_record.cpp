/*
 * Keeps a definition's symbols and texts in its own lists while handing out pointers to them, and
 * finds functions and variable settings by number.
 */
#include "language/definition_record.h"

#include "language/pde_sym_table.h"

EntrySymbol::EntrySymbol(IDRecord* entry, Kind kind) : entry_(entry), name_(entry->name()), kind_(kind) {}

const Tree* EntrySymbol::parameter_value() const { return entry_ ? entry_->value : nullptr; }

int DefinitionRecord::add_parameter(IDRecord* entry, ParameterSymbol::Kind kind) {
    auto symbol = std::make_unique<EntrySymbol>(entry, kind);
    int number = parameters.add(symbol.get());
    if (static_cast<int>(symbols_.size()) < number) symbols_.resize(number);
    // The parameter table got only a bare pointer; symbols_ owns the symbol, with number 3 in slot
    // 2.
    symbols_[number - 1] = std::move(symbol);
    return number;
}

const BString* DefinitionRecord::keep_text(const BString& text) {
    texts_.push_back(text);
    return &texts_.back();
}

UserFunction* DefinitionRecord::function(int number) {
    for (UserFunction& f : functions)
        if (f.number == number) return &f;
    return nullptr;
}

VariableSettings& DefinitionRecord::variable(int number) {
    // The number is the index itself, so asking for 5 in an empty list makes six entries.
    if (static_cast<int>(variables.size()) <= number) variables.resize(number + 1);
    return variables[number];
}
