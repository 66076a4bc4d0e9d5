// Variables, names, coordinates and constants: declarations become numbered variables
// of the run, predefined names get their meaning, the COORDINATES section selects the
// coordinate system, and values that must be numbers at parse time are reduced to
// constants.
#include <memory>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree.h"

namespace {

constexpr int kProgramVersion = 8;   // "VERSION"

// Makes a copy that tree nodes can share, so they do not depend on the parser's value slot, which
// is reused for later tokens.
std::shared_ptr<const TextLoc> place_of(const TextLoc& loc) { return std::make_shared<const TextLoc>(loc); }

// The name is kept as a pointer and not copied, so it must live as long as the node. Callers pass
// the name of an entry.
Tree* coordinate_leaf(int coordinate, const BString* name) {
    Tree* t = Tree::allocate();
    t->CoordTag(coordinate);
    if (name) t->refname = name;
    return t;
}

Tree* real_at(double value, const TextLoc& loc) {
    Tree* t = Tree::allocate();
    t->init_real_at(place_of(loc), value);
    return t;
}

// Looks through the whole tree for a node that depends on the stage. Leaf groups end the descent,
// and a node has at most three children to visit.
bool holds_stage_node(const Tree* t) {
    if (!t) return false;
    if (t->op == ops::stageparam || t->op == ops::stageval) return true;
    if (t->group == leafops) return false;
    for (int k = 1; k <= t->nleaf && k <= 3; ++k)
        if (holds_stage_node(t->leaf(k))) return true;
    return false;
}

// A name may be declared only once.
bool is_declared(const IDRecord* entry) { return entry && entry->kind != idkind::Nullid; }

}  // namespace

// ---- variables ----

void PDEParserData::store_variable(int number, const BString& name) {
    // Names and variable records are both indexed by the variable's number, so both must reach at
    // least that number. Growing them can move the records; a reference taken earlier is then
    // invalid.
    ParseRecord& r = ctx->record();
    if (r.variable_names.length() < number) r.variable_names.resize(number, number + 8);
    r.variable_names[number] = name;
    if (static_cast<int>(r.variables.size()) <= number) r.variables.resize(number + 1);
}

int PDEParserData::newvar(PDEValue& name, const TextLoc& loc) {
    // Declares the name in the global table and gives it a number. Variables and global variables
    // draw from the same list, so their numbers do not overlap; the section being read decides
    // which kind it becomes. The entry starts with a zero tree as its value.
    TRACE("PDEParserData::newvar");
    ParseRecord& r = ctx->record();
    IDRecord* entry = declare(name.id, global_table());
    name.id = entry;
    bool global = section == pde_section::global_variables;
    int number = r.named_variables.add(entry, entry->name(), place_of(loc), global ? 2 : 1);
    if (global)
        ++r.global_count;
    else
        ++r.variable_count;
    // complexvars gives the real part this number, so it has to be current when newvar returns.
    r.last_variable = number;
    Tree* zero = Tree::allocate();
    zero->init(ops::realzero);
    entry->set_entry(global ? idkind::Global : idkind::Variable, number, 0, 0, zero);
    store_variable(number, entry->name());
    // The activity flags are indexed by global variable, so they grow with global_count.
    if (global) r.gvaractive.resize(r.global_count, r.global_count);
    return number;
}

IDRecord* PDEParserData::declare_part(PDEValue& part) {
    IDRecord* entry = part.id;
    // Two tests are needed. When one name is given for two parts, both tokens were read before
    // either was declared, so the second still has an undeclared entry; it is the table lookup
    // that finds the first.
    if (is_declared(entry) || (entry && pde_symbols::find(global_table(), entry->name())))
        part.loc.parse_error("Name has already been defined");
    entry = declare(entry, global_table());
    part.id = entry;
    return entry;
}

void PDEParserData::complexvars(PDEValue& variable, PDEValue& real_part, PDEValue& imaginary_part) {
    // Splits a variable just made by newvar into two real ones. The real part takes over the
    // variable's own number and the imaginary part gets a new one: if the variable is 3 and the
    // next free number is 4, the parts are 3 and 4. The first name stays as a ComplexVariable
    // entry.
    TRACE("PDEParserData::complexvars");
    ParseRecord& r = ctx->record();
    IDRecord* complex = variable.id;
    if (!complex || complex->kind != idkind::Variable) variable.loc.parse_error("Name has already been defined");
    complex->kind = idkind::ComplexVariable;
    int real = complex->index;
    IDRecord* re = declare_part(real_part);
    Tree* zero = Tree::allocate();
    zero->init(ops::realzero);
    re->set_entry(idkind::Variable, r.last_variable, 0, 0, zero);
    // Read before the imaginary part is created, because newvar then changes last_variable.
    real = r.last_variable;
    // Replaces the name stored under this number: from here on it is the real part's.
    store_variable(real, re->name());
    // Called for its check of the name; newvar does not test for duplicates itself.
    declare_part(imaginary_part);
    int imaginary = newvar(imaginary_part, imaginary_part.loc);
    // Taken after the last newvar, which may enlarge the vector and move its records.
    ParsedVariable& a = r.variables[real];
    ParsedVariable& b = r.variables[imaginary];
    // newvar does not fill these, so the imaginary part takes over what was set for the complex
    // variable as a whole.
    b.inherited[0] = a.inherited[0];
    b.inherited[1] = a.inherited[1];
    // Both parts point to the real one as their base, but just the real one has partner set to the
    // other.
    a.partner_base = b.partner_base = real;
    a.partner = imaginary;
    a.complex = b.complex = true;
}

