/*
 * Fills and clears the name tables that the parser looks identifiers up in. Every entry is an
 * IDRecord, a node of a search tree found by name and hash, whose kind decides how its index,
 * derivative fields and value tree are read. Built-in functions are copied from one constant table
 * through add_operator, while constants and coordinates have their own entry points. Value trees
 * are owned by kind: literals are freed with a PDESymTable, and variables' trees when a nest is
 * released. In both cases the trees must be freed while the nodes still stand, because the walk
 * goes through the nodes.
 */
#include "language/descriptor/pde_sym_table.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"

namespace {

// Indexed by kind; keep in step with idkind::Kind.
constexpr const char* kKindNames[] = {
    "Nullid",        "Literal",      "Coordinate",     "Variable",       "Global",          "Parameter",
    "StagedParameter", "FunctionParameter", "Function Argument", "String", "Function",        "Fit",
    "DifferentialOp", "DifferentialFunc", "ArrayName",   "RepeatVariable", "SumVariable",     "MatrixName",
    "VariableArray", "GlobalArray",  "ComplexVariable", "VectorVariable", "Illegal",
};
// Catches a name missing from the list or one too many, but not two names swapped, which would
// only show up as a wrong word in a message.
static_assert(std::size(kKindNames) == idkind::Illegal + 1);

constexpr int kFunction = idkind::Function;
constexpr int kFit = idkind::Fit;
constexpr int kDiff = idkind::DifferentialOp;

// One row of the table below. The rows are filled by position, so the order of these fields is
// part of the table: moving one would silently shift the numbers in every row, as most of them are
// plain ints.
struct Builtin {
    const char* name;
    int op;
    int deriv1, deriv2;
    int mask;
    int vector_args;
    int elementary;
    int kind;
};

// The built-in functions, registered in this order. Synonyms share an operator; the
// location functionals differ only in deriv1 (the axis, or 6 for time).
constexpr Builtin kBuiltins[] = {
    {"DEL2", ops::del2, 1, 1, 1, 0, 0, kDiff},
    {"DIV", ops::vdiv, 1, 0, 7, 1, 0, kDiff},
    {"GRAD", ops::grad, 1, 0, 1, 0, 0, kDiff},
    {"CURL", ops::vcurl, 1, 0, 7, 1, 0, kDiff},
    {"ABS", ops::abs, 0, 0, 1, 0, 1, kFunction},
    {"ARCCOS", ops::acosop, 0, 0, 1, 0, 1, kFunction},
    {"ARCSIN", ops::asinop, 0, 0, 1, 0, 1, kFunction},
    {"ARCTAN", ops::atanop, 0, 0, 1, 0, 1, kFunction},
    {"ATAN2", ops::atan2op, 0, 0, 2, 0, 1, kFunction},
    {"ATAN2V6", ops::atan2piop, 0, 0, 2, 0, 1, kFunction},
    {"ATAN2PI", ops::atan2piop, 0, 0, 2, 0, 1, kFunction},
    {"COS", ops::cosop, 0, 0, 1, 0, 1, kFunction},
    {"EXP", ops::expop, 0, 0, 1, 0, 1, kFunction},
    {"LN", ops::logop, 0, 0, 1, 0, 1, kFunction},
    {"SIN", ops::sinop, 0, 0, 1, 0, 1, kFunction},
    {"SQRT", ops::sqrt, 0, 0, 1, 0, 1, kFunction},
    {"ROUND", ops::round, 0, 0, 1, 0, 1, kFunction},
    {"TAN", ops::tanop, 0, 0, 1, 0, 1, kFunction},
    {"COSH", ops::coshop, 0, 0, 1, 0, 1, kFunction},
    {"COTH", ops::cothhop, 0, 0, 1, 0, 1, kFunction},
    {"CSCH", ops::cschop, 0, 0, 1, 0, 1, kFunction},
    {"SECH", ops::sechop, 0, 0, 1, 0, 1, kFunction},
    {"SINH", ops::sinhop, 0, 0, 1, 0, 1, kFunction},
    {"TANH", ops::tanhop, 0, 0, 1, 0, 1, kFunction},
    {"NORMAL", ops::vncomp, 0, 0, 7, 1, 0, kFunction},
    {"TANGENTIAL", ops::vtcomp, 0, 0, 7, 1, 0, kFunction},
    {"MAGNITUDE", ops::vecleng, 0, 0, 7, 1, 0, kFunction},
    {"BESSJ", ops::besjop, 0, 0, 2, 0, 1, kFunction},
    {"BESSY", ops::besyop, 0, 0, 2, 0, 1, kFunction},
    {"BESSI", ops::besiop, 0, 0, 2, 0, 1, kFunction},
    {"BESSK", ops::beskop, 0, 0, 2, 0, 1, kFunction},
    {"ERF", ops::erfop, 0, 0, 1, 0, 1, kFunction},
    {"ERFC", ops::erfcop, 0, 0, 1, 0, 1, kFunction},
    {"LOG10", ops::log10op, 0, 0, 1, 0, 1, kFunction},
    {"MAX", ops::maxop, 0, 0, 14, 0, 1, kFunction},
    {"MIN", ops::minop, 0, 0, 14, 0, 1, kFunction},
    {"FLOOR", ops::floorop, 0, 0, 4, 0, 0, kFunction},
    {"CEILING", ops::ceilop, 0, 0, 4, 0, 0, kFunction},
    {"CEIL", ops::ceilop, 0, 0, 4, 0, 0, kFunction},
    {"MOD", ops::modop, 0, 0, 2, 0, 1, kFunction},
    {"SIGN", ops::signop, 0, 0, 1, 0, 1, kFunction},
    {"UPULSE", ops::upulsef, 0, 0, 2, 0, 1, kFunction},
    {"URAMP", ops::urampf, 0, 0, 2, 0, 1, kFunction},
    {"USTEP", ops::ustepf, 0, 0, 1, 0, 1, kFunction},
    {"DOT", ops::vdot, 0, 0, 2, 0, 1, kFunction},
    {"CROSS", ops::vcross, 0, 0, 2, 0, 1, kFunction},
    {"DIFF", ops::deriv, 0, 0, 2, 0, 0, kFunction},
    {"PARTS", ops::partfun, 0, 0, 1, 0, 0, kFunction},
    {"GAMMAF", ops::gamma, 0, 0, 3, 0, 1, kFunction},
    {"EXPINT", ops::expint, 0, 0, 3, 0, 1, kFunction},
    {"PASSIVE", ops::passive, 0, 0, 1, 0, 0, kFunction},
    {"RANDOM", ops::randomf, 0, 0, 1, 0, 0, kFunction},
    {"SWAGE", ops::swageif, 0, 0, 8, 0, 0, kFunction},
    {"RAMP", ops::rampif, 0, 0, 8, 0, 0, kFunction},
    {"REAL", ops::realpart, 0, 0, 1, 0, 0, kFunction},
    {"IMAG", ops::imagpart, 0, 0, 1, 0, 0, kFunction},
    {"CARG", ops::cargop, 0, 0, 3, 0, 0, kFunction},
    {"CONJ", ops::conjg, 0, 0, 1, 0, 0, kFunction},
    {"CEXP", ops::cexpop, 0, 0, 3, 0, 0, kFunction},
    {"CLOG", ops::clogop, 0, 0, 3, 0, 0, kFunction},
    {"CABS", ops::cabsop, 0, 0, 3, 0, 0, kFunction},
    {"CSQRT", ops::csqrtop, 0, 0, 3, 0, 0, kFunction},
    {"TRANSPOSE", ops::transposop, 0, 0, 1, 0, 0, kFunction},
    {"INVERSE", ops::invertop, 0, 0, 1, 0, 0, kFunction},
    {"TIME_ERROR", ops::timerror, 0, 0, 17, 0, 0, kFunction},
    {"SPACE_ERROR", ops::errorval, 0, 0, 17, 0, 0, kFunction},
    {"FIT", ops::fitfun, 0, 0, 3, 0, 0, kFit},
    {"GLOBALMIN", ops::globalmin, 0, 0, 7, 0, 0, kFit},
    {"GLOBALMAX", ops::globalmax, 0, 0, 7, 0, 0, kFit},
    {"TIMEMIN", ops::timemin, 0, 0, 1, 0, 0, kFit},
    {"TIMEMIN_T", ops::tminspot, 6, 0, 1, 0, 0, kFit},
    {"TIMEMAX", ops::timemax, 0, 0, 1, 0, 0, kFit},
    {"TIMEMAX_T", ops::tmaxspot, 6, 0, 1, 0, 0, kFit},
    {"GLOBALMIN_X", ops::gminspot, 1, 0, 7, 0, 0, kFit},
    {"GLOBALMAX_X", ops::gmaxspot, 1, 0, 7, 0, 0, kFit},
    {"GLOBALMIN_Y", ops::gminspot, 2, 0, 7, 0, 0, kFit},
    {"GLOBALMAX_Y", ops::gmaxspot, 2, 0, 7, 0, 0, kFit},
    {"GLOBALMIN_Z", ops::gminspot, 3, 0, 7, 0, 0, kFit},
    {"GLOBALMAX_Z", ops::gmaxspot, 3, 0, 7, 0, 0, kFit},
    {"INTEGRAL", ops::volint, 0, 0, 7, 0, 0, kFit},
    {"VINTEGRAL", ops::volint, 0, 0, 7, 0, 0, kFit},
    {"VOL_INTEGRAL", ops::volint, 0, 0, 7, 0, 0, kFit},
    {"SINTEGRAL", ops::surfint, 0, 0, 15, 0, 0, kFit},
    {"SURF_INTEGRAL", ops::surfint, 0, 0, 15, 0, 0, kFit},
    {"BINTEGRAL", ops::bdryint, 0, 0, 15, 0, 0, kFit},
    {"LINE_INTEGRAL", ops::bdryint, 0, 0, 15, 0, 0, kFit},
    {"AINTEGRAL", ops::areaint, 0, 0, 7, 0, 0, kFit},
    {"AREA_INTEGRAL", ops::areaint, 0, 0, 7, 0, 0, kFit},
    {"TINTEGRAL", ops::timeint, 0, 0, 1, 0, 0, kFit},
    {"TIME_INTEGRAL", ops::timeint, 0, 0, 1, 0, 0, kFit},
    {"JACOBIAN", ops::jelem, 0, 0, 2, 0, 0, kFit},
    {"SAVE", ops::SAVE, 0, 0, 3, 0, 0, kFit},
    {"LUMP", ops::LUMP, 0, 0, 1, 0, 0, kFit},
    {"XBOUNDARY", ops::bxposop, 0, 0, 7, 0, 0, kFit},
    {"YBOUNDARY", ops::byposop, 0, 0, 7, 0, 0, kFit},
    {"ZBOUNDARY", ops::bzposop, 0, 0, 5, 0, 0, kFit},
    {"EDGE_DISTANCE", ops::Edgedistop, 0, 0, 17, 0, 0, kFit},
};
// Adding or removing a row means changing kBuiltinCount in the header as well, or the build stops
// here.
static_assert(std::size(kBuiltins) == PDESymTable::kBuiltinCount);

}  // namespace

