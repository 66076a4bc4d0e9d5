// DefinitionRecord: what the descriptor's definition actions write into the run
// context: the parameter list (its symbols are the definitions' entries), the FIT and integral
// records of the function calls, the title, the user functions with their argument
// names, the per-variable settings of the VARIABLES section, and the texts that string
// trees refer to. The run context owns one and hands it to the parse through
// ParseContext::definitions.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/parameters.h"
#include "solve/formulation/fit_list.h"

class IDRecord;
struct Tree;

// The qualifiers of one declared variable.
struct VariableSettings {
    bool threshold_set = false;
    double threshold = 0;
    double error_weight = 0;
    int32_t order = 0;
    int32_t interpolation = 0;       // 1 linear, 2 quadratic, 3 cubic; 0 not given
    int32_t moving_coordinate = 0;   // the coordinate the variable moves, 0 none
    // A table argument's derivative by the variable is 1 rather than the variable's
    // basis function. No qualifier of the VARIABLES section sets it.
    bool table_argument_unit = false;
};

// One user-defined function.
struct UserFunction {
    BString name;
    int32_t number = 0;                  // its parameter number
    std::vector<const BString*> arguments;   // argument names, kept in the record's texts
};

// The run's answers to the one-time notices a parse may give. The run shows the
// notice and writes the preference on its main thread; the parse goes on.
class ParseNotices {
public:
    virtual ~ParseNotices() = default;
    // The ATAN2 range notice has been shown once already (or must not be shown).
    virtual bool atan2_noticed() const = 0;
    // Shows the text and records that it was shown.
    virtual void show_atan2_notice(const char* text) = 0;
};

class DefinitionRecord {
public:
    DefinitionRecord() = default;
    DefinitionRecord(const DefinitionRecord&) = delete;
    DefinitionRecord& operator=(const DefinitionRecord&) = delete;

    // A new parameter whose symbol is the entry; its number.
    int add_parameter(IDRecord* entry);
    // A text string trees may refer to for the life of the run.
    const BString* keep_text(const BString& text);
    // The user function of a parameter number, null when none.
    UserFunction* function(int number);
    // The variable settings of a variable number, added as needed.
    VariableSettings& variable(int number);

private:
    std::deque<BString> texts_;

public:
    ParameterList parameters;
    FitList fits;
    BString title;
    std::vector<UserFunction> functions;
    std::vector<VariableSettings> variables;   // by variable number, element 0 unused
    std::vector<int32_t> forward;              // declared definitions without a global value
    std::vector<int32_t> time_accumulated;     // records of time extremes and time integrals
    std::vector<int32_t> jacobians;            // JACOBIAN records
    // Per TRANSFER reader (number - 1): per item of its file, 1 for a field item and 0
    // for a global one; and the count of names the descriptor gave the reader's items.
    std::vector<std::vector<uint8_t>> transfer_fields;
    std::vector<int32_t> transfer_names;
    BStringVector command_names;               // names given values on the command line
    BStringVector command_texts;               // their definitions ("name=value"), in the same order
    TextLoc last_variable_place;
    int32_t moving_variable[4] = {};           // by coordinate number
    bool moving_mesh = false;
    bool modal = false;                        // an eigenvalue problem
    bool uses_errors = false;                  // SPACE_ERROR or TIME_ERROR is used
    int32_t polynomial_order = 0;              // 0 before the grid stage sets it
    const Tree* volume_factor = nullptr;       // the coordinate system's; not owned
    ParseNotices* notices = nullptr;           // not owned; none: notices are not shown
};
