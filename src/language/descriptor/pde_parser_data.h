// PDEParserData: the semantic state of one descriptor parse. It holds the token reader
// and the include-file stack, the per-parse keyword table, the parser's value stack,
// the analysis object used to reduce values while they are read, and the position
// variables of every section of the descriptor. Its methods are called by the lexer
// interface and by the reduce actions; they write what they build straight into the
// run context (ParseContext), so nothing is handed over when the parse ends.
//
// The members are grouped by the part of the front end that owns them; each group is
// filled by its own source file (pde_lexer.cpp, pde_names.cpp, ...), so families of
// actions add members to their own group only.
//
// readsymbol, token_text and token_loc are virtual so that the grammar tests can feed
// the parser a stream of terminals without a descriptor file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/text_loc.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/pde_token.h"
#include "language/descriptor/pde_value.h"
#include "language/expressions/tree_vector.h"

class DomainSpec;
class DVector;
class FitList;
class Modifier;
class ParseContext;
class PDEParser;
class Plot;
class PlotBase;
class PlotLink;
class SymTableNest;
class TableList;
class TableReader;
class Table;
struct PlotTimeEntry;

// Section codes held in `section`.
namespace pde_section {
enum : int32_t {
    none = 0,             // none yet; also after TITLE and after COORDINATES
    select = 1,
    initial_select = 2,
    definitions = 3,
    variables = 4,
    global_variables = 5,
    equations = 6,
    then_equations = 7,   // a THEN group of EQUATIONS
    finally_equations = 8,
    constraints = 10,
    initial_values = 11,
    initial_equations = 12,
    boundaries = 13,
    plots = 14,           // PLOTS or MONITORS
    resolve = 15,
};
}  // namespace pde_section

class PDEParserData {
public:
    // The key numbers of the coded-text reader: small blocks (decimal), big blocks
    // (hexadecimal texts).
    static constexpr uint32_t kCodedSmallExponent = 1009;
    static constexpr uint32_t kCodedSmallModulus = 16850989;
    static constexpr const char* kCodedBigExponent = "2F1B";
    static constexpr const char* kCodedBigModulus = "B00B8800EE695C261301D342E025D785";
    static constexpr int kTableSlots = 11;   // table-coordinate name slots 1 to 10

    // A parse state bound to a run context; without one (ctx null) only the parser
    // side works, as in the grammar tests.
    explicit PDEParserData(ParseContext* ctx = nullptr);
    virtual ~PDEParserData();
    PDEParserData(const PDEParserData&) = delete;
    PDEParserData& operator=(const PDEParserData&) = delete;

    // Prepares one parse of the descriptor at the path; lines (may be null) are handed
    // to TextFileGroup::nest_file. False when the file cannot be opened.
    bool initialize(const char* path, const BStringVector* lines = nullptr);

    // ---- lexer (pde_lexer.cpp) ----

    // Reads the next token into the value at the position and returns its terminal
    // (also left in the value's kind). With flag 1 nothing is read: the name already
    // in the value (kind 2 and its id) is classified again.
    virtual int readsymbol(int position, int flag);
    // The text and the place of the token read last ("" and no place before the
    // first). Text read in coded mode is never shown.
    virtual const char* token_text() const;
    virtual TextLoc token_loc() const;
    // Reads the file-name expression after INCLUDE or DECODE; true when not empty.
    bool get_include_name(BString& name);
    // Makes the text the next characters to be read from the current file.
    void text_prelude(const char* text);
    // Keywords switched off and on for this parse (the name is upper-cased).
    void disable_name(const char* text);
    void enable_name(const char* text);
    // The running identifier hash and its folding step.
    uint64_t hash_key() const { return idhash; }
    static uint64_t hashmerge(uint64_t hash, uint8_t byte);
    // A text of the descriptor for a message: "(coded text)" when it was read from a
    // file holding coded text, which must never be shown.
    static BString shown_text(const BString& text, const TextLoc& loc);