// Safe to call with a kind that is out of range: -1, or anything above Illegal, gives "Illegal"
// instead of reading past the names. That suits its use inside error messages.
const char* id_kind_name(int kind) {
    return kind >= 0 && kind <= idkind::Illegal ? kKindNames[kind] : kKindNames[idkind::Illegal];
}

// Overwrites the entry in place. The index is cut to 16 bits and the derivative fields to 8, and
// the previous value pointer is replaced without being freed, so a tree the entry owned has to be
// released beforehand.
void IDRecord::set_entry(int entry_kind, int entry_index, int first, int second, Tree* tree) {
    kind = entry_kind;
    index = static_cast<uint16_t>(entry_index);
    deriv1 = static_cast<uint8_t>(first);
    deriv2 = static_cast<uint8_t>(second);
    value = tree;
}

namespace pde_symbols {

// The cast relies on every node put into these tables being an IDRecord, as the add functions here
// ensure. A name that is not in the table gives null.
IDRecord* find(const SymTable& table, const BString& name) {
    return static_cast<IDRecord*>(table.find(name, name.hash()));
}

IDRecord* find(const SymTableNest& nest, const BString& name) {
    return static_cast<IDRecord*>(nest.find(name, name.hash()));
}

// Registers one operator under a name that must still be unused in this table. Synonyms are
// separate entries with the same index: CEIL and CEILING both lead to ops::ceilop.
IDRecord* add_operator(SymTable& table, const char* name, int op, int deriv1, int deriv2, int arg_mask,
                       int vector_args, int elementary, int kind) {
    BString text(name);
    uint32_t hash = text.hash();
    // Tested before the record is allocated, so a duplicate leaves the table as it was.
    if (table.find(text, hash)) exec_error(format_text("DUPLICATE OPERATOR NAME %s\n", name).c_str());
    auto* entry = static_cast<IDRecord*>(table.insert(new IDRecord(text, hash)));
    entry->deriv1 = static_cast<uint8_t>(deriv1);
    entry->deriv2 = static_cast<uint8_t>(deriv2);
    entry->arg_mask = static_cast<uint8_t>(arg_mask);
    entry->vector_args = static_cast<uint8_t>(vector_args);
    entry->elementary = static_cast<uint8_t>(elementary);
    entry->kind = kind;
    // Only the low byte of the operator number is kept, so 0x12 is stored whole while 0x112 would
    // come back as 0x12. Operators registered here must therefore be numbered below 256.
    entry->index = static_cast<uint16_t>(op & 0xFF);
    // Operators own no tree; what they do is given by the index alone.
    entry->value = nullptr;
    return entry;
}

// Makes a name a coordinate, either as a new entry or by turning an existing one that has no
// meaning yet. Reusing the entry keeps pointers to it valid.
IDRecord* add_coordinate(SymTable& table, const char* name, int coordinate) {
    BString text(name);
    uint32_t hash = text.hash();
    auto* entry = static_cast<IDRecord*>(table.find(text, hash));
    if (!entry) {
        // Only a Nullid entry may be taken over. Any other kind is a conflict, including a name
        // that is already a coordinate, and the message says what the name is in use as.
        entry = static_cast<IDRecord*>(table.insert(new IDRecord(text, hash)));
    } else if (entry->kind != idkind::Nullid) {
        parse_error(format_text("Coordinate name '%s' Conflicts with use of the name as a %s", name,
                                id_kind_name(entry->kind))
                        .c_str());
    }
    entry->set_entry(idkind::Coordinate, coordinate & 0xFF, 0, 0, nullptr);
    return entry;
}

}  // namespace pde_symbols

