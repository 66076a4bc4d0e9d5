// PDEData: the run context of one job, the one record that holds everything of one
// parse-and-solve cycle of a descriptor. The job's state machine creates it at every
// PDEDefined and frees it at the next parse or when the job closes; the parser fills it
// and the domain, mesh, formulation, solver and plot code hang their objects on it.
// It is a plain record: members are grouped by the stage that fills them, and the
// objects of later stages are owned through StageOwner, so that this file needs only
// their declarations. Its services (interrupt test, pause question, job-log lines,
// table errors, plot group record, DEBUG switches, tag map) are declared at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/text_loc.h"
#include "drawing/view_point.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree_names.h"
#include "language/expressions/variable_lists.h"
#include "run/plot_selectors.h"
#include "run/stage_owner.h"
#include "solve/formulation/quadrature_rules.h"

class PDEThread;
class PDEData;
struct Tree;
// Objects of later stages, owned by the run context.
class DomainSpec;
class Domain;
class CompMesh;
class MeshGauge;
class OBJData;
class Formulas;
class Metric;
class PDESymTable;
class PDEParserData;
class PDEParser;
class RunParseLink;
class NamedVarList;
class SolutionSet;
class SolutionSetList;
class Plot;
class PlotList;
class PlotBaseList;
class PlotTimeList;
class FDrawing;
class DebugMesh;
struct PlotStyle;
class FSparseMatrix;
class MasterMatrix;
class SparseCG;
class Evaluator;
class Transfer;
class Table;
struct TimeState;
struct EigenState;

// What the table-error report needs of a data table: its file name and dimension
// (1 to 3). The data tables install the look-up; without it the report names no file.
// What the status pane showed last, so that it can be drawn again: a mesh view (the
// mesh, its kind 2 or 3 and its 3D selection) or the domain with its mark point.
struct StatusViewMemory {
    CompMesh* mesh = nullptr;   // the run's mesh; null after a domain view
    int32_t kind = 0;           // 2: the 2D mesh and the domain outline, 3: the 3D mesh surface
    BString title;              // a copy: callers pass texts of their own scope
    bool has_title = false;
    int32_t region = 0;
    int32_t layer = 0;
    int32_t colour_count = 0;
    int32_t fixed_colour = 0;
    bool hide = false;
    bool domain_view = false;   // the last view was the domain
    int32_t first = 0;          // the domain view's two values
    int32_t second = 0;
    bool has_mark = false;
    DPoint3 mark;
};

struct TableFacts {
    const char* file_name = "";
    int dimension = 1;
};
extern TableFacts (*table_facts)(const Table* table);

// The running maximum of an error measure.
struct MaxErrRecord {
    uint8_t tag = 0;        // a variable letter
    int32_t second = 0;
    int32_t first = 0;
    double maximum = 0;
    // Takes |value| when it is strictly above the maximum (a NaN never is); with the
    // report flag writes "-- reset Maxerr=..." to the calling thread's error file.
    bool update(uint8_t tag, int first, int second, double value, bool report);
};

// The steady solver's state between its steps: the grid loop's counters, the Newton
// iterate's residual norm, the measured errors, the iterated variables of an equation
// iteration, the failures the run reports at its end, and the status-table rows the
// steps update in place (0: not shown).
struct SteadyState {
    int32_t grid_number = 0;
    int32_t regrid_limit = 0;
    int32_t current_set = 0;            // 0 one set, -1 the FINALLY set, else its position
    double residual_norm = 0;
    double max_cell_error = 0;
    double front_error = 0;
    double resolve_error = 0;
    int32_t monitor_interval = 0;       // ms the last monitor drawing took
    NVector iteration_list;             // equation groups iterated to agreement
    NVector iterated_variables;         // their variables, each once (field, then global)
    // Solves of the current grid whose status was not 0, and the last failure's flag
    // name; the Newton loop that stopped at its limit without reaching its tolerance.
    int32_t failed_solves = 0;
    int32_t last_solve_status = 0;
    BString solver_failure;
    bool newton_unconverged = false;
    MaxErrRecord space_error_record;
    struct Rows {
        int32_t stage = 0, grid = 0, nodes = 0, cells = 0, dof = 0, unknowns = 0, memory = 0, rms = 0, max = 0,
                resolve = 0, set = 0;
    } rows;
};

