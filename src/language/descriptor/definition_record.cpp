/*
 * Adds to and searches the definition record; a kept text holds its address because push_back on a
 * deque moves no earlier element.
 */
#include "language/descriptor/definition_record.h"

#include "language/descriptor/pde_sym_table.h"

int DefinitionRecord::add_parameter(IDRecord* entry) { return parameters.add(entry); }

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
    // Growth may move the elements, so an earlier returned reference lasts only until then.
    if (static_cast<int>(variables.size()) <= number) variables.resize(number + 1);
    return variables[number];
}