    // ---- names, coordinates and constants (pde_names.cpp) ----

    int newvar(PDEValue& name, const TextLoc& loc);
    void complexvars(PDEValue& variable, PDEValue& real_part, PDEValue& imaginary_part);
    // Component values may be null for the slots not given.
    void vectorvar(PDEValue& variable, PDEValue* c1, PDEValue* c2, PDEValue* c3);
    IDRecord* indexed_var(PDEValue& name, PDEValue& index);
    int forcevar(PDEValue& name);
    bool uniquename(const BString& name, const TextLoc& loc);
    bool default_names(PDEValue& value, IDRecord* entry, const TextLoc& loc);
    void tcheck(const TextLoc& loc);
    void set_timedep(const TextLoc& loc);
    void dometric(PDEValue& system, const BStringVector& names);
    // Completes the coordinate set-up before anything needs the geometry; a run with no
    // declared stage count takes the one found in STAGED values.
    void build_coords();
    // The stage count the run is declared to have (STAGES, or the optimiser's search),
    // 0 when unstaged; a parse with no run keeps its own.
    int declared_stage_count();
    // Declares the run's stage count, in the run's selectors and in the parse record.
    void declare_stage_count(int count);
    // The number of a constant tree (simplified in its slot); "A Constant value is
    // required" otherwise. Unless kept, the tree is freed and the slot emptied.
    double constize(Tree*& tree, const TextLoc& loc, bool keep);
    double constize(PDEValue& value, bool keep) { return constize(value.tree, value.loc, keep); }
    bool if_constant(const Tree* tree, double& number);
    double regional_select(PDEValue& value, IDRecord* entry, Tree* tree);
    double stageize(Tree*& tree, const TextLoc& loc);
    double stageize(PDEValue& value) { return stageize(value.tree, value.loc); }
    // The name of a value: its entry's name, else its text.
    static const BString& value_name(const PDEValue& value);
    // The global table: the outermost table of the run's nest.
    SymTable& global_table();
    // A fresh undeclared (Nullid) entry for a name met before its declaration, holding
    // a realzero tree at the place; the parse state keeps it until it is declared.
    IDRecord* new_undeclared(const BString& name, const TextLoc& loc);
    // Enters an entry into a table; an undeclared one leaves the parse state's keeping
    // and its placeholder tree is freed. When the table holds the name already, that
    // entry is returned and nothing is inserted.
    IDRecord* declare(IDRecord* entry, SymTable& table);

    // ---- equations, integrals and the end of the descriptor (pde_equations.cpp) ----

    // Files the equation left - right for variable v at the place: wraps it in the
    // operator when not 0, takes copies of the two trees with copy (else takes them
    // over), and with vector_check refuses a scalar equation. Adds it to the equation
    // list and to the current group.
    void nexteq(int variable, PDEValue& left, PDEValue& right, const TextLoc& loc, int wrap_op, bool copy,
                bool vector_check);
    // Makes the tree the main tree of equation e for variable v in the current group.
    void defeq(Tree* tree, int variable, int equation);
    // An integral, or a sum or difference of such trees.
    static bool is_integral_sum(const Tree* tree);
    // The closing checks at END (or at the end of the text without END).
    void endup(PDEValue& end_value);
    // Opens a new equation group of the kind and makes it current; "Too many equation
    // groups" at the place when the table is full.
    int open_equation_group(int kind, const TextLoc& loc);
    // Integral and extreme records (the function-call actions' records over a domain
    // part): the integrand, simplified and classified, is interned with its selector
    // (a number, or 0 with names) and kind op; the record keeps the selector's place
    // and whether the integrand uses a user function's arguments; the value's tree
    // becomes a leaf of op with the record's index at the integrand's place. The
    // integrand is taken over. _is also names an EDGE_DISTANCE record of the integrand
    // that has no boundary yet. Each returns the record's index.
    int make_integral_is(PDEValue& value, Tree* integrand, const TextLoc& integrand_place, int selector,
                         const BString* name, int op, const TextLoc& selector_place);
    int make_integral_ss(PDEValue& value, Tree* integrand, const TextLoc& integrand_place, const BString& first,
                         const BString& second, int op, const TextLoc& selector_place);
    int make_integral_sss(PDEValue& value, Tree* integrand, const TextLoc& integrand_place, const BString& first,
                          const BString& second, const BString& third, int op, const TextLoc& selector_place);
    // XBOUNDARY, YBOUNDARY, ZBOUNDARY: the record of op named by the text, without a
    // tree, in the list; the value's tree becomes a leaf of op at the text's place with
    // the record's index, named by the function's name, over the point tree (taken;
    // null for the current point).
    void make_posop(PDEValue& value, const BString* function_name, PDEValue& text, FitList& list, Tree* point,
                    int op);

