// Leaf values: every quantity a formula reads from the running problem (fields and
// their derivatives, earlier time levels, jumps, coordinates, parameters, function
// arguments, SUM indexes, eigenvalues, mesh data, normals and tangents), the ARRAY and
// MATRIX elements, the values of table-axis keys and the coordinates of point
// expressions.
#include <cmath>

#include "baselib/containers/bit_vector.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/core_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/time_state.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kJumpTraceEntries = 10;
// Table-axis keys: 0 none, 1 to 3 a coordinate, 4 the time, 5 to 99 a variable (key - 4),
// 100 and up a definition (key - 100).
constexpr int kTimeKey = 4;
constexpr int kFirstVariableKey = 5;
constexpr int kFirstDefinitionKey = 100;
// Coordinates of a coordop leaf: 1 to 3 the point, 4 and 5 the radius and angle about
// the mesh's axis, 6 the time.
constexpr int kRadiusCoordinate = 4;
constexpr int kAngleCoordinate = 5;

}  // namespace

// ---- the sources of field values ----

const ParameterList* Evaluator::parameters() const {
    // The descriptor's definitions, as the parse holds them.
    if (!run || !run->parse_link) return nullptr;
    const DefinitionRecord* definitions = run->parse_link->definitions();
    return definitions ? &definitions->parameters : nullptr;
}

RanTable& Evaluator::random_table() const {
    return run && run->job_thread ? run->job_thread->random : process_random_table();
}

// Whether a variable counts in the current region: any nonzero code, or with strict the
// code 1. A point on a cell side always counts, so that a side takes the value of the
// region where the variable lives.
bool Evaluator::variable_active(int variable, bool strict) const {
    if (locator->side != 0 || !run) return true;
    const BVector2& table = run->varactive;
    if (variable < 1 || variable > table.length()) return true;
    const BVector& codes = table[variable];
    int region = element.region;
    if (region < 1 || region > codes.length()) return true;
    return strict ? codes[region] == 1 : codes[region] != 0;
}

// The coefficients per cell of each variable: the run's counts, else the element's dofs.
const LVector& Evaluator::coefficient_counts(int variables) {
    if (counts_.length() != variables) counts_.resize(variables, 0);
    const BVector* sizes = run ? &run->vcofnum : nullptr;
    for (int v = 1; v <= variables; ++v)
        counts_[v] = sizes && v <= sizes->length() ? (*sizes)[v] : element.ndof;
    return counts_;
}

// The cell's coefficients of every variable of the set, once per cell and source.
void Evaluator::gather(const SolutionSet& set) {
    if (element.values_source == &set.values) return;
    element.gather_values_list_cached(set.values, coefficient_counts(set.values.length()));
}

// One coefficient vector into the element's single slice, once per cell and vector.
void Evaluator::gather_one(const DVector& vector, int variable) {
    if (element.tslice_source == &vector) return;
    int count = coefficient_counts(variable)[variable];
    element.gather_tslice_cached(vector, count);
}

const SolutionSet& Evaluator::current_set(const Tree* leaf) const {
    if (!solution || leaf->index < 1 || leaf->index > solution->values.length())
        exec_error(format_text("Variable %d has no coefficients to evaluate", leaf->index).c_str());
    return *solution;
}

double Evaluator::interpolate(const Tree* leaf, const DVector& local) {
    return locator->interpolate_derivative(leaf->dc1, leaf->dc2, leaf->dc3, local);
}

double Evaluator::field_value(const Tree* leaf) {
    const SolutionSet& set = current_set(leaf);
    if (!variable_active(leaf->index, false)) return 0;
    gather(set);
    return interpolate(leaf, element.values[leaf->index]);
}

double Evaluator::rate_value(const Tree* leaf) {
    const SolutionSet& set = current_set(leaf);
    if (!variable_active(leaf->index, true)) return 0;
    if (leaf->index > set.rates.length()) return 0;
    gather_one(set.rates[leaf->index], leaf->index);
    return interpolate(leaf, element.tslice);
}

// An earlier time level (1 to 3 in the first leaf slot); 0 is the current set.
double Evaluator::old_field_value(const Tree* leaf) {
    int level = leaf->idat;
    if (level == 0) return field_value(leaf);
    const SolutionSet* sets[] = {run ? run->usetn.get() : nullptr, run ? run->usetm.get() : nullptr,
                                 run ? run->usetl.get() : nullptr};
    const SolutionSet* set = level >= 1 && level <= 3 ? sets[level - 1] : nullptr;
    if (!set || leaf->index < 1 || leaf->index > set->values.length())
        exec_error(format_text("Time level %d has no coefficients of variable %d", level, leaf->index).c_str());
    if (!variable_active(leaf->index, false)) return 0;
    gather_one(set->values[leaf->index], leaf->index);
    return interpolate(leaf, element.tslice);
}

