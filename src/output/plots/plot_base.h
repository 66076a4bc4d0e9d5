// PlotBase: the plot domain of one or more plots (the whole domain, regions, a zoom
// window or frame, a FROM/TO or boundary path, a 3D cut or surface, an array or matrix
// grid), its sample counts and the plot mesh built for it. The descriptor actions make
// a new base for every plot statement (PlotBase::push, then pbinit), fill it from the
// modifiers and end the statement with assign_plotbase, which keeps the new base or
// merges it into an equal earlier one. PlotBaseList, a member of the run context, owns
// the bases; the solver marks them stale after regrids and new solutions.
//
// Other names of the fields in the descriptor actions: base_type = axistag, points =
// npointx/npointy/npointz, grid_flag = splittable, boundary_path = onloop, surface =
// onsurface, regions = OnRegion, layers = OnLayer, region_box = zoombox, frame_box =
// framebox, cut_surface = oncutplane, cut_function = cutplanetree, cut_gradient =
// cutplanenormal, zoom = zoomed, zoom_default = zoomfit, zoom_box = the six z trees,
// zoom_place = zoomplace, frame = framed, path_set = fromto, path_from/path_to =
// fromtree/totree, vector_plot = vectors, auto_box = fullgrid, vs_array = arraygrid,
// mesh_plot = gridplot, paint_regions = byregion, vs_exprs = xtree/ytree, vs_texts =
// axlabel/aylabel, grid_exprs = gonxtree/gonytree/gonztree. A cut plane has two forms:
// the plane equation as trees (cutplanetree with its analysed normal, ON a = b) and the
// plane with its in-plane axes as numbers (pcoef and pmatrix, the flat plane of an ON
// SURFACE plot); both are kept, each form is used by its own modifiers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/bstring.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/planes.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "run/stage_owner.h"

class CompMesh;
class CoreMesh;
class Drawing;
class Evaluator;
class Locator;
class PDEData;
class Plot;
class PlotBaseList;
class PlotMesh;
struct LinePath;
class TreeVector;
class TreeVector2;
struct PlotRange;
struct Tree;

class PlotBase {
public:
    static constexpr double kEmptyLow = 1e300;     // empty box: minima
    static constexpr double kEmptyHigh = -1e300;   // empty box: maxima
    static constexpr int kMeshCountAxis = 8;       // axistag of the mesh-node-count plot

    // Every count, flag, tree, box and real 0, every container empty; the calling
    // thread works on the base.
    PlotBase(PDEData* pdelink, int index);
    // Deletes the plot mesh and the owned trees; the zoom trees are the statement's.
    ~PlotBase();
    PlotBase(const PlotBase&) = delete;
    PlotBase& operator=(const PlotBase&) = delete;

    // The state of a new plot statement's base: no path, zoom, cut, VS, regions or
    // layers; the whole domain (fullgrid), sample count npointx, an empty zoom box.
    void pbinit(int npointx, bool splittable, const TextLoc& place);
    // The flat plot plane of a surface plot: the plane z = 0 seen unrotated.
    void set_flat_plane();
    // Whether this base and another describe the same plot domain (the tests of
    // PlotBase::assign_plotbase, with this base as the newest).
    bool same_domain(const PlotBase& candidate) const;
    // The text dump of every field the base prints.
    void print(FILE* file, const char* caption) const;

    // ---- the list operations ----

    // Capacity max(capacity, count), the held bases moved; count set.
    static void resize(PlotBaseList& list, int count, int capacity);
    // A new base numbered count + 1, stored last; the list grows by 32 when full.
    static PlotBase* push(PlotBaseList& list, PDEData* pdelink);
    // Destroys every base; count and capacity 0.
    static void release(PlotBaseList& list);
    // The newest base, or an equal earlier base in list order, in which case the
    // newest is destroyed.
    static PlotBase* assign_plotbase(PlotBaseList& list);
    // Every base stale (after a change of the computational mesh).
    static void invalidate_plotmeshes(PlotBaseList& list);
    // The bases with ON GRID expressions stale (after a new solution).
    static void invalidate_ongrids(PlotBaseList& list);

    // ---- windows and validation (plot_base_validate.cpp) ----