void PDEParserData::vectorvar(PDEValue& variable, PDEValue* c1, PDEValue* c2, PDEValue* c3) {
    // Splits a variable into its components, as complexvars does. The first component given takes
    // the vector's own number and the later ones get new numbers: for a vector numbered 5, the
    // first is 5 and the others come from newvar.
    TRACE("PDEParserData::vectorvar");
    ParseRecord& r = ctx->record();
    IDRecord* vector = variable.id;
    if (!vector || vector->kind != idkind::Variable) variable.loc.parse_error("Name has already been defined");
    build_coords();
    vector->kind = idkind::VectorVariable;
    int own = vector->index;
    PDEValue* slots[3] = {c1, c2, c3};
    int previous = 0;
    for (int i = 1; i <= 3; ++i) {
        PDEValue* c = slots[i - 1];
        // A component may be left out. The others keep their position: if c1 is missing, c2 takes
        // the vector's number but is still recorded as component 2.
        if (!c || !c->id) continue;
        IDRecord* component = declare_part(*c);
        int number;
        if (previous == 0) {
            Tree* zero = Tree::allocate();
            zero->init(ops::realzero);
            component->set_entry(idkind::Variable, own, 0, 0, zero);
            number = own;
            store_variable(number, component->name());
        } else {
            number = newvar(*c, c->loc);
            // Copied from the component before, so the values of the vector's own number pass down
            // the chain to the last one.
            r.variables[number].inherited[0] = r.variables[previous].inherited[0];
            r.variables[number].inherited[1] = r.variables[previous].inherited[1];
        }
        vector->component_flags[i] = static_cast<uint8_t>(number);
        r.variables[number].component = i;
        previous = number;
    }
}

IDRecord* PDEParserData::indexed_var(PDEValue& name, PDEValue& index) {
    // Array elements are ordinary global names made of the array's name and the index: U with
    // index 3 is looked up as U_3. For a name that is not an array the result is null and the
    // index is left alone, so the caller can try another meaning.
    IDRecord* entry = name.id;
    if (!entry || (entry->kind != idkind::VariableArray && entry->kind != idkind::GlobalArray)) return nullptr;
    // The index must be constant at parse time; a fraction is cut off, so 2.9 selects element 2.
    int element = static_cast<int>(constize(index, false));
    BString text(format_text("%s_%d", entry->name().c_str(), element).c_str());
    IDRecord* found = pde_symbols::find(global_table(), text);
    if (!found) name.loc.parse_error(format_text("Undefined Name: %s\n", shown_text(text, name.loc).c_str()).c_str());
    name.id = found;
    return found;
}

int PDEParserData::forcevar(PDEValue& name) {
    // Global variables are refused too, since their kinds are not in this list. parse_error does
    // not return, so no value follows it.
    const IDRecord* e = name.id;
    if (e && (e->kind == idkind::Variable || e->kind == idkind::VariableArray || e->kind == idkind::ComplexVariable ||
              e->kind == idkind::VectorVariable))
        return e->index;
    name.loc.parse_error("The name of a VARIABLE is required");
}

bool PDEParserData::uniquename(const BString& name, const TextLoc& loc) {
    // Raises on a duplicate, so the result is true whenever the call returns.
    if (ctx->domain_name_in_use(name))
        loc.parse_error(format_text("Duplicated Domain component Name: %s\n", name.c_str()).c_str(),
                        "Component names must be unique.");
    return true;
}

// ---- predefined names ----