double Evaluator::power_component(const Tree* leaf) {
    const SolutionSet& set = current_set(leaf);
    if (!variable_active(leaf->index, true)) return 0;
    gather(set);
    return locator->higher_order_part(element.values[leaf->index], leaf->idat);
}

// Global variables are numbered after the field variables.
double Evaluator::global_value(const Tree* leaf, bool rate) {
    int fields = solution ? solution->values.length() : 0;
    int position = leaf->index - fields;
    const DVector* values = solution ? (rate ? &solution->global_rates : &solution->globals) : nullptr;
    if (!values || position < 1 || position > values->length()) raise_error(leaf, "Invalid GLOBAL Reference.");
    return (*values)[position];
}

// The value on this side minus the value in the cell across it, whose locator the side
// loops link.
double Evaluator::jump_value(const Tree* leaf) {
    const SolutionSet& set = current_set(leaf);
    gather(set);
    double near = interpolate(leaf, element.values[leaf->index]);
    Locator* across = jump_partner;
    if (across && across->side != 0 && across->element) {
        Element& other = *across->element;
        if (other.values_source != &set.values)
            other.gather_values_list_cached(set.values, coefficient_counts(set.values.length()));
        return near - across->interpolate_derivative(leaf->dc1, leaf->dc2, leaf->dc3, other.values[leaf->index]);
    }
    ThreadContext* context = find_thread_context(thread_index);
    if (FILE* file = context->error_file) {
        std::fputs("Missing Neighbor Pointer In JUMPVAR.\n", file);
        std::fprintf(file, "JUMPVAR(%d,%d) NEARSIDE U=%g  LOC %p NABORLOCP %p", element.cell, locator->side, near,
                     static_cast<void*>(locator), static_cast<void*>(across));
        std::fputc('\n', file);
        if (across) std::fprintf(file, " naborloc.on_side=%d\n", across->side);
        if (context->trace) context->trace->dump_n(file, kJumpTraceEntries);
    }
    raise_error(leaf, "Can't find JUMP Neighbor\nDid you mean to use a CONTACT boundary?");
}

// ---- parameters, arrays and matrices ----

double Evaluator::parameter_value(const Tree* leaf, int number) {
    const ParameterList* list = parameters();
    if (!list) raise_error(leaf, "UNDEFINED PARAM");
    return eval(list->get(number, element.region));
}

double Evaluator::array_variable(const Tree* node, double x) {
    int variable = node->index + static_cast<int>(std::trunc(x)) - 1;
    if (!solution || variable < 1 || variable > solution->values.length())
        raise_error(node, "Index out of range");
    if (!variable_active(variable, true)) return 0;
    gather(*solution);
    return interpolate(node, element.values[variable]);
}

double Evaluator::array_global(const Tree* node, double x) {
    int fields = solution ? solution->values.length() : 0;
    int position = node->index + static_cast<int>(std::trunc(x)) - 1 - fields;
    if (!solution || position < 1 || position > solution->globals.length()) raise_error(node, "Index out of range");
    return solution->globals[position];
}

// Element x of ARRAY definition index: the region's elements where the definition has
// its own for the region, else the default list; an element beyond the list is refused
// as a MATRIX element is.
double Evaluator::array_element(const Tree* node, double x) {
    const ParameterList* list = parameters();
    if (!list) raise_error(node, "UNDEFINED PARAM");
    const Parameter& p = (*list)[node->index];
    int region = element.region;
    const TreeVector* elements = &p.elements;
    if (region >= 1 && region <= p.compartment_elements.count() && p.compartment_elements[region].count() > 0)
        elements = &p.compartment_elements[region];
    if (elements->count() == 0) return 0;
    int i = static_cast<int>(std::trunc(x));
    if (i < 1 || i > elements->count()) raise_error(node, "Index out of range");
    return eval((*elements)[i]);
}