    // The ZOOM window from the zoom trees, when zoomed with a window: x and, above 1D, y
    // (and z in 3D, never tested); a 2D window beside the domain raises "Empty ZOOM
    // Box(X)" or "Empty ZOOM Box(Y)" at the ZOOM.
    void get_zoombox(Evaluator& e);
    // Builds the plot mesh of a stale base for a 2D problem (the window, the mesh, the
    // deformed grid, the axis correction, labels, fitbox, the arrow grid). True when the
    // base has a usable plot mesh or needs none (a matrix grid).
    bool validate_plotmesh(CompMesh& mesh, Evaluator& e);

    // ---- 2D plot meshes (plot_base_mesh.cpp) ----

    // The plot map, the copy, refinement to npointx, linearisation, trimming to a zoom,
    // interface side marks and material replication.
    void pmesh_from_cmesh(CompMesh& mesh, Evaluator& e);
    // cellmarks, nodemarks and sidemarks: the cells the plot needs (ON REGION, those
    // with a corner or centre in keepbox when zoomed, else all) and their nodes and sides.
    void map_2dplot_cells(CompMesh& mesh, Evaluator& e);
    // Marks the cell, its corner nodes and its sides.
    void include_cell(const CoreMesh& mesh, int cell);
    // Marks the cells under the four corners of the box (x0,y0), (x1,y0), (x1,y1),
    // (x0,y1); corners[1..4] receives them, 0 where no cell holds the corner.
    void include_box(CoreMesh& mesh, Locator& locator, int corners[5], const DRect2& box);
    // A plot mesh of the marked part of the mesh (all of it when whole), with REFPOS,
    // REFCELL, neighbours, sides and legs; pcorners from ccorners.
    StageOwner<PlotMesh> copy_pmesh(const CompMesh& mesh, bool whole);
    // Passes (at most 10) splitting the cells whose area exceeds size^2 / 2.
    void refine_2d_plotmesh(PlotMesh& mesh, double size);

    // ---- 3D cut plot meshes (plot_base_cut.cpp) ----

    // pcoef, cutplane, normaltag, pmatrix and bmatrix of the cut plane; "ZERO GRADIENT"
    // at the plane expression when it has no gradient.
    void infer_cutplane(Evaluator& e);
    // pmesh: the flat triangles of the cut plane through the tetrahedra (none when the
    // plane misses the mesh or the window).
    void pmesh_from_cut(CompMesh& mesh, Evaluator& e);
    // The marks of the cells the plane passes through (in ON REGION and ON LAYER, within
    // the window, which grows until it holds 20 cells or the whole mesh); meshbox.
    void map_3dcut_cells(CompMesh& mesh, Evaluator& e);
    // Kills the working cells off the plot (off the plane or surface, outside the grown
    // window) with their entities, and compresses.
    void trim_3d_plotmesh(PlotMesh& mesh, Evaluator& e);
    // Up to 10 passes over the working mesh: cells larger than the size limit a (a > 0)
    // are split, else curved cells whose first curved leg bulges more than b times its
    // length (b > 0); the mesh is trimmed after each pass that split something.
    void refine_3d_plotmesh(PlotMesh& mesh, Evaluator& e, double a, double b);
    // The 2D plot mesh of the cut through the working mesh (node snapping at 0.001 h),
    // projected into the plane's axes, each node's REFPOS its point; it becomes pmesh.
    PlotMesh& start_flat_mesh(const PlotMesh& work);
    PlotMesh& flatten_3dcut(PlotMesh& work, double h);
    // A counter-clockwise triangle (seen against the plane normal) of the three nodes:
    // its number, negated when made as (a, c, b); 0 for repeated nodes or an existing one.
    int flat_cell(PlotMesh& plot, int a, int b, int c, int region);

    // pmesh: the flat triangles of the extrusion surface onsurface (from above), taken
    // from the cells of one adjoining region (see map_3dsurface_cells).
    void pmesh_from_surface(CompMesh& mesh, Evaluator& e);
    // plotfaces (the surface's patches in ON REGION), plotregions (per patch the larger
    // adjoining region, the smaller when that is void; or those in ON LAYER) and the marks
    // of their cells with a face on the surface (a face with a vertex in keepbox when
    // zoomed); meshbox.
    void map_3dsurface_cells(CompMesh& mesh);
    // The 2D plot mesh of the working cells' faces on the surface, z dropped, each node's
    // REFPOS its point; it becomes pmesh.
    PlotMesh& flatten_3dsurface(PlotMesh& work);

    // A node of a cut triangle: its plot node and the working-cell vertices it comes
    // from (bit k - 1 for local vertex k: one bit for a vertex, two for an edge crossing).
    struct CutNode {
        int node = 0;
        int support = 0;
    };