// The body runs before the base class is destroyed, so the nodes holding the literals can still be
// walked.
PDESymTable::~PDESymTable() { free_constants(root()); }

// Visits both subtrees before the node itself. Only literals are freed, because add_constant gave
// each one a tree of its own; value pointers of other kinds are left alone.
void PDESymTable::free_constants(SymNode* node) {
    if (!node) return;
    free_constants(node->less());
    free_constants(node->greater());
    auto* entry = static_cast<IDRecord*>(node);
    if (entry->kind == idkind::Literal) Free_Tree(&entry->value);
}

// Variables, global variables and complex and vector variables hold a realzero tree
// of their own, made when they were declared.
ParameterSymbol::Kind IDRecord::parameter_kind() const {
    // Arrays, matrices and function parameters need their own treatment; every other kind, staged
    // parameters included, counts as plain.
    switch (kind) {
    case idkind::ArrayName: return ParameterSymbol::array;
    case idkind::MatrixName: return ParameterSymbol::matrix;
    case idkind::FunctionParameter: return ParameterSymbol::function;
    default: return ParameterSymbol::plain;
    }
}

void PDESymTable::free_variable_trees(SymNode* node) {
    if (!node) return;
    free_variable_trees(node->less());
    free_variable_trees(node->greater());
    auto* entry = static_cast<IDRecord*>(node);
    // These four kinds are the ones whose value tree belongs to the entry. A new kind that owns
    // its tree has to be added here, or the tree is leaked when the nest goes.
    switch (entry->kind) {
    case idkind::Variable:
    case idkind::Global:
    case idkind::ComplexVariable:
    case idkind::VectorVariable: Free_Tree(&entry->value); break;
    default: break;
    }
}