// The job names the tree printers read (coordinate names, DEBUG TREES and
// TREEADRESSES, SELECT COORD_SUFFIX), installed on the job thread and its workers.
class RunTreeNames : public TreeNames {
public:
    explicit RunTreeNames(const PDEData& run) : run_(run) {}
    const BString* coordinate_name(int number) const override;
    // The variable, user-function, argument and SUM-index names of the descriptor's
    // parse records.
    const BString* variable_name(int number) const override;
    const BString* function_name(int function) const override;
    const BString* argument_name(int function, int argument) const override;
    const BString* sum_variable_name(int number) const override;
    // The name of basis number (0 to 10) in the basis table.
    const char* basis_name(int number) const override;
    bool show_coordinate_numbers() const override;
    bool show_tree_addresses() const override;
    bool coord_suffix() const override;

private:
    const PDEData& run_;
};

// The run context is also the run's selector record (RunSelectors): every SELECT
// setting is one of its fields.
class PDEData : public RunSelectors {
public:
    static constexpr int kCoordinateNames = 10;
    static constexpr int kTimeCoordinate = 6;

    // thread may be null (a context without a job, as in tests): it then has no job log
    // and test_interrupt does nothing.
    PDEData(PDEThread* thread, const BString& script_name, const BString& script_folder, int stage_number,
            bool batch_child);
    ~PDEData();
    PDEData(const PDEData&) = delete;
    PDEData& operator=(const PDEData&) = delete;

    // ---- identity and links ----
    int16_t slot_index = 0;             // the job thread that created the context
    uint8_t flags[2] = {};
    // The stop level asked for from the front end, an RTException category (102 to 108);
    // the state machine takes a positive code for a user interrupt.
    std::atomic<int32_t> stop_code{0};
    BString script_folder;
    BString script_name;
    BString run_header;                 // the descriptor's title line
    BString run_date;
    BString axis_names[4];
    PDEThread* job_thread = nullptr;
    // Where the job thread keeps its current context: objects built for the run find
    // the context through it.
    const std::unique_ptr<PDEData>* context_slot = nullptr;
    // The front end's parts of the job; the batch program has none.
    void* job_page = nullptr;
    void* plot_panel = nullptr;
    void* side_panel = nullptr;
    void* progress_gauge = nullptr;

    // ---- run counters and numeric settings ----
    int32_t cycle = 0;                  // time step cycle of a time-dependent run
    int32_t stage = 0;                  // the current stage
    int32_t grid = 0;                   // the current mesh generation
    double time = 0;
    int32_t current_mode = 0;           // the eigenmode being evaluated or shown; 0 for none
    double rms_error = 0;
    double max_error = 0;
    int32_t time_row = 0;               // the status-panel row of "Elapsed Time"
    int32_t stage_delay = 0;            // seconds a next stage waits when it starts unasked
    int32_t progress_dots = 0;          // the batch program's progress dots of the run

    // ---- run flags set by the parse and the stages ----
    bool batch_child = false;
    bool domain_review = false;
    bool time_dependent = false;        // the descriptor declares time
    bool equation_flag = true;          // set or cleared by the equation sections
    bool assembly_flag = true;          // read and set by the matrix and residual assembly
    // Set by the solve stage once the run has a solution: only then is a restart file
    // written.
    bool has_solution = false;

    // ---- domain, meshes and formulation ----
    StageOwner<DomainSpec> domain;
    Domain* plain_domain = nullptr;     // the same object as the run's Domain, or the 3D mesh domain
    // The 3D domain that the layered domain is built into; the mesh works on it.
    StageOwner<Domain> mesh_domain;
    StageOwner<CompMesh> comp_mesh;
    // The run's progress gauge as the mesh sees it; comp_mesh points at it.
    StageOwner<MeshGauge> mesh_gauge;
    StageOwner<OBJData> obj_import;
    StageOwner<Formulas> formulas;
    StageOwner<Metric> metric;