    // ---- plot coordinates (plot_base_coords.cpp) ----

    // Moves every plot node to the ON GRID coordinates at its REFPOS; zoombox and keepbox
    // become the extent of the moved nodes that lay in the old window.
    void deform_plot_mesh(CompMesh& mesh, Evaluator& e);
    // The plot's own coordinates (its first two function forms) of a point of a cell.
    DPoint3 gridmap(const DPoint3& point, int cell, const TreeVector2& coordinates, Evaluator& e);
    // Projection into the plot plane: a corner extends zoombox, a box resets it.
    void project_corner(double x, double y, double z);
    void project_box(const DRect3& box);
    void project(DPoint2& out, const DPoint3& point) const;
    void unproject(DPoint3& out, const DPoint2& point) const;
    // Keeps REFPOS off the symmetry axis of a cylindrical system (its code).
    void off_axis2(int system);
    // The arrow positions of a vector plot on the plot mesh, their cells and nodes marked.
    void vector_plot_mesh(CompMesh& mesh, Evaluator& e);

    // ---- plot data (plot_base_data.cpp) ----

    // The scalar form at every plot node, through each plot cell's REFCELL; range gets
    // the data extremes and where they lie. False only for a matrix grid under 2 x 2.
    bool build_contour_data(DVector& data, PlotRange& range, const TreeVector& forms, Evaluator& e, bool with_weights,
                            bool keep_range);
    // The lattice plot mesh of an m x n matrix, laid by gridxvals and gridyvals.
    void build_matrixgrid(CompMesh& mesh, int m, int n, Evaluator& e);
    // The vector form at every plot node; range gets the magnitudes' extremes.
    bool build_vector_data(CompMesh& mesh, DPoint2Vector& data, PlotRange& range, const TreeVector& forms,
                           Evaluator& e);
    // axlabel and aylabel from the coordinate names (or the cut plane's axes).
    void fix_labels();

    // ---- contours, field lines and painted bands (plot_base_contours.cpp) ----

    // The contour lines of every level over the plot mesh, in the levels' colours,
    // tagged by tag_mode (-1 none, 0 the level's letter, k > 0 k and the letter), then
    // the boundary. With a trace file the traced points are written to it too.
    void show_contours(Drawing& d, const DVector& data, const DVector& levels, DPoint2Vector& placed, int tag_mode,
                       FILE* trace);
    // One field line from each seed along the gradient of the data, then the boundary.
    void show_field(Drawing& d, const DVector& data, const DPoint3Vector& seeds, DPoint2Vector& placed, int tag_mode,
                    FILE* trace, Evaluator& e);
    // The bands between the levels painted cell by cell (with MERGECONTOURS only the
    // cells merge_paint_contours lists), then the boundary.
    void paint_contours(Drawing& d, const DVector& data, const DVector& levels, bool fixed);
    // Appends to out the live cells to paint one by one: those whose nodes lie in
    // different bands and the isolated cells of a band; logs the classification.
    void merge_paint_contours(Drawing& d, const DVector& data, const DVector& levels, LVector& out);
    // The boundary sides of the plot mesh in black, its feature sides in the run's
    // feature grey (none at FEATUREPLOT 255).
    void show_boundary(Drawing& d);