bool PDEParserData::default_names(PDEValue& value, IDRecord* entry, const TextLoc& loc) {
    // Gives a name its predefined meaning when it is used without a declaration. The coordinates
    // are built first because the time name, R and THETA depend on the chosen system. For any
    // other name the result is false with a null tree, and the caller has to deal with it.
    TRACE("PDEParserData::default_names");
    build_coords();
    ParseRecord& r = ctx->record();
    const BString& n = entry->name();
    BStringVector& names = ctx->coordinate_names();
    if (names.length() >= kTimeCoordinate && n == names[kTimeCoordinate]) {
        // Must come before the lookup, which then finds the registered coordinate, so that the
        // leaf refers to the lasting name rather than to this token's entry.
        ctx->define_time();
        IDRecord* coordinate = pde_symbols::find(global_table(), n);
        value.tree = coordinate_leaf(kTimeCoordinate, coordinate ? &coordinate->name() : &entry->name());
        value.tree->where = place_of(loc);
        r.time_dependent = true;
        return true;
    }
    if (n == "R" || n == "THETA") {
        Tree* definition = Tree::allocate();
        // R is the length of the position vector over the coordinates the problem has: at (3, 4)
        // in two dimensions it is 5. THETA takes coordinate 2 as left and coordinate 1 as right
        // operand, the order of atan2(y, x).
        if (n == "R") {
            Tree* leaves[3] = {};
            for (int k = 1; k <= r.dimension && k <= 3; ++k) leaves[k - 1] = coordinate_leaf(k, nullptr);
            Tree* vector = Tree::allocate();
            vector->init_vector(leaves[0], leaves[1], leaves[2]);
            definition->init(ops::vecleng);
            definition->left = vector;
        } else {
            definition->init(ops::atan2piop);
            definition->left = coordinate_leaf(2, nullptr);
            definition->right = coordinate_leaf(1, nullptr);
        }
        analyzer->classify_rhs(definition);
        analyzer->classify_value(definition, vclass::Scalar);
        // Declared as a global parameter, so the next use of the name is found in the table and
        // the definition is built just once. The value refers to it by parameter number instead of
        // repeating the tree.
        IDRecord* declared = declare(entry, global_table());
        int parameter = ctx->add_parameter(declared, definition);
        declared->set_entry(idkind::Parameter, parameter, 0, 0, definition);
        value.id = declared;
        value.tree = Tree::allocate();
        value.tree->init_index_name(ops::param, parameter, &declared->name());
        value.tree->where = place_of(loc);
        return true;
    }
    double number = 0;
    if (n == "STARTTIME" || n == "ENDTIME") {
        // Refused when the problem is time-dependent but no range has been read. The number is
        // taken now, so a range given later does not change it.
        tcheck(loc);
        number = n == "STARTTIME" ? r.time.start : r.time.end;
    } else if (n == "ERRLIM") {
        number = ctx->error_limit(0);
    } else if (n == "XERRLIM") {
        number = ctx->error_limit(1);
    } else if (n == "TERRLIM") {
        number = ctx->error_limit(2);
    } else if (n == "VERSION") {
        number = kProgramVersion;
    } else {
        value.tree = nullptr;
        return false;
    }
    value.tree = real_at(number, loc);
    value.number = number;
    return true;
}

// ---- time ----

void PDEParserData::tcheck(const TextLoc& loc) {
    if (ctx->record().time_dependent && !timerange) loc.parse_error("No Time Range Has been Specified");
}

// A staged run marks the staged-time mark; the time coordinate is registered when the
// run first becomes time-dependent here.
void PDEParserData::set_timedep(const TextLoc& loc) {
    ParseRecord& r = ctx->record();
    // Done before the early return, because stages may have been declared after the run was
    // already marked as time-dependent.
    if (declared_stage_count() != 0 || r.staged_values != 0) r.stage_dependent = r.staged_time = true;
    if (r.time_dependent) return;
    r.time_dependent = true;
    const BString& time = ctx->coordinate_names()[kTimeCoordinate];
    // Tested ahead of define_time, which enters the name itself. An entry found at this point
    // comes from another declaration of the same name.
    if (pde_symbols::find(global_table(), time))
        loc.parse_error(format_text("Duplicate use of time variable %s", time.c_str()).c_str());
    ctx->define_time();
}

// ---- coordinate system ----

void PDEParserData::dometric(PDEValue& system, const BStringVector& given) {
    TRACE("PDEParserData::dometric");
    // The system cannot change once it has been built, which build_coords also does on the first
    // use of a vector or predefined name.
    if (ctx->coordinates_in_place()) section_error();
    ncoords = given.length();
    BStringVector names;
    names.create(0, 3);
    for (int k = 1; k <= given.length(); ++k) {
        // Upper-cased in a copy, because the lexer folds names and the coordinates must match what
        // it delivers.
        BString name(given[k]);
        name.upper();
        names.push(name);
    }
    int dimension = ctx->select_coordinates(value_name(system), names);
    if (dimension == 0) system.loc.parse_error("BAD COORDINATE SPECIFIER");
    int cylinder = ctx->cylinder_axis();
    // The axis is kept as a letter: cylinder axis 1 gives 'x', 2 gives 'y', and anything else 0
    // for none.
    axis = cylinder == 1 ? 'x' : cylinder == 2 ? 'y' : 0;
    ParseRecord& r = ctx->record();
    r.axis = axis;
    const BStringVector& n = ctx->coordinate_names();
    bool duplicate = false;
    // Compares the names held after the selection, not the given list. Three dimensions need three
    // pairs; with a cylinder axis, names 4 and 5 are also checked against the first three. One
    // dimension has nothing to compare.
    if (dimension == 3) {
        duplicate = n[1] == n[2] || n[1] == n[3] || n[2] == n[3];
        if (cylinder != 0)   // the five-name systems
            for (int k = 4; k <= 5; ++k) duplicate = duplicate || n[k] == n[1] || n[k] == n[2] || n[k] == n[3];
    } else if (dimension == 2) {
        duplicate = n[1] == n[2];
    }
    if (duplicate) system.loc.parse_error("Duplicate coordinate name");
    r.coordinates_place = system.loc;
    section = pde_section::none;
}

