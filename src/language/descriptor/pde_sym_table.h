// The descriptor's symbol entries and the table of its predefined names. Every name of
// a descriptor lives in an IDRecord of some SymTable; PDESymTable holds the names that
// the language defines itself: the 97 built-in functions and PI. The registration
// operations (add_operator, add_constant, add_coordinate) work on any table, so the
// coordinate system enters its coordinate names and derivative operators with them
// into the outermost table of the run's symbol nest.
#pragma once

#include <cstdint>

#include "baselib/runtime/sym_table.h"
#include "language/expressions/parameters.h"

struct Tree;

// The kinds of a symbol entry. The conflict message of add_coordinate names a kind by
// id_kind_name. One numbering for the whole front end; keep id_kind_name in step.
namespace idkind {
enum Kind : int32_t {
    Nullid = 0,             // met by the lexer, declared by nothing yet
    Literal = 1,            // a named real constant (PI)
    Coordinate = 2,         // index: coordinate number (1 to 3 space, 4 and 5 R and PHI, 6 time)
    Variable = 3,           // index: variable number
    Global = 4,             // a global variable
    Parameter = 5,          // a definition; index: parameter number
    StagedParameter = 6,    // a STAGED definition
    FunctionParameter = 7,  // a user-defined function; index: function number
    FunctionArgument = 8,   // an argument of the user function being defined, or a table coordinate
    String = 9,
    Function = 10,          // built-in function
    Fit = 11,               // built-in functional (FIT, integrals, extremes)
    DifferentialOp = 12,    // built-in operator bound to coordinates (deriv1, deriv2)
    DifferentialFunc = 13,
    ArrayName = 14,         // ARRAY definition
    RepeatVariable = 15,    // REPEAT index; index: loop number
    SumVariable = 16,       // SUM index
    MatrixName = 17,        // MATRIX definition
    VariableArray = 18,     // array of variables
    GlobalArray = 19,       // array of global variables
    ComplexVariable = 20,
    VectorVariable = 21,
    Illegal = 22,
};
}  // namespace idkind

// "Nullid", "Literal", ... "Illegal"; "Illegal" for a number outside the table.
const char* id_kind_name(int kind);
// Kinds 10 to 13: a name of these kinds is read as a function identifier.
inline bool is_callable_kind(int kind) { return kind >= idkind::Function && kind <= idkind::DifferentialFunc; }

// Argument-count bits of a built-in's arg_mask.
namespace argmask {
constexpr uint8_t One = 0x01, Two = 0x02, Three = 0x04, Four = 0x08, None = 0x10;
// The bit for a call with n arguments (0 to 4); 0 for any other count.
constexpr uint8_t for_count(int n) { return n == 0 ? None : n >= 1 && n <= 4 ? static_cast<uint8_t>(1 << (n - 1)) : 0; }
}  // namespace argmask

// An entry is also the symbol a DEFINITIONS parameter belongs to: the parameter list
// reads its name, its kind (plain, array, matrix or function) and its own value tree.
class IDRecord : public SymNode, public ParameterSymbol {
public:
    static constexpr int kComponents = 4;

    // Every field zero or null.
    IDRecord() = default;
    IDRecord(const BString& name, uint32_t hash) : SymNode(name, hash) {}
    explicit IDRecord(const BString& name) : SymNode(name) {}
    // The entry does not own `value`: the trees of user names belong to the run
    // (PDESymTable::release frees those of variables with the run's nest).
    ~IDRecord() override = default;

    // Sets kind, index, deriv1, deriv2 and the value tree in one call.
    void set_entry(int kind, int index, int deriv1, int deriv2, Tree* value);

    const BString& parameter_name() const override { return name(); }
    // ArrayName and MatrixName entries are arrays and matrices, FunctionParameter
    // entries functions; every other kind is a plain parameter.
    ParameterSymbol::Kind parameter_kind() const override;
    const Tree* parameter_value() const override { return value; }

    Tree* value = nullptr;       // a Literal's constant, a user name's own tree
    uint16_t index = 0;          // operator code, coordinate number or the number of the named thing
    uint16_t size = 0;           // element count of array-like names ("Size")
    uint16_t words[2] = {};      // the declaration actions' own numbers
    int32_t kind = idkind::Nullid;
    uint8_t deriv1 = 0;          // first differentiation coordinate, or a location functional's axis
    uint8_t deriv2 = 0;          // second differentiation coordinate; 0 for first order
    uint8_t arg_mask = 0;        // argmask bits
    uint8_t vector_args = 0;     // 1: two or three arguments are joined into one vector
    uint8_t elementary = 0;      // 1: an elementary numeric function
    uint8_t component_flags[kComponents] = {};   // vector names: component variable numbers
};

// The registration operations, on any table of names.
namespace pde_symbols {

// One callable name; "DUPLICATE OPERATOR NAME %s\n" (internal error) when the name is
// in the table. The low 8 bits of the operator code are stored.
IDRecord* add_operator(SymTable& table, const char* name, int op, int deriv1, int deriv2, int arg_mask,
                       int vector_args, int elementary, int kind);
// A coordinate name: a new entry, or a Nullid one taken over; any other kind raises
// "Coordinate name '%s' Conflicts with use of the name as a %s".
IDRecord* add_coordinate(SymTable& table, const char* name, int coordinate);
// The entry of the name, or null.
IDRecord* find(const SymTable& table, const BString& name);
IDRecord* find(const SymTableNest& nest, const BString& name);

}  // namespace pde_symbols

class PDESymTable : public SymTable {
public:
    static constexpr int kBuiltinCount = 97;
    static constexpr double kPi = 3.141592653589793;

    PDESymTable() = default;
    // Deletes every entry and the constant trees of the Literal entries.
    ~PDESymTable() override;

    IDRecord* add_operator(const char* name, int op, int deriv1, int deriv2, int arg_mask, int vector_args,
                           int elementary, int kind) {
        return pde_symbols::add_operator(*this, name, op, deriv1, deriv2, arg_mask, vector_args, elementary, kind);
    }
    // A named real constant ("DUPLICATE BUILTIN NAME", internal error, when present);
    // the table owns its constant tree.
    IDRecord* add_constant(const char* name, double value);
    IDRecord* add_coordinate(const char* name, int coordinate) {
        return pde_symbols::add_coordinate(*this, name, coordinate);
    }
    // The 97 built-in functions, in their table order.
    void add_builtins();
    // PI.
    void add_pi() { add_constant("PI", kPi); }
    // Empties the table (the constant trees with it).
    void empty();
    IDRecord* find(const BString& name) const { return pde_symbols::find(*this, name); }

    // Releases a nest of user tables together with all its entries, and the
    // placeholder trees that the declarations of variables give their entries (only
    // the entry holds those; definition trees belong to the parameter list).
    static void release(SymTableNest& nest);

private:
    void free_constants(SymNode* node);
    static void free_variable_trees(SymNode* node);
};
