// RunSelectors: the SELECT settings of one run: every numeric selector, every ON/OFF
// flag, the first and second solver settings records, the DEBUG switches and the three
// lists of recorded solver assignments. The run context holds one record per run, so
// that jobs running side by side never see each other's choices (also for the
// selectors that apply to the whole program, such as MINTHREAD or DEFAULT_LANCZOS).
//
// Switches applies one SELECT item to a record: selectvalue (a name with a number),
// selectonoff (a name with ON or OFF), the DEBUG and PRINT items. Errors are parse
// errors at the item's place.
#pragma once

#include <cstdint>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/load_vector.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/runtime/text_loc.h"
#include "output/plots/plot_view.h"

// The plain ON/OFF flags of SELECT mode 1: (keyword, member, default). Names joined
// by one member share it (A rows: a second keyword of the member). Keep each row on
// one line.
#define CALYDOR_PLAIN_FLAGS(X, A)                 \
    X("AUTOHIST", autohist, 1)                 \
    X("AUTOSTAGE", autostage, 1)               \
    X("BUSYMON", busymonitor, 0)               \
    A("BUSYMONITOR", busymonitor)           \
    X("CDFDOUBLE", cdfdouble, 0)               \
    X("CELLMERGE", cellmerge, 1)               \
    X("CHECK_SS", check_ss, 1)                 \
    A("SS_TIMECHECK", check_ss)             \
    X("CHECK_DUP_REGIONS", check_dup_regions, 1) \
    X("CSE", cse, 1)                           \
    X("CURVEGRID", curvegrid, 1)               \
    X("CURVEALL", curveall, 0)                 \
    X("DBMERGE", dbmerge, 0)                   \
    X("DOFULLBORDER", dofullborder, 0)         \
    X("DOPLOTTHREADS", doplotthreads, 1)       \
    X("DONTSIMPLIFY", dontsimplify, 0)         \
    X("DODIVDIV", dodivdiv, 0)                 \
    X("DOMULMUL", domulmul, 1)                 \
    X("EXTRAPOLATE", extrapolate, 1)           \
    X("FIRSTPARTS", firstparts, 0)             \
    X("FIXDT", fixdt, 0)                       \
    X("FORCE_RGG", force_rgg, 0)               \
    X("FULLBMATRIX", fullbmatrix, 0)           \
    X("FULLTREES", fulltrees, 0)               \
    X("GHOST_BOUNDARIES", ghost_boundaries, 0) \
    X("GROUPLOAD", groupload, 1)               \
    X("HARDMONITOR", hardmonitor, 0)           \
    X("INDIVIDUAL_DIDCELL", individual_didcell, 0) \
    X("MATRIXLABELS", matrixlabels, 1)         \
    X("MERGECONTOURS", mergecontours, 0)       \
    X("MOVEJAC", movejac, 1)                   \
    X("MOVING", moving, 0)                     \
    X("NOTIFY_DONE", notify_done, 0)           \
    X("NOTAGS", notags, 0)                     \
    X("NOTIPS", notips, 0)                     \
    X("ONEINIT", oneinit, 0)                   \
    X("PAINTED", painted, 0)                   \
    X("PAINTGRID", paintgrid, 1)               \
    X("PAUSEPLOTS", pauseplots, 0)             \
    X("PLOTINTEGRATE", plotintegrate, 1)       \
    X("POINTEQS", pointeqs, 0)                 \
    X("PREPLOT", preplot, 1)                   \
    X("PRINTMERGE", printmerge, 0)             \
    X("PROXIMITY", proximity, 1)               \
    X("REBORDER", reborder, 0)                 \
    X("REGULAR_MESH", regular_mesh, 0)         \
    X("REINITIALIZE", reinitialize, 0)         \
    X("REJECT_FACELINK", reject_facelink, 1)   \
    X("REPORT_DISCONTINUITIES", report_discontinuities, 0) \
    X("RELAX2", relax2_switch, 1)              \
    X("RELAX3", relax3_switch, 1)              \
    X("SCALERANGE", scalerange, 1)             \
    X("SHEETLINKS", sheetlinks, 1)             \
    X("SMOOTHINIT", smoothinit, 0)             \
    X("STAGEGRID", stagegrid, 0)               \
    X("STAGGER", stagger, 1)                   \
    X("STARTUPREGRID", startupregrid, 0)       \
    X("SURFTAGS", surftags, 1)                 \
    X("TRIGINIT", triginit, 0)                 \
    X("TMOVEJ", tmovej, 0)                     \
    X("VTK_VECTORS", vtk_vectors, 1)