// The time-range flag is left as it is: a TIME section read before the system is
// built keeps its range.
void PDEParserData::build_coords() {
    TRACE("PDEParserData::build_coords");
    ParseRecord& r = ctx->record();
    // May be called any number of times: the system is built on the first call. The stage count
    // and the reconnect default below are looked at on each call, since they can still change
    // after that.
    if (!ctx->coordinates_in_place()) {
        ctx->build_coordinates(ncoords);
        r.dimension = r.domain_dimension = ctx->coordinate_dimension();
    }
    // Without a declared count the number of staged values stands in: 0 declared and 3 staged
    // values make 3 stages. A declared count is left as it is.
    if (declared_stage_count() == 0) declare_stage_count(r.staged_values);
    if (reconnectall) default_reconnect();
}

// The run's STAGES selector is the declared count: it is what the run stages by.
int PDEParserData::declared_stage_count() {
    RunLink* link = ctx->run_link();
    return link ? link->selectors().stage_count : ctx->record().declared_stages;
}

void PDEParserData::declare_stage_count(int count) {
    // Written to both places, so declared_stage_count gives the same answer with and without a run
    // link.
    ctx->record().declared_stages = count;
    if (RunLink* link = ctx->run_link()) link->selectors().stage_count = count;
}

// ---- constants ----

// Simplified and classified first: only a tree of the constant RHS class is
// evaluated, so a value that depends on the place or the solution is refused even
// where the evaluator could give it a number at the current point.
bool PDEParserData::constant_value(Tree*& tree, double& number) {
    // The region must be set before simplifying and classifying, as both work through the shared
    // analyzer.
    analyzer->region = curregion;
    uint8_t changed = 0;
    // Works on the caller's tree and may replace it, which is why the pointer is passed by
    // reference. Pass a copy if the original is still needed, as if_constant does.
    analyzer->simplify_in_place(tree, changed);
    if (!tree) return false;
    if (analyzer->classify_rhs(tree) != Constex) return false;
    analyzer->classify_value(tree, vclass::Scalar);
    // A tree that has been reduced to a plain number needs no evaluator, so this also works
    // without a context.
    if (tree->op == ops::realval || tree->op == ops::realzero) {
        number = tree->op == ops::realval ? tree->val : 0;
        return true;
    }
    return ctx && ctx->evaluate_constant(tree, curregion, number);
}

double PDEParserData::constize(Tree*& tree, const TextLoc& loc, bool keep) {
    TRACE("PDEParserData::constize");
    double number = 0;
    // On failure the error is raised before the tree is freed, so it remains with its owner. On
    // success it is freed unless keep is set.
    if (!constant_value(tree, number)) loc.parse_error("A Constant value is required");
    if (!keep) Free_Tree(&tree);
    return number;
}

bool PDEParserData::if_constant(const Tree* tree, double& number) {
    // No tree counts as constant, and number keeps the value the caller gave it.
    if (!tree) return true;
    Tree* copy = Tree::copy_tree(tree);
    double value = 0;
    bool constant = false;
    // Simplifying, classifying or evaluating may raise an error; the copy belongs to this function
    // and has to be freed before the error goes on.
    try {
        constant = constant_value(copy, value);
    } catch (...) {
        Free_Tree(&copy);
        throw;
    }
    Free_Tree(&copy);
    // Left unchanged for a tree that is not constant, so a caller's default survives.
    if (constant) number = value;
    return constant;
}

// The entry plays no part in the result. The tree is used up, as by constize without keep.
double PDEParserData::regional_select(PDEValue& value, IDRecord*, Tree* tree) {
    return constize(tree, value.loc, false);
}

double PDEParserData::stageize(Tree*& tree, const TextLoc& loc) {
    // Has to be tested first: constize simplifies the tree, which can remove the stage nodes, and
    // then frees it.
    if (holds_stage_node(tree) || (ctx && ctx->depends_on_stage(tree))) ctx->record().stage_dependent = true;
    return constize(tree, loc, false);
}