    // ---- shared raisers and helpers ----

    // "Undefined Name: %s\n" with the value's name at its place.
    [[noreturn]] void undefined_name(const PDEValue& value) const;
    [[noreturn]] void undefined_name(const IDRecord* entry, const TextLoc& loc) const;
    [[noreturn]] void wrong_argument_count(const TextLoc& loc) const;
    // "SECTION OUT OF ORDER", or the message, at the current place of the parse.
    [[noreturn]] void section_error() const;
    [[noreturn]] void error_here(const char* message) const;
    // Copies the place of from into to, then moves from's value into to.
    void equalst(PDEValue& to, PDEValue& from);
    // Some tree of the list is not constant.
    static bool field_array(const TreeVector& trees);

    // ---- plot requests (plot_requests.cpp) ----

    // The run's plot lists; a run without them refuses plot clauses.
    PlotLink& plots_of_run() const;
    // A new plot base of the run with the sample count, made current.
    PlotBase* new_plotbase(int points, bool splittable, const TextLoc& place);
    // Lists a plot (monitor or plot by the section kind), an export, or a history in
    // the run and makes it current; each returns the plot's number. list_export is
    // the export form of list_plot.
    int list_plot(std::unique_ptr<Plot> plot, const TextLoc& place);
    int list_export(std::unique_ptr<Plot> plot, const TextLoc& place);
    int list_history(std::unique_ptr<Plot> plot, const TextLoc& place);
    // A plot that is not listed (the eigenvalue summary, or a second one) made current,
    // so that its qualifiers act on it alone.
    void hold_unlisted(std::unique_ptr<Plot> plot);
    // A new plot-time entry, made current; its index.
    int new_plottime();
    // A graphic file of the current plot: 0 when the name is a graphic format (any
    // case), 1 otherwise.
    int exportmods(const char* name, double size, double second, const TextLoc& place);
    // Adds a plot argument with its label, split into real and imaginary parts, vector
    // components or the elements of an array of variables by its value class.
    void list_plot_arg(Tree* tree, const BString& label, const TextLoc& place);
    void split_variable_array(Tree* tree, const BString& label, const TextLoc& place);
    // EDGE_DISTANCE records in the tree without a boundary take the last ON name.
    void name_edge_distances(const Tree* tree);

    // ---- regions and boundary conditions (pde_boundaries.cpp) ----

    // The run's domain, which the BOUNDARIES, path and EXTRUSION methods fill; a run
    // that keeps none refuses them.
    DomainSpec& run_domain() const;

    // Region kinds of nextregion.
    static constexpr int kRegionKind = 0, kExcludeKind = 1, kFeatureKind = 2;
    // BOUNDARIES: one surface at least, the per-surface BC tables sized, no region yet.
    void boundstart(PDEValue& boundaries);
    // A new region of the kind with the tag's place; its number.
    int nextregion(int kind, PDEValue& tag);
    // The end of a region: its face BCs and the check of per-region definitions.
    void endregion(PDEValue& region);
    // Resets the current BCs of surfaces 1 to n.
    void clear_bc(int surfaces);
    // Makes BC index b the current one of variable v where the parse stands.
    void setbc(int variable, int bc_index, const TextLoc& loc);
    // A BC statement of the kind for the variable's entry (tree may be null).
    void applybc(int kind, IDRecord* entry, Tree* tree, const TextLoc& loc);
    // A point BC of the kind for the entry, applied to the next joint made.
    void pointbc(int kind, IDRecord* entry, Tree* tree);
    // The point BCs collected so far become the joint's BC set.
    void apply_pointbcs(int joint);