double Evaluator::matrix_element(const Tree* node, double row, double column) {
    const ParameterList* list = parameters();
    if (!list) raise_error(node, "UNDEFINED PARAM");
    const Parameter& p = (*list)[node->index];
    int region = element.region;
    const TreeVector2* rows = &p.matrix;
    if (p.compartment_matrices.count() > 0) {
        if (region > p.compartment_matrices.count()) return 0;
        if (region >= 1 && p.compartment_matrices[region].count() > 0) rows = &p.compartment_matrices[region];
    }
    int i = static_cast<int>(std::trunc(row));
    int j = static_cast<int>(std::trunc(column));
    if (i < 1 || i > rows->count() || j < 1 || j > (*rows)[i].count()) raise_error(node, "Index out of range");
    return eval((*rows)[i][j]);
}

// ---- mesh data ----

// The feature sizes of the cell's corners, linear at the point.
double Evaluator::scale_size() {
    const CoreMesh* mesh = element.mesh;
    if (!mesh || !mesh->scaled || element.dim < 2) return 0;
    const DVector& scale = mesh->nodescale;
    const LVector& corners = element.enodix;
    if (element.dim == 2) return locator->linear_interp3(scale[corners[1]], scale[corners[2]], scale[corners[3]]);
    return locator->linear_interp4(scale[corners[1]], scale[corners[2]], scale[corners[3]], scale[corners[4]]);
}

double Evaluator::cell_error(const Tree* leaf) {
    const int c = element.cell;
    if (!run || c < 1) return 0;
    if (leaf->index < 1) {
        const CompMesh* mesh = run->comp_mesh.get();
        return mesh && c <= mesh->measure.length() ? mesh->measure[c] : 0;
    }
    const DVector2& errors = run->cell_variable_errors;
    if (leaf->index > errors.length() || c > errors[leaf->index].length()) return 0;
    return errors[leaf->index][c];
}

double Evaluator::normal_component(const Tree* leaf, int axis) {
    if (!locator->normal_set && !locator->face_normal()) raise_error(leaf, "NORMAL must be Evaluated on a Boundary.");
    return locator->normal[axis - 1];
}

double Evaluator::tangent_component(const Tree* leaf, int axis) {
    if (!locator->tangent_set && !locator->edge_tangent())
        raise_error(leaf, "TANGENTIAL must be Evaluated on a Boundary.");
    return locator->tangent[axis - 1];
}

double Evaluator::eigenvalue(bool imaginary) const {
    if (!run) return 0;
    int mode = run->current_mode > 0 ? run->current_mode : 1;
    const DVector& values = imaginary ? run->eigvali : run->eigvalr;
    return mode <= values.length() ? values[mode] : 0;
}

double Evaluator::sum_variable(const Tree* leaf) {
    int slot = leaf->index;
    if (slot >= 1 && slot <= sum_active.length() && sum_active[slot]) return sum_values[slot];
    if (sum_probe) return 1;
    invalid_fit_reference(leaf);
}

// ---- the leaves ----

// The leaves that read the current cell.
bool Evaluator::needs_cell(int op) {
    switch (op) {
        case ops::varble: case ops::vardot: case ops::jump: case ops::febasis: case ops::fitfun: case ops::SAVE:
        case ops::LUMP: case ops::jelem: case ops::scalesize: case ops::cellsize: case ops::celldx2:
        case ops::celldy2: case ops::celldz2: case ops::errorval: case ops::unormx: case ops::unormy:
        case ops::unormz:
            return true;
        default:
            return false;
    }
}

namespace {

// The step values of a time run: the step, the spans of the stored levels, the weight
// of the newest level in a time derivative, and the time errors. 0 outside a time run.
double time_step_value(const PDEData* run, const Tree* leaf) {
    const TimeState* ts = run ? run->time_state.get() : nullptr;
    if (!ts) return 0;
    if (leaf->op == ops::dotwate) return ts->w_new();
    if (leaf->op == ops::deltat) {
        if (leaf->index == 0) return ts->dt;
        if (leaf->index == 1) return ts->time_now - ts->time_old;
        if (leaf->index == 2) return ts->time_old - ts->time_older;
        return 0;
    }
    if (leaf->index < 1) return ts->rms_time_error;
    return leaf->index <= ts->variable_errors.length() ? ts->variable_errors[leaf->index] : 0;
}

}  // namespace