    // ---- boundary-condition lists ----
    LVector vbcsides;
    LVector nbcsides;
    LVector pbcsides;
    LVector xbcsides;
    LVector2 vbcsidemap;
    LVector2 nbcsidemap;
    LVector2 xbcsidemap;
    LVector vbclegs;
    LVector nbclegs;
    LVector2 vbclegmap;
    LVector2 nbclegmap;
    LVector pointbcnodes;
    LVector2 pointbcmap;                // per point node, its (variable, condition) entries
    LVector2 other_bc_map;
    // Per region, for the equation signs: its first live cell, and its value sides with
    // one cell (its point nodes with one cell in 1D); built with the tables above.
    LVector region_first_cells;
    LVector2 region_value_entities;

    // ---- variables, symbols and text ----
    NVector2 cofvbc;                    // per variable, the coefficients value conditions fix
    StageOwner<PDESymTable> symbols;
    BStringVector coordinate_names;     // "X", "Y", "Z" at 1 to 3, "T" at 6
    TextLoc places[4];
    // The parse of the descriptor (Control::parse_file): what the front end sees of the
    // run, its parse state and its parser, freed parser first.
    StageOwner<RunParseLink> parse_link;
    StageOwner<PDEParserData> parser_data;
    StageOwner<PDEParser> parser_engine;
    PDEParser* parser = nullptr;
    // Parameter numbers of "ERRLIM", "XERRLIM", "TERRLIM", "ORDER", "REGRID" and
    // "CELL_LIMIT" in the global table (0: not defined there).
    int32_t override_index[6] = {};
    int32_t active_order = SelectorValues::kDefaultOrder;
    double active_errlim = -1;          // unset until the stage's error limits are checked
    double steady_tolerance = 1e-4;     // of the run sizing and optimisation
    double eigen_tolerance = 1e-6;
    StageOwner<NamedVarList> named_variables;
    BVector vorder;                     // requested order per variable
    BVector vbasisid;                   // basis table per variable
    BVector vcofnum;                    // coefficients per element per variable
    BVector effective_order;            // the order each variable runs at
    bool mixed_order = false;           // some variable runs below the active order
    BVector vmethod;                    // error-measure method per variable
    NVector2 iteration_counts;          // per equation group, the linear solver's iterations
    BString solver_label;               // printed before the iteration counts
    // The current equation set: the variables being solved (ascending) and the equation
    // that solves each.
    NVector active_variables;
    NVector active_equations;
    int32_t active_count = 0;
    // The boundary-condition tables' coefficients with value-like conditions: one set
    // per coefficient (its id) with the variables concerned as members.
    VariableSetList vbccofs;
    // The coefficients a contact boundary duplicates: one set per coefficient (its id)
    // with the field variables that do not jump there as members, the coefficient's
    // image across the contact beside each set, and per set the diagonals the matrix
    // build returned when it tied those variables' images (one per field variable).
    VariableSetList nonjumpcofs;
    LVector nonjumpimages;
    DVector2 nonjumpwate;
    // Per periodic tie of a mesh mover, in the order the ties are walked: the diagonal
    // the matrix build returned when it tied the image's row (empty until it did).
    std::vector<double> moverwate;
    // The coefficients of mesh movers that are not solved (one set per coefficient, the
    // movers as members); built with the tables when the mesh moves.
    VariableSetList rigid_coefficients;

    // ---- solutions: the current one, the three previous time levels, the saved
    // iterate of a steady run and the eigenvectors ----
    StageOwner<SolutionSet> uset;
    StageOwner<SolutionSet> usetn;
    StageOwner<SolutionSet> usetm;
    StageOwner<SolutionSet> usetl;
    StageOwner<SolutionSet> usave;
    StageOwner<SolutionSetList> eigu;
    BitVector explicit_cell;
    BitVector2 active_coefficients;
    BitVector2 inactive_coefficients;
    BitVector2 explicit_coefficients;
    LVector cofcount;
    // Per field variable and coefficient: the EXPLICIT expression of an explicit
    // coefficient, else null. The trees belong to the regions and conditions.
    std::vector<std::vector<const Tree*>> explicit_eq;
    // No INACTIVE, EXPLICIT or explicit condition: every coefficient counts as active.
    bool unrestricted = false;
    // Set when the active coefficients are mapped and the boundary conditions are
    // tabulated; a mesh compression clears both, so both are rebuilt on the new numbering.
    bool coefficients_mapped = false;
    bool bcs_tabulated = false;
    SteadyState steady;
    // The time integrator's levels, times, step sizes and errors; made when a time run
    // starts (TimeSolve::evolve).
    StageOwner<TimeState> time_state;
    int32_t status_word = 0;            // the side panel's status plots (Control::sizes)
    DVector eigvalr;
    DVector eigvali;
    // The eigenvalue solver's state between passes (Eigensol), and whether some mode's
    // eigenvalue is complex (set by the complex driver, read by the eigenvalue outputs).
    StageOwner<EigenState> eigen_state;
    bool complex_eigenvalues = false;
    DVector kval;