    // ---- boundary paths (pde_paths.cpp) ----

    // Edge-flag bits of bevlet.
    static constexpr int kFilletBit = 32, kBevelBit = 64;
    // Records the signed edge in the current path and the open labels and stamps the
    // current BCs and spacings onto it.
    void log_seg(int edge, const TextLoc& loc);
    // LABEL and ENDLABEL.
    void start_loopalias(const BString& name, const TextLoc& loc);
    void end_loopalias(const BString& name, const TextLoc& loc);
    // A point of a path in a cylindrical system: the radius may not be negative.
    void check_joint(double x, double y, const TextLoc& loc);
    // LINE LIST(xs, ys) and LINE LIST(m); with keep_list the joints and edges made are
    // listed for a spline.
    void bdryarray(PDEValue& xs, PDEValue& ys, bool keep_list);
    void bdrymatrix(PDEValue& matrix, bool keep_list);
    // FILLET (kFilletBit) or BEVEL (kBevelBit) of the size at the current joint.
    void bevlet(int kind_bit, const TextLoc& loc, double size);
    // A periodic map with the image trees (z may be null in 2D) and factor +1 or -1;
    // its number. The trees are taken.
    int new_periodic(Tree* x, Tree* y, Tree* z, const TextLoc& loc, int factor);
    // A straight chain from the current joint through the points (LIST segments).
    void list_chain(const DVector& xs, const DVector& ys, const TextLoc& loc, bool keep_list);

    // ---- tables and tabulation (table_completion.cpp) ----

    // The run's tables: the list its parameter list holds, handed to it at first need.
    TableList& table_list();
    // Reads the TABLE file of the reference into its tables and finishes each with the
    // modifier value (kind in count, arguments in tree and aux, taken over).
    void complete_table(PDEValue& modifier, PDEValue& reference);
    // The value of "=" made to stand for the modifier a definition does not write.
    static void no_modifier(PDEValue& value);
    // A TABULATE table from the expression at every grid point, from a LIST of values
    // (1D) or from a LIST of rows (2D); each takes the data value over, finishes the
    // table with the modifier and closes the table scope.
    void process_tabulate(PDEValue& modifier, PDEValue& reference, PDEValue& expression);
    void process_tabulatelist(PDEValue& modifier, PDEValue& reference, PDEValue& list);
    void process_tabulategrid(PDEValue& modifier, PDEValue& reference, PDEValue& grid);
    // Declares a coordinate name in the table scope as the next argument; while a
    // TABULATE is read the name must be known and its dependency code joins the table.
    void tabulation_arg(PDEValue& name);
    // Defines the name as the expression definition does, by the reference's tableval
    // tree (taken over).
    void define_table(PDEValue& name, PDEValue& reference);

    // ---- extrusions, angles and mesh reconnection (pde_extrusions.cpp) ----