double Evaluator::eval_leafop(const Tree* leaf) {
    if (needs_cell(leaf->op) && !has_cell())
        raise_error(leaf, "A Scalar Evaluation has encountered\na Field value with no Location Specified");
    switch (leaf->op) {
        case ops::realzero: return 0;
        case ops::realval: return leaf->val;
        case ops::coordop: return coordinate(leaf->index);
        case ops::varble: return field_value(leaf);
        case ops::vardot: return rate_value(leaf);
        case ops::oldvarble: return old_field_value(leaf);
        case ops::varpower: return power_component(leaf);
        case ops::globalvar: return global_value(leaf, false);
        case ops::globaldot: return global_value(leaf, true);
        case ops::jump: return jump_value(leaf);
        case ops::param: return parameter_value(leaf, leaf->index);
        case ops::stageparam: {
            int stage = run ? run->stage : 0;
            return parameter_value(leaf, stage > 0 ? leaf->index + stage - 1 : leaf->index);
        }
        case ops::stageval: return run ? run->stage : 0;
        case ops::fargop: return eval_argument(leaf);
        case ops::voljac: return locator->det;
        case ops::Rlambda: case ops::Lambda: return eigenvalue(false);
        case ops::Ilambda: return eigenvalue(true);
        case ops::mode: return run ? run->current_mode : 0;
        case ops::sumvar: return sum_variable(leaf);
        case ops::scalesize: return scale_size();
        case ops::cellsize: return std::sqrt(locator->gx2 + locator->gy2 + locator->gz2);
        case ops::celldx2: return locator->gx2;
        case ops::celldy2: return locator->gy2;
        case ops::celldz2: return locator->gz2;
        case ops::unormx: case ops::unormy: case ops::unormz: return normal_component(leaf, leaf->op - ops::unormx + 1);
        case ops::utanx: case ops::utany: case ops::utanz: return tangent_component(leaf, leaf->op - ops::utanx + 1);
        case ops::treestring: exec_error("treeSTRING?");
        case ops::febasis: return basis_length(leaf);
        case ops::tableval: return eval_table(leaf, nullptr);
        case ops::tablentry: return table_entry(leaf);
        case ops::xferval: return eval_transfer(leaf, true);
        case ops::errorval: return cell_error(leaf);
        case ops::deltat: case ops::dotwate: case ops::timerror: return time_step_value(run, leaf);
        case ops::fitfun: case ops::SAVE: case ops::jelem: case ops::LUMP: case ops::globalmin: case ops::globalmax:
        case ops::timemin: case ops::timemax: case ops::volint: case ops::surfint: case ops::bdryint:
        case ops::timeint: case ops::gminspot: case ops::gmaxspot: case ops::tminspot: case ops::tmaxspot:
        case ops::valop: case ops::Edgedistop:
            return fit_leaf(leaf);
        default: illegal_operator(leaf);
    }
}

double Evaluator::coordinate(int number) const {
    switch (number) {
        case 1: return locator->point.x;
        case 2: return locator->point.y;
        case 3: return locator->point.z;
        case kRadiusCoordinate: return locator->radius;
        case kAngleCoordinate: return locator->angle;
        case PDEData::kTimeCoordinate: return time;
        default: return 0;
    }
}

bool Evaluator::movable_point_node(DPoint3& out, const ParameterList* list, int number, int n) const {
    if (!list || number < 1 || number > list->count()) return false;
    const int node = (*list)[number].node_tag;
    const CoreMesh* mesh = element.mesh ? element.mesh : (run ? run->comp_mesh.get() : nullptr);
    if (node < 1 || !mesh || node > mesh->nnodes) return false;
    const DPoint3& at = mesh->pos[node];
    out = DPoint3{at.x, n >= 2 ? at.y : 0, n == 3 ? at.z : 0};
    return true;
}

double Evaluator::coord_key(int key) {
    if (key == 0) return 0;
    if (key >= 1 && key <= 3) return coordinate(key);
    if (key == kTimeKey) return time;
    if (key >= kFirstVariableKey && key < kFirstDefinitionKey) {
        int variable = key - kTimeKey;
        if (!solution || variable > solution->values.length()) exec_error("Illegal");
        gather(*solution);
        return locator->interpolate(element.values[variable]);
    }
    if (key >= kFirstDefinitionKey) return parameter_value(current_node, key - kFirstDefinitionKey);
    exec_error("Illegal");
}

void Evaluator::eval_point(DPoint3& out, const Tree* node, int n) {
    const Tree* point = node;
    // A movable point is where the mesh node of its joint is now; one at no joint is
    // where its definition puts it.
    if (point && point->op == ops::movepoint) {
        const ParameterList* list = parameters();
        if (movable_point_node(out, list, point->index, n)) return;
        point = list ? list->get(point->index, 0) : nullptr;
    }
    if (!point || point->op != ops::pointval) raise_error(node, "Coordinate Point Expected");
    out.x = eval(point->left);
    out.y = n >= 2 ? eval(point->right) : 0;
    out.z = n == 3 ? eval(point->extra) : 0;
}