    // ---- formulation tables and solver settings ----
    DVector rnorm;
    DVector bige;
    // The variable ranges (error scales) and mean magnitudes of the field variables and
    // the globals, recomputed from the solution before each measure and assembly.
    // The residual's switches: the whole residual (cleared by the eigenvalue solver:
    // sources only) and the time-derivative terms (set by the time integrator).
    bool full_residual = true;
    bool time_residual = false;
    // 2^k - 1: the assembly loops show progress and poll for a stop every 2^k cells.
    int32_t progress_mask = 31;
    // The expression whose evaluation failed in an assembly worker, and its formula.
    const Tree* failed_node = nullptr;
    const Tree* failed_root = nullptr;
    DVector urange;
    DVector umean;
    // Per field variable, each cell's relative error at the last spatial measure (what
    // SPACE_ERROR(u) reads; SPACE_ERROR() reads the mesh's combined cell errors).
    DVector2 cell_variable_errors;
    DVector grange;
    DVector gmean;
    LVector pose;
    LVector nege;
    BVector2 varactive;
    BVector gvaractive;
    NVector tag_keys;                   // the tag map: 16-bit tags and the entry of each
    NVector tag_entries;
    int32_t tag_count = 0;
    DVector critical_times;             // ascending, each time once
    BVector swaplegs;
    BVector splitlegs;
    BVector insertnodes;
    BVector purgenodes;
    BVector recenternodes;
    BVector anyreconnect;

    // ---- table error (pending out-of-range table look-up) ----
    int32_t table_error_code = 0;       // positive when pending
    double table_error_point[3] = {};
    const Table* table_error_table = nullptr;
    const Tree* table_error_tree = nullptr;
    BMutex table_error_lock;            // "set_table_error"

    // ---- plots ----
    BFile* plot_file = nullptr;         // the job thread's plot file, not owned
    StageOwner<PlotList> plots;
    StageOwner<PlotBaseList> plot_bases;
    StageOwner<PlotTimeList> plot_times;
    // Plot numbers of the sections, in the order listed.
    NVector monitor_list;
    NVector plot_list;
    NVector export_list;
    NVector history_list;
    NVector stage_history_list;
    // The panes of the monitors and plots, filled by Control::initialize_plots.
    NVector monitor_panes;
    NVector plot_panes;
    int32_t plot_count = 0;             // monitors plus plots
    StageOwner<Plot> eig_summary;       // the eigenvalue summary page of a modes run
    PlotSelectors plot_select;
    // The style of the status drawing (declared first: the drawing borrows it).
    StageOwner<PlotStyle> status_style;
    // The drawing of the side panel's Mesh pane; none in the batch program.
    StageOwner<FDrawing> status_drawing;
    ViewPoint status_view;              // where the status pane's 3D views are seen from
    ViewPoint outline_view;             // the default view, for the small maps of 3D plots
    StatusViewMemory status_memory;     // what the status pane showed last
    // The diagnostic views of the meshers, drawing into the status drawing; the meshes
    // made after it reach it through CoreMesh::debug_mesh. None in the batch program.
    StageOwner<DebugMesh> debug_views;
    // The main thread may draw the status view again only while the job thread waits
    // (a pause question, its end): the job thread counts its waits here itself. A redraw
    // asked at another time is kept due and done when the job thread next waits.
    std::atomic<int32_t> job_waits{0};
    std::atomic<bool> status_redraw_due{false};
    BMutex plot_lock;                   // taken while history points are recorded and plots drawn
    // Which pane group the plot panel shows now: the plots', the monitors' or, in a
    // time-dependent run, both.
    bool plots_shown = false;
    bool monitors_shown = false;
    uint32_t last_monitor_ms = 0;       // clock at the end of the last monitor pass, or the run's start
    DVector history_times;              // the times at which the time histories were sampled