    // Appends a layer name; the run records the layer count.
    void addlayer(const BString& name);
    // Appends a surface formula (taken over) with its name and place, first an unnamed
    // layer below it when the last surface has none; its number.
    int addsheet(Tree* surface, const BString& name, const TextLoc& loc);
    // A surface of a rotation at the angle (both trees taken over; the angle must be a
    // constant in radians), preceded by the surfaces a step of half a turn or more
    // needs; its number. "Angle too large.\n..." beyond a full turn either way.
    int rotated_surface(Tree* surface, Tree* angle, const BString& name, const TextLoc& loc);
    // The surface coordinate = value (the value's tree taken over) under the name at
    // the place: z - value, or in a rotation geometry the angle in radians, an unmarked
    // value read as degrees. Its number.
    int add_surface(const BString& name, PDEValue& value, const TextLoc& loc);
    // One value of EXTRUSION z = z1, z2, ...: add_surface at the value's place, then a
    // layer under the name.
    void surface_value(const BString& name, PDEValue& value);
    // The value's tree in the target mark (tree_flag RADIANS or DEGREES), an unmarked
    // tree read in the default mark; parameters and functions are inlined first.
    void convert_angle(PDEValue& value, int target, int default_mark);
    // The start of an extrusion of periodicity 0, +1 (PERIODIC) or -1 (ANTIPERIODIC)
    // at the keyword: "Illegal in 2D Geometry" outside 3D; empties the surfaces and
    // layers; a periodic one makes the extrusion's periodic map current.
    void extrux(int periodicity, PDEValue& keyword);
    // PURGE and SWAP on, SPLIT in 3D, INSERT in 2D, RECENTER off.
    void default_reconnect();
    // One word of RECONNECT(...), for the problem or, inside a region, for the region
    // or its current layer; "Unknown RECONNECT option" at the place for other words.
    void reconnect_option(const BString& word, const TextLoc& loc);

    // ---- parser side ----
    PDEValueStack values;            // the parser's semantic values
    PDEParser* parser = nullptr;     // set by the PDEParser constructor
    int32_t errors = 0;              // syntax errors reported

    // ---- run link ----
    ParseContext* ctx = nullptr;     // the run context; not owned
    int16_t thread = 0;              // the job thread whose trace stack the methods use
    std::unique_ptr<Modifier> analyzer;
    PDESymTable builtins;            // the built-in functions and PI
    SymTableNest* scopes = nullptr;  // the run's nest of symbol tables, searched innermost first
    // The floor of scope searches: the outermost table (1), or the user function's own
    // table while its argument list is read.
    int32_t scope_floor = 1;
    int32_t compops[3] = {};         // vxcomp, vycomp, vzcomp
    bool endrequired = false;        // a descriptor ending without END is refused

    // ---- lexer state ----
    PDEToken token;
    std::unique_ptr<TextFileGroup> files;   // the descriptor and its includes, innermost last
    bool pending = false;            // a token is held back
    int32_t pendingkind = 0;
    TextLoc pendingloc;
    int32_t lastspecial = 0;         // the last terminal that is not a keyword (43)
    UVector keyhash;                 // entry i: hash of the text of keyword lastspecial + i
    BStringVector keynames;          // this parse's keyword texts ("@" + text when disabled)
    uint64_t idhash = 0;             // running identifier hash

    // ---- section state ----
    int32_t section = pde_section::none;
    bool boundaries = false;         // a BOUNDARIES section has been read
    bool batch = false;              // set and cleared by the BATCH list actions
    int32_t batchcount = 0;
    bool timerange = false;          // a time range has been given
    bool degrees = true;             // angles are read in degrees

    // ---- definitions, functions, arrays and loops ----
    bool insum = false;
    bool infunction = false;
    bool passivenext = false;
    int32_t stagecount = 0;          // STAGED values of the definition being read
    int32_t arraylen = 0;
    int32_t matrixcols = 0;
    int32_t nargs = 0;               // arguments (or table coordinates) declared so far
    int32_t sumdepth = 0;            // SUM forms read so far; never lowered
    Tree* dtarg = nullptr;           // argument of the last upfactor call; not read

    // ---- variables and coordinates ----
    char axis = 0;                   // 0, 'x' or 'y': the cylinder axis
    int32_t ncoords = 0;             // coordinate names given in COORDINATES

    // ---- equations ----
    bool eqrepeat = false;
    bool eqtimedep = false;
    void* eqset = nullptr;           // the equation group new equations join
    int32_t eqsetindex = 0;
    BVector eqdefined;               // per variable: an equation has been read in the current group
    BVector eqdefined_before;        // per variable: an equation was read in an earlier group of the section