// The numeric selectors stored as they are: (keyword, member, kind, default), kind
// int (truncated value) or real; A rows give a second keyword. Keep each row on one
// line.
#define CALYDOR_PLAIN_VALUES(X, A)                    \
    X("CDFGRID", cdfgrid, int32_t, 101)            \
    X("CONTOURGRID", contourgrid, int32_t, 101)    \
    X("DEADTIME", deadtime, int32_t, 30000)        \
    X("ELEVATIONGRID", elevationgrid, int32_t, 401) \
    X("ENORM", enorm, int32_t, 3)                  \
    X("EXPORTGRID", exportgrid, int32_t, 0)        \
    X("GRIDLIMIT", gridlimit, int32_t, 10)         \
    X("HISTORYLIMIT", historylimit, int32_t, 100000) \
    A("HISTORY_LIMIT", historylimit) \
    X("INITGRIDLIMIT", initgridlimit, int32_t, 5)  \
    X("ITERATE", iterate, int32_t, 0)              \
    X("EIGITERATE", eigiterate, int32_t, 20)       \
    X("LOGLIMIT", loglimit, int32_t, 15)           \
    X("MINTHREAD", minthread, int32_t, 100)        \
    X("NGRIDX", ngridx, int32_t, 0)                \
    X("NGRIDY", ngridy, int32_t, 0)                \
    X("NGRIDZ", ngridz, int32_t, 0)                \
    X("RELAX2", relax2, int32_t, 3)                \
    X("RELAX3", relax3, int32_t, 6)                \
    X("RESOLVETYPE", resolvetype, int32_t, 0)      \
    X("SPLITNEST", splitnest, int32_t, 2)          \
    X("STATUS_WINDOW", status_window, int32_t, -1) \
    X("SUBSPACE", subspace, int32_t, 0)            \
    X("SURFACEGRID", surfacegrid, int32_t, 101)    \
    X("TORDER", torder, int32_t, 2)                \
    X("TPOWER", tpower, int32_t, 4)                \
    X("VECTORGRID", vectorgrid, int32_t, 71)       \
    X("ACTIVEDT", activedt, double, 0.2)           \
    X("ARCBREAK", arcbreak, double, 0.6)           \
    X("AREAWEIGHT", areaweight, double, 1)         \
    X("ASPECT", aspect, double, 0)                 \
    X("BEND_FRACTION", bend_fraction, double, 0.25) \
    X("BULGEMIN", bulgemin, double, 1e-6)          \
    X("BULGESCALE", bulgescale, double, 0.1)       \
    X("CONTROL2", control2, double, 1.4142135623730951) \
    X("CUTDT", cutdt, double, 0.98)                \
    X("DEADSHARE", deadshare, double, 0)           \
    X("DEGRADECG", degradecg, double, -1)          \
    X("DTCUTLIMIT", dtcutlimit, double, 1e-9)      \
    X("EXCLUDERANGE", excluderange, double, 0.5)   \
    X("ERROR_WEIGHT", error_weight, double, 1)     \
    X("ERROR_THRESHOLD", error_threshold, double, 0.3) \
    X("GRIDARC", gridarc, double, 0)               \
    X("GROW2D", grow2d, double, 0)                 \
    X("GROW3D", grow3d, double, 0)                 \
    X("GROWDT", growdt, double, 1.02)              \
    X("HISTORY_WINDOW", history_window, double, 0) \
    X("INSERTTRIGGER", inserttrigger, double, 1)   \
    X("MERGERR", mergerr, double, -1)              \
    X("MIN_FEATURE", min_feature, double, 0)       \
    X("OPTERRLIM", opterrlim, double, 0)           \
    X("OVERSHOOT", overshoot, double, -1)          \
    X("OVERSPLIT", oversplit, double, 0.2)         \
    X("PURGETRIGGER", purgetrigger, double, 1)     \
    X("SWAPTRIGGER", swaptrigger, double, 1)       \
    X("SPLITTRIGGER", splittrigger, double, 1)     \
    X("RESTART_DTCUT", restart_dtcut, double, 0.01) \
    X("STARTTIME", starttime, double, 0)           \
    X("SPLITBULGE", splitbulge, double, 0.05)      \
    X("SIDEFACTOR", side_factor, double, 1.25)     \
    X("SPCUTOFF", sp_cutoff, double, 1e-15)        \
    X("TGROWTH", tgrowth, double, 1.1220184543019633) \
    X("UPFACTOR", upfactor, double, 1)             \
    X("ZCURVATURE", zcurvature, double, 1)         \
    X("VOLCHANGE", volchange, double, 0.3)         \
    X("SKEWCHANGE", skewchange, double, 1)