    PDEData* pdelink = nullptr;   // the run context (the base lives and dies with it)
    int16_t thread = 0;           // the thread working on the base
    int32_t pbasenum = 0;
    int32_t npointx = 0;
    int32_t npointy = 0;
    int32_t npointz = 0;
    int32_t onloop = 0;           // boundary path of an ON path plot
    int32_t onsurface = 0;        // extrusion surface of an ON SURFACE plot
    int32_t numgroup = 0;
    NVector OnRegion;
    NVector OnLayer;
    LVector pathedges;
    bool pvalid = false;          // the plot mesh is up to date
    bool oncutplane = false;
    bool zoomed = false;
    bool zoomfit = false;         // ZOOM without a window
    bool framed = false;
    bool smallframe = false;
    bool fromto = false;
    bool vectors = false;
    bool splittable = false;
    bool fullgrid = false;
    bool closed = false;
    bool byregion = false;
    bool arraygrid = false;
    bool matrixgrid = false;
    bool rightnormal = false;
    bool gridplot = false;
    int32_t normaltag = 0;
    int32_t axistag = 0;
    int32_t cbasis = 0;
    int32_t pbasis = 0;
    // ZOOM window origin and size; the statement's trees, not owned.
    Tree* zxtree = nullptr;
    Tree* zytree = nullptr;
    Tree* zztree = nullptr;
    Tree* zdxtree = nullptr;
    Tree* zdytree = nullptr;
    Tree* zdztree = nullptr;
    DRect3 zoombox;
    DRect3 framebox;
    DRect2 keepbox;
    DRect2 fitbox;
    DRect2 plotbox;
    DPoint3 cfdelta;
    double vxspace = 0;
    double vyspace = 0;
    BString filename;
    BString axlabel;
    BString aylabel;
    CompMesh* refmesh = nullptr;  // not owned
    StageOwner<PlotMesh> pmesh;
    StageOwner<LinePath> line_path;   // the path of a 1D plot (line_path.h)
    Plot* plotlink = nullptr;     // the plot being drawn from the base, not owned
    DVector surfweight;
    Plane cutplane;
    Tree* cutplanetree = nullptr;     // owned
    Tree* cutplanenormal = nullptr;   // owned: the derivatives of the plane expression
    Tree* xtree = nullptr;            // owned, or shared with an equal base
    Tree* ytree = nullptr;
    Tree* gonxtree = nullptr;         // owned
    Tree* gonytree = nullptr;
    Tree* gonztree = nullptr;
    double pcoef[5] = {};             // a, b, c, d in 1..4
    double qcoef[5] = {};
    double eleng = 0;
    double emin = 0;
    double emax = 0;
    double edist = 0;
    DPoint3 epoint1;
    DPoint3 epoint2;
    DPoint3 edir;
    DRect3 meshbox;
    Tree* fromtree = nullptr;         // owned
    Tree* totree = nullptr;
    TextLoc place;
    TextLoc zoomplace;
    NVector plotfaces;
    NVector plotregions;
    double pmatrix[7] = {};           // plot x = 1..3 . point, plot y = 4..6 . point
    double bmatrix[7] = {};
    BitVector cellmarks;
    BitVector nodemarks;
    BitVector sidemarks;
    BitVector legmarks;
    LVector jointnodes;
    LVector pathnodes;
    DPoint3Vector vectorpoints;
    LVector vectorcells;
    int32_t ccorners[5] = {};
    int32_t pcorners[5] = {};
    DVector gridxvals;                // the lattice columns and rows of a matrix grid
    DVector gridyvals;
    DVector cutdist;                  // per working node of a cut: its distance from the plane

private:
    // The steps of the cut's flattening.
    DRect2 projected_extent(const CoreMesh& mesh) const;
    void revive_cell_entities(PlotMesh& mesh);
    void snap_to_plane(PlotMesh& work, double h);
    void cut_cell(PlotMesh& work, int c, double tol);
    void add_cut_triangle(PlotMesh& work, int c, const std::array<CutNode, 3>& nodes, int w);
    int cut_side_id(const PlotMesh& work, int c, const CutNode& p, const CutNode& q, int w) const;
    static int flat_side(PlotMesh& plot, int cell, int p, int q);
    void mark_flat_boundaries(PlotMesh& plot);
    bool face_in_window(const CoreMesh& mesh, int c, int k) const;
    double surface_weight(const CoreMesh& mesh, int c) const;
    void lift_to_surface(const CompMesh& mesh, int first);
    void free_owned_trees();
    // The steps of validate_plotmesh inside its recovery point, and its window.
    bool build_validated(CompMesh& mesh, Evaluator& e);
    void set_window(CompMesh& mesh, Evaluator& e);
    static void add_lattice_cell(PlotMesh& plot, int a, int b, int c);
    static DPoint2 vector_value(const Tree* form, Evaluator& e, DPoint2 last);
};

// The run's plot bases, 1-based; the list owns them. Its operations are PlotBase's.
class PlotBaseList {
public:
    static constexpr int kGrowth = 32;

    PlotBaseList();
    ~PlotBaseList() { PlotBase::release(*this); }
    PlotBaseList(const PlotBaseList&) = delete;
    PlotBaseList& operator=(const PlotBaseList&) = delete;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int16_t thread() const { return thread_; }
    PlotBase* operator[](int i) const { return items_[i]; }

private:
    friend class PlotBase;
    // Before base i goes: the VS trees another base holds too stay with that base.
    void forget_shared_trees(int i);
    void destroy(int i);

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    PlotBase** items_ = nullptr;   // capacity + 1 slots, owned with the bases they hold
    int16_t thread_ = 0;
};