    // ---- tables and tabulation ----
    // The reader of the TABLE file being read. A reading that failed is kept until the
    // next one starts: the error's place lies in its file.
    std::shared_ptr<TableReader> tablereader;
    Table* curtable = nullptr;            // the table being tabulated; not owned
    bool tablecoords = false;             // the coordinates of a TABULATE are being read
    IDRecord* tablenames[kTableSlots] = {};     // the coordinates' entries in the table scope
    IDRecord* tablesources[kTableSlots] = {};   // the names the coordinates stand for

    // ---- domain: regions, paths, surfaces ----
    bool inspline = false;
    bool reconnectall = false;
    int32_t curregion = 0;
    int32_t curlayer = 0;
    int32_t cursurface = 0;
    int32_t nsurfaces = 0;
    int32_t curperiodic = 0;
    int32_t mapindex = 0;
    int32_t curloop = 0;
    int32_t loopstart = 0;
    int32_t curjoint = 0;
    LVector listjoints;
    LVector listedges;
    BString segname;
    bool closed = false;
    bool feature = false;
    bool started = false;
    BStringVector labels;
    NVector labelloops;
    BVector labelopen;

    // ---- boundary conditions ----
    bool bcset = false;
    NVector mergbcid;                // per surface
    NVector2 curbcid;                // per surface, per variable
    NVector2 curpvalid;
    NVector2 curdurfbcid;
    NVector2 gsurfbcid;
    NVector2 cursheetbcid;
    int32_t curspace = 0;
    LVector layerspace;
    LVector sheetspace;
    int32_t pointbcs = 0;
    int32_t bclevel = 0;
    NVector defaultbc;               // per variable

    // ---- materials and BC definitions ----
    bool inmaterial = false;
    bool indefault = false;
    bool materialsread = false;
    int32_t curmaterial = 0;
    BStringVector materialnames;
    LVector2 materialparams;         // per material: the parameters it redefines
    TreeVector2 materialvalues;
    bool inbcdef = false;
    int32_t curbcdef = 0;
    BStringVector bcdefnames;
    LVector2 bcdeflists;             // per BC definition: the kind of each condition
    std::vector<std::vector<IDRecord*>> bcdefitems;   // per BC definition: the variable of each condition
    TreeVector2 bcdefvalues;

    // ---- plots ----
    BString argtext;
    Plot* curplot = nullptr;
    PlotBase* curplotbase = nullptr;
    PlotTimeEntry* curplottime = nullptr;
    int32_t plotkind = 0;            // 1 MONITORS, 2 PLOTS
    int32_t vscount = 0;
    // A POINTS clause that asked for a single point on an axis, and its plot: TABLE
    // exports and grid prints need two, which the end of the statement checks.
    TextLoc single_points;
    const Plot* single_points_plot = nullptr;
    TreeVector plotargs;
    BStringVector plotlabels;
    std::shared_ptr<Plot> unlisted;   // the current plot when it is not listed

private:
    // ---- lexer steps (pde_lexer.cpp) ----
    int read_raw();
    int classify_name(PDEValue& v, const BString& name);
    int read_operator(PDEValue& v, int c);
    // A "#" directive; true when reading starts again, else the terminal is in v.
    bool directive(PDEValue& v, int& terminal);
    void open_include(const BString& name, bool coded);
    void append_include_value(BString& name, const BString& m);
    [[noreturn]] void lexical_error(int code);
    void build_keywords();
    // ---- name steps (pde_names.cpp) ----
    void store_variable(int number, const BString& name);
    // Simplifies the tree in its slot; true with the number when it is constant.
    bool constant_value(Tree*& tree, double& number);
    IDRecord* declare_part(PDEValue& part);

    bool token_coded_ = false;       // the current token was read from coded text
    FILE* coded_listing_ = nullptr;  // the listing to restore when coded text ends
    bool listing_held_ = false;      // the listing is off for coded text
    std::vector<std::unique_ptr<IDRecord>> undeclared_;
};
