#include "run/pde_data.h"

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "baselib/containers/complex_number.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/run_mesh_gauge.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

PDEData::PDEData(PDEThread* thread, const BString& name, const BString& folder, int stage_number,
                 bool batch_child_flag)
    : script_folder(folder), script_name(name), job_thread(thread), stage(stage_number),
      batch_child(batch_child_flag) {
    TRACE("PDEData::constructor");
    slot_index = static_cast<int16_t>(trace_scope_.context()->index);
    // The clock counts from an arbitrary origin: the rate limit of the monitors counts
    // from the run's start, so that the first pass inside a solve waits its interval.
    last_monitor_ms = GlobalData::elapsed_ms(0);
    if (thread) context_slot = &thread->run_context;
    comp_mesh = make_run_mesh(context_slot);
    mesh_gauge = StageOwner<MeshGauge>(new RunMeshGauge(*this),
                                       StageDelete<MeshGauge>{[](MeshGauge* gauge) { delete gauge; }});
    comp_mesh->gauge = mesh_gauge.get();
    // The domain, the equation-group table and the formulations are made here by their
    // subsystems once those exist.
    make_solution_sets();
    // The calling thread's evaluators and the run's own evaluate in this run.
    EvaluatorPool::of_context(trace_scope_.context()).bind(this);
    evaluator = make_stage<Evaluator>();
    evaluator->attach(this);
    master_matrix = make_stage<MasterMatrix>(this);
    clear_table_error();
    coordinate_names.create(kCoordinateNames, kCoordinateNames);
    coordinate_names[1] = "X";
    coordinate_names[2] = "Y";
    coordinate_names[3] = "Z";
    coordinate_names[kTimeCoordinate] = "T";
    name_containers();
}

PDEData::~PDEData() {
    TRACE("PDEData::destructor");
    remove_tree_names();
    // The calling thread's evaluators are bound to no run from here on.
    EvaluatorPool* pool = trace_scope_.context()->evaluator_pool;
    if (pool && pool->run == this) pool->bind(nullptr);
    // No status view is drawn again from what goes now.
    job_waits = 0;
    status_memory = StatusViewMemory{};
    // The objects of the run go first, in this order; the rest in reverse declaration order.
    obj_import.reset();
    domain.reset();
    mesh_domain.reset();
    plain_domain = nullptr;
    comp_mesh.reset();
    formulas.reset();
    status_drawing.reset();
    parser_engine.reset();
    parser = nullptr;
    parser_data.reset();
    parse_link.reset();
}

// Empty, named after their roles; the sizing of the run gives them their vectors.
void PDEData::make_solution_sets() {
    uset = make_stage<SolutionSet>();
    usetn = make_stage<SolutionSet>();
    usetm = make_stage<SolutionSet>();
    usetl = make_stage<SolutionSet>();
    usave = make_stage<SolutionSet>();
    uset->name = "uset";
    usetn->name = "usetn";
    usetm->name = "usetm";
    usetl->name = "usetl";
    usave->name = "usave";
    eigu = make_stage<SolutionSetList>();
}

// Container error messages name these lists.
void PDEData::name_containers() {
    vbcsides.set_name("vbcsides");
    nbcsides.set_name("nbcsides");
    pbcsides.set_name("pbcsides");
    xbcsides.set_name("xbcsides");
    vbcsidemap.set_name("vbcsidemap");
    nbcsidemap.set_name("nbcsidemap");
    xbcsidemap.set_name("xbcsidemap");
    vbclegs.set_name("vbclegs");
    nbclegs.set_name("nbclegs");
    vbclegmap.set_name("vbclegmap");
    nbclegmap.set_name("nbclegmap");
    pointbcnodes.set_name("pointbcnodes");
    cofvbc.set_name("cofvbc");
    vorder.set_name("vorder");
    vbasisid.set_name("vbasisid");
    vcofnum.set_name("vcofnum");
    vmethod.set_name("vmethod");
    explicit_cell.set_name("explicit_cell");
    active_coefficients.set_name("active_coefficients");
    inactive_coefficients.set_name("inactive_coefficients");
    explicit_coefficients.set_name("explicit_coefficients");
    cofcount.set_name("cofcount");
    eigvalr.set_name("eigvalr");
    eigvali.set_name("eigvali");
    kval.set_name("kval");
    rnorm.set_name("rnorm");
    bige.set_name("bige");
    pose.set_name("pose");
    nege.set_name("nege");
    varactive.set_name("varactive");
    gvaractive.set_name("gvaractive");
    swaplegs.set_name("swaplegs");
    splitlegs.set_name("splitlegs");
    insertnodes.set_name("insertnodes");
    purgenodes.set_name("purgenodes");
    recenternodes.set_name("recenternodes");
    anyreconnect.set_name("anyreconnect");
}

void PDEData::install_tree_names() const { set_thread_tree_names(&tree_names); }

void PDEData::remove_tree_names() const {
    if (thread_tree_names() == &tree_names) set_thread_tree_names(nullptr);
}

// ---- tree names ----

const BString* RunTreeNames::coordinate_name(int number) const {
    const BStringVector& names = run_.coordinate_names;
    if (number < 1 || number > names.length()) return nullptr;
    return names[number].empty() ? nullptr : &names[number];
}

// The names of the parse's records; none before the descriptor is parsed.
const BString* RunTreeNames::variable_name(int number) const {
    if (!run_.parse_link) return nullptr;
    const BStringVector& names = run_.parse_link->record().variable_names;
    return number >= 1 && number <= names.length() ? &names[number] : nullptr;
}

const BString* RunTreeNames::function_name(int function) const {
    const UserFunction* f = run_.parse_link ? run_.parse_link->definitions()->function(function) : nullptr;
    return f ? &f->name : nullptr;
}

// Argument positions count from 1.
const BString* RunTreeNames::argument_name(int function, int argument) const {
    const UserFunction* f = run_.parse_link ? run_.parse_link->definitions()->function(function) : nullptr;
    if (!f || argument < 1 || argument > static_cast<int>(f->arguments.size())) return nullptr;
    return f->arguments[argument - 1];
}

const BString* RunTreeNames::sum_variable_name(int number) const {
    if (!run_.parse_link) return nullptr;
    const BStringVector& names = run_.parse_link->record().problem.sum_names;
    return number >= 1 && number <= names.length() ? &names[number] : nullptr;
}
const char* RunTreeNames::basis_name(int number) const {
    return number >= 0 && number < kBasisKinds ? basis_descs[number].name : nullptr;
}

bool RunTreeNames::show_coordinate_numbers() const { return run_.getdbflag("TREES") != 0; }
bool RunTreeNames::show_tree_addresses() const { return run_.getdbflag("TREEADRESSES") != 0; }
bool RunTreeNames::coord_suffix() const { return run_.coord_suffix; }

void PDEData::format_value(BString& out, const Tree* tree, Evaluator& e) const {
    out.assign_text("", 0);
    BString number;
    if (tree->valclass == vclass::Complex) {
        DComplex value;
        e.eval_complex_root(value, tree);
        std::string text = "(";
        format_number(number, digits, false, false, value.re);
        text += number.c_str();
        text += ",";
        format_number(number, digits, false, false, value.im);
        text += number.c_str();
        text += ")";
        out.assign_text(text.c_str(), 0);
        return;
    }
    format_number(out, digits, false, false, e.eval_root(tree));
}