// The DEBUG flags that apply to the whole program in other systems; here each run
// holds its own (a BATCH child takes its parent's, see RunSelectors::inherit_debug).
// (member, cleared before each run).
#define CALYDOR_DEBUG_FLAGS(X)                                                              \
    X(formulas1, 1) X(formulas2, 1) X(formulas3, 1) X(formulas4, 1) X(formulas5, 1)          \
    X(formulas6, 1) X(formulas7, 1) X(nurbs1, 0) X(nurbs2, 0) X(nurbs3, 0) X(periodics, 0)   \
    X(plot1, 1) X(plot2, 1) X(plot3, 1) X(cse, 0) X(cutpoly, 0) X(domain, 1) X(drawing, 1)   \
    X(drawlist, 0) X(elements, 0) X(faces, 0) X(finder, 1) X(joints, 1) X(localcoord, 0)     \
    X(locator, 1) X(metric, 0) X(parserdata, 0) X(plotframe, 1) X(relax, 1) X(sparsecg, 1)   \
    X(sparsemx, 1) X(symtab, 1) X(table, 1) X(evaluator, 1) X(modifier, 1) X(transfer, 1)    \
    X(variables, 0) X(varsets, 0) X(edges1, 1) X(edges2, 1) X(edges3, 1) X(edges4, 0)        \
    X(edges5, 0) X(fitting1, 1) X(fitting2, 0) X(textin1, 1) X(textin2, 0) X(trees1, 1)     \
    X(trees2, 1) X(trees3, 1) X(trees4, 1) X(linkcheck, 1) X(specialtest, 0)                 \
    X(treeadresses, 0)

// The per-run DEBUG switch bytes, in one array of 31.
namespace run_byte {
enum : int {
    bcs, buildeq, coupling, extra, failmodes, feat, history, importer, init, layers, loading, map,
    measure, modes, moving, mxmodes, read, residual, resolver, sidewalls, solve, timedep, upwind,
    varwise, exporter, matrices, mxcond, periodics, plot, spare1, spare2, count
};
}  // namespace run_byte

struct DebugFlags {
#define CALYDOR_DEBUG_MEMBER(member, cleared) uint8_t member = 0;
    CALYDOR_DEBUG_FLAGS(CALYDOR_DEBUG_MEMBER)
#undef CALYDOR_DEBUG_MEMBER
    // Clears the flags that each run starts without.
    void clear_per_run();
};

// The selector values: a plain record whose defaults are those of a fresh run.
struct SelectorValues {
    static constexpr int kDefaultOrder = 2;
    static constexpr int kCellLimit = 40000000;
    static constexpr int kFeaturePlotOff = 255;
    static constexpr int kDefaultDigits = 8;
    static constexpr int kBold = 4;
    static constexpr int kItalic = 2;