// Frees the variables' trees at every level and then the nest itself. The order matters: after
// nest.release the nodes that lead to the trees can no longer be relied on.
void PDESymTable::release(SymTableNest& nest) {
    // Levels count from 1, and a level without a table is skipped.
    for (int d = 1; d <= nest.depth(); ++d)
        if (SymTable* table = nest.table(d)) free_variable_trees(table->root());
    nest.release(true);
}

// Literals are freed first because clear gives up the nodes that point to them; the other way
// round their trees would be lost.
void PDESymTable::empty() {
    free_constants(root());
    clear();
}

// Adds a named number as a literal entry. Each constant gets a new tree holding its value, and the
// kind Literal is what lets free_constants find and free that tree later.
IDRecord* PDESymTable::add_constant(const char* name, double value) {
    BString text(name);
    uint32_t hash = text.hash();
    // A constant shares its names with the operators in this table, so it may not repeat a
    // function name either.
    if (SymTable::find(text, hash)) exec_error("DUPLICATE BUILTIN NAME");
    auto* entry = static_cast<IDRecord*>(insert(new IDRecord(text, hash)));
    Tree* constant = Tree::allocate();
    constant->init_real(value);
    entry->set_entry(idkind::Literal, 0, 0, 0, constant);
    return entry;
}

// Meant for a table that does not hold these names yet: a second call in a row would be refused at
// DEL2, the first row, as a duplicate.
void PDESymTable::add_builtins() {
    for (const Builtin& b : kBuiltins)
        add_operator(b.name, b.op, b.deriv1, b.deriv2, b.mask, b.vector_args, b.elementary, b.kind);
}