    // ---- system matrices and solvers ----
    StageOwner<FSparseMatrix> sparse_matrix;
    StageOwner<MasterMatrix> master_matrix;
    StageOwner<SparseCG> iterative_solver;
    // The run's own evaluator, attached to the run by the constructor.
    StageOwner<Evaluator> evaluator;
    // The TRANSFER readers, numbered from 1 in the order of the statements that opened
    // them, and the two mesh sources among them (not owned here): the descriptor's
    // (TRANSFERMESH, TRANSFERMESHTIME, RESTART) and the stored initial mesh.
    std::vector<StageOwner<Transfer>> transfers;
    Transfer* transfer = nullptr;
    Transfer* stored_mesh = nullptr;

    // ---- evaluation ----
    // The integration rules of cells, sides and (3D) legs, chosen by
    // Control::set_quadratures when the solution stage starts.
    QuadratureRule cell_rule;
    QuadratureRule side_rule;
    QuadratureRule leg_rule;
    // Set by the first report of a discontinuous conditional in a Jacobian, by whichever
    // worker meets it, so that a run warns once.
    std::atomic<bool> discontinuity_reported{false};

    // ---- DEBUG switches of the run: name, cycle qualifier (0 = every cycle), value ----
    BStringVector debug_names;
    LVector debug_cycles;
    LVector debug_values;
    int32_t debug_count = 0;

    RunTreeNames tree_names{*this};

    // ---- services ----

    // The interrupt test of long loops (caller: the calling thread's slot index). The
    // batch program first asks the console for the Q key. Raises stop_close (101) for a
    // close request and stop_now (108) for stop now, marking the request taken (5).
    void test_interrupt(int caller);
    // test_interrupt for the calling thread.
    void check_interrupt();
    // show_times on the time rows, then test_interrupt.
    void checkpoint();
    // The pause-or-quit question of the mesh and geometry code.
    void pause_quit(const char* message, bool continue_allowed);
    // The elapsed and CPU times in the status panel; nothing in the batch program.
    void show_times(int row, int flag);
    void log_line(const char* text);
    void log_elapsed_time(const char* text);
    // "GRID %d Nodes=..." to the job log, and a progress dot in the batch program.
    void log_gridstep();
    void log_cg_counts();
    void set_table_error(int code, double x, double y, double z, const Table* table, const Tree* tree);
    // Raises the pending table error as a parse error at its reference.
    void check_table_error();
    void clear_table_error();
    // The group record that starts each group of plots in the plot file.
    void put_group(uint16_t plot_count);
    // The value of a report expression as text, with DIGITS significant digits: a
    // complex value as "(re,im)", any other as a scalar.
    void format_value(BString& out, const Tree* tree, Evaluator& e) const;
    // "Arial", "Times" or "Courier" (any case) select plot font 0, 1 or 2.
    void namedfont(const char* name);
    // The value of DEBUG switch name for the current cycle; 0 when not set.
    int32_t getdbflag(const char* name) const;
    // The entry of a tag in the tag map; 0 when absent.
    uint16_t find_tag_index(uint16_t tag) const;
    // Appends a DEBUG switch (the selector table's DEBUG clause).
    void add_debug_switch(const char* name, int cycle, int value);
    // The live nodes and cells and the coefficient numbers (meshdof) of the run's
    // computational mesh; zeros without one.
    void mesh_counts(int& nodes, int& cells, int& dofs) const;

    // Installs the run's tree names on the calling thread (the job thread and each
    // worker); remove_tree_names takes them off again if they are this run's.
    void install_tree_names() const;
    void remove_tree_names() const;

private:
    void make_solution_sets();
    void name_containers();
};