    // ---- plain values and flags ----
#define CALYDOR_VALUE_MEMBER(keyword, member, type, value) type member = value;
#define CALYDOR_NO_MEMBER(keyword, member)
    CALYDOR_PLAIN_VALUES(CALYDOR_VALUE_MEMBER, CALYDOR_NO_MEMBER)
#undef CALYDOR_VALUE_MEMBER
#define CALYDOR_FLAG_MEMBER(keyword, member, value) uint8_t member = value;
    CALYDOR_PLAIN_FLAGS(CALYDOR_FLAG_MEMBER, CALYDOR_NO_MEMBER)
#undef CALYDOR_FLAG_MEMBER
#undef CALYDOR_NO_MEMBER

    // ---- flags other parts of the run read by name ----
    bool automesh = false;              // "AUTOMESH": a run may read its stored initial mesh
    bool autotransfer = true;           // "AUTOTRANSFER": PDEDone writes the restart file
    bool check_tables = true;           // "CHECK_TABLES"
    bool coord_suffix = false;          // "COORD_SUFFIX"
    bool refine_objects = true;         // "REFINEOBJ"
    bool tunnel_objects = true;         // "TUNNELOBJ"
    uint8_t fallback = 0;               // "FALLBACK"
    uint8_t frontcompress = 1;          // "FRONTCOMPRESS"
    uint8_t plotarcs = 1;               // "PLOTARCS"

    // ---- the recorded solver group ----
    int32_t newton = 40;
    int32_t linupdate = 5;
    double changeclamp = 10;
    double changelim = -1;
    double nrminstep = 0.019;
    double nrslope = 0.01;
    uint8_t nonlinear = 0;
    uint8_t nonsymmetric = 0;
    uint8_t nrupfit = 0;
    uint8_t rematrix = 0;
    uint8_t symmetrize = 0;
    uint8_t renormalize = 1;
    uint8_t upwind = 1;
    uint8_t prefer_speed = 1;
    uint8_t prefer_stability = 0;
    int32_t control_mode = 1;           // refinement and time-step control: 1 speed, 3 stability
    int32_t error_measure = 0;          // 1 LINEAR_ERROR, 2 CURVATURE_ERROR, 0 chosen by the run

    // ---- values with their own rules ----
    int32_t plot_font = 0;              // plot font index: FONT = 1 and "Arial" give 0
    int32_t font_style = 0;             // kBold, kItalic bits
    int32_t font_family = 0;            // 1 SERIF, 0 SANSERIF
    int32_t cell_limit = kCellLimit;    // only lowered
    int32_t ngrid = 0;                  // "NGRID"; 0: the dimension's default (filled by the grid stage)
    TextLoc ngrid_loc;                  // where NGRID was given, for a mesh the cell limit cannot hold
    int32_t contours = 32;
    int32_t digits = kDefaultDigits;
    int16_t feature_plot = kFeaturePlotOff;
    int16_t feature_plot_on = 0;        // what FEATUREPLOT ON restores
    int32_t modes = 0;                  // "MODES": eigenmodes of an eigenvalue run
    bool eigenvalue = false;            // a positive MODES
    // Where MODES and SUBSPACE were selected: the eigenvalue run refuses counts the
    // mesh cannot give at these places.
    TextLoc modes_place;
    TextLoc subspace_place;
    int32_t order = kDefaultOrder;
    int32_t penwidth = 0;
    int32_t scaling = 11;
    int32_t scale_range = 11;           // what SCALING ON restores
    bool equilibrate = false;
    double reconnect_passes = 3;
    int32_t stage_count = 0;            // "STAGES": stages of a staged run, 0 when unstaged
    int32_t threads = 0;                // "THREADS"; 0: not selected
    int32_t trackcell = 0;
    int32_t random_seed = 0;
    bool random_seeded = false;
    bool cellscale_given = false;
    double cellscale = 1;
    double endtime = 0;
    double deltat = 0;                  // "DELTAT" and "FIXDT": the first time step; 0 not given
    bool endtime_set = false;
    double smoothdist = -1;
    double errlim = 0.002;
    double xerrlim = -1;
    double terrlim = -1;
    int32_t regrid = 1;
    uint8_t nominmax = 1;               // min/max shown
    uint8_t paint_regions = 0;
    uint8_t thermal_colors = 1;
    uint8_t grey_scale = 0;             // 1 MONO or GRAY, 2 BLACK
    int32_t default_method = KrylovMethod::Lanczos;   // DEFAULT_LANCZOS and its kin
    uint8_t keepdb = 0;
    // The domain's own values unless the descriptor chose (negative: not chosen); the
    // domain build takes them.
    int32_t feature_induction = -1;
    double fuzzdist = -1;
    double mergedist[4] = {-1, -1, -1, -1};   // all axes, x, y, z
    bool align_mesh = false;
    int32_t batch_delay = 1;            // "DELAY" of a BATCH list
    PlotView default_view;              // VIEWPOINT or VIEWANGLE: the view of plots without their own

    // ---- PRINT ----
    bool print_matrix = false;
    bool print_grid = false;
    bool print_domain = false;
    int32_t print_digits = 10;

    // ---- DEBUG ----
    uint8_t run_bytes[run_byte::count] = {};
    uint8_t parser_trace = 0;
    uint8_t compress_history = 0;
    uint8_t divtrap = 1;                // a divisor too small for its numerator is refused
    uint8_t frontvolume = 0;
    uint8_t volerror = 0;
    DebugFlags debug;
};

// The values with the solver settings records and the recorded assignment lists.
struct RunSelectors : SelectorValues {
    RunSelectors() = default;
    RunSelectors(const RunSelectors&) = delete;
    RunSelectors& operator=(const RunSelectors&) = delete;

    // Every selector back to its default (the run presets): order is the DEFAULTORDER
    // preference, automesh_default the AUTOLOADMESH preference (off with switch N).
    void preset_selectors(int default_order, bool automesh_default);
    // The implied list, then the explicit list (what the grid and solve stages do).
    void apply_recorded() const;
    // A BATCH child's DEBUG flags: all of the parent's with its KEEPDB, else those that
    // outlast a run.
    void inherit_debug(const RunSelectors& parent);

    SolverStrategy strategy{nullptr, nullptr, nullptr};    // the first solver settings record
    SolverStrategy strategy2{nullptr, nullptr, nullptr};   // the second
    LoadVector implied;                 // every recorded assignment (PREFER groups: the old values)
    LoadVector explicit_list;           // those of SELECT, with the PREFER groups' new values
    LoadVector initial_list;            // those of INITIAL SELECT
};

// What one SELECT item works on: the record, the SELECT mode (1 SELECT, 2 INITIAL
// SELECT) and the stage count an earlier STAGED value declared (0: none).
struct SelectTarget {
    RunSelectors& selectors;
    int mode = 1;
    int staged_count = 0;
};

namespace Switches {

// Integer selectors refuse values of this magnitude or more.
constexpr double kIntegerLimit = 1e9;

// A numeric selector with its value: "Undefined Selector: %s\n" for an unknown name
// or one not allowed in the mode, "%s: value out of range" for a value the selector
// cannot hold.
void selectvalue(SelectTarget& target, const char* name, double value, const TextLoc& loc);
// An ON/OFF selector or method name (state 1 ON, 0 OFF): "Undefined SELECTOR".
void selectonoff(SelectTarget& target, const char* name, int state, const TextLoc& loc);
// DEBUG name or name = value (plain name: value 1): its flags.
void debug_flag(RunSelectors& selectors, const char* name, int value);
// A PRINT name.
void print_item(RunSelectors& selectors, const char* name);

}  // namespace Switches
