// Domain: the geometric description of one problem domain. It owns the joints, edges,
// loops and regions, the Bounds with the merging tolerances, the names of regions,
// layers and extrusion surfaces, the surface formulas and the derived lists (excluded
// regions, material map, jump entities). The descriptor's boundary clauses fill it
// while the script is parsed; the grid stage then builds its topology. It answers the
// name look-ups and shared-entity questions of the rest of the system and writes the
// text report of the whole domain, and draws its 2D debug views (domain_drawing.cpp).
//
// Not in this build, and raising a clear error when called: the material sort, which
// needs the run's formulations; the 3D debug drawing and the marked point, which need
// the drawing's 3D view and axes; and the faces, which come with their own records.
// The periodic maps are kept and reported; their pairing comes with the grid stage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/numerics/bounds.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/joints.h"
#include "geometry/domain/periodic_maps.h"
#include "geometry/domain/regions.h"
#include "language/expressions/tree_vector.h"

class BCSetTable;
class PDEData;
class Formulas;
class Drawing;
class Table;
struct Tree;
struct ViewPoint;

// Entity kinds of the shared-entity look-ups.
enum DomainEntity : int {
    domain_joint = 1,
    domain_edge = 2,
    domain_face = 3,
};

// opening, then each number as "%d ", then ")".
void print_number_list(FILE* file, const char* opening, const LVector& numbers);

class Domain {
public:
    static constexpr int kDefaultFeatureInduction = 2;

    // Every list empty, the bounds' box emptied and its tolerances reset,
    // feature_induction 2, the thread the run context's; the name copied when given.
    explicit Domain(PDEData* run_context, const char* domain_name = nullptr);
    virtual ~Domain();
    Domain(const Domain&) = delete;
    Domain& operator=(const Domain&) = delete;

    // The scalars and the whole bounds of the other domain, a copy of each of its
    // joints, edges, loops and regions in order, then its excluded regions, joint nodes
    // and material map (not axial, nsheets or nmaterials).
    void copy(const Domain& other);
    // The same scalars and the bounds only; nsheets = the count of own sheetnames.
    void short_copy(const Domain& other);

    // ---- point location; read-only, so the job's workers may ask at once ----

    // 1 inside the region, 0 within the point tolerance fuzz of one of its edges, -1
    // outside: -1 at once outside the region's box (bound_regions) or without loops;
    // otherwise the ray crossings of the edges of all its loops (Edge::crossing), odd
    // inside.
    int test_region(const DPoint2& point, int region) const;
    // The first answer 0 or 1 of test_region over exclude_regions, else -1.
    int exclude_point(const DPoint2& point) const;
    // The ordinary region that holds the point, tried from the last one down, so that a
    // point on the edge between two belongs to the later; 0 when none does or the point
    // lies strictly inside an excluded region.
    int find_region(const DPoint2& point) const;
    int find_region(double x, double y) const;
    // The point itself, then moved by (dx, 0), (0, dy), (-dx, 0), (0, -dy): the first
    // region found.
    int find_region(const DPoint2& point, double dx, double dy) const;

    // ---- names and numbers; 0 when nothing matches, names compared ignoring case ----

    // The first layer (surface) whose non-empty name equals the name.
    int find_layer_name(const BString& text) const;
    int find_sheet_name(const BString& text) const;
    // The first entry of regionnames equal to the name; empty entries take part.
    int find_region_name(const BString& text) const;
    // A tag match first, then a base match, then the number itself for an ordinary
    // region.
    int find_region_tag(int tag) const;
    // The label that messages use for a region in a layer ("Region 3", "Layer 2('top')
    // Region 3('core')"); the second form takes the region's own layer.
    void region_label(BString& label, int region, int layer) const;
    void region_label(BString& label, int region) const;

    // ---- shared entities, given as (DomainEntity kind, number) ----

    // Of several edges joining two joints, the one nearest the point near (the first
    // without a point).
    int shared_edge(int kind_a, int a, int kind_b, int b, const DPoint3* near = nullptr) const;
    int shared_face(int kind_a, int a, int kind_b, int b) const;
    // The number of faces all three entities share, left in common_faces.
    int common_face(int kind1, int n1, int kind2, int n2, int kind3, int n3);
    // The first signed entry of a region's face list whose magnitude is the face;
    // "Can't find face reference!" with OK and 0 when no region lists it.
    int get_face_reference(int face) const;

    // ---- edge surgery: the edge set before the topology is analysed ----

    // Cuts edge e at joint j on it (Edge::split): the new edge, returned, is the piece
    // from e's j1 to j, and e keeps the rest. In every loop +e becomes +new, +e and -e
    // becomes -e, -new. The new edge takes e's set and first periodic slot, and j records
    // that periodic map.
    int split_edge(int e, int j);
    // Cuts every edge at the joints that lie on it (farther than gridlock from its ends)
    // and at its crossings with other lines, arcs and ellipses, until nothing is cut.
    void split_edges();
    // Puts the signed keeper b in place of the signed duplicate a everywhere and removes
    // |a|: the keeper gains its bases, loops, names, spaces, periodic slot and BC set
    // (a clash of sets is bc_conflict at the duplicate's place, after the "BC Conflict
    // Edges" line in the job's debug file); loop entries of later edges move down one.
    // Joints' edge lists are left for the caller to rebuild.
    void replace_edge(int a, int b, BCSetTable& table, int nvars);
    // Merges every later duplicate of an edge (Edge::duplicates within fuzz) into it,
    // then, with CHECK_DUP_REGIONS on, refuses two ordinary regions bounded by the same
    // loops.
    void merge_edges(BCSetTable& table, int nvars);
    // Fits the edges of a SPLINE path (edge i from joint i to joint i + 1) with natural
    // cubic pieces whose spans are their arc lengths; the inner joints get the spline
    // flag. A parameter that has not settled after ten passes pauses the job with
    // "Build_Spline Can't Converge on Length" (a silent run stops with it).
    void make_spline_edges(const LVector& path_joints, const LVector& path_edges);
    // Replaces every FILLET edge by an arc tangent to the corner's two edges and every
    // BEVEL edge by a straight cut, moving the corner joints back along those edges.
    void filletize();

    // ---- boundary conditions ----

    // "Domain Boundary Condition Conflict!..." for the variable, raised at the place.
    [[noreturn]] void bc_conflict(int variable, const TextLoc& place) const;

    // ---- topology build (not in this build) ----

    // The 2D analysis of a copied surface or layer domain: joinings, the regions around
    // every joint and on either side of every edge.
    void domain_analysis2();

    // ---- derived data ----

    // Each region's box: the merged boxes of its loops' edges, widened by 0.001 of the
    // extent on each side.
    void bound_regions();
    void sort_materials(Formulas& formulas);

    // ---- reports and views ----

    // "%s %s " with the two texts, the counts line, the bounds, the extrusion surfaces,
    // then every region, loop, edge and joint.
    void print_domain(FILE* file, const char* text_a, const char* text_b) const;
    void show_edge(Drawing& drawing, int edge, int colour, bool labels) const;
    void show_domain(Drawing& drawing, int colour, bool labels) const;
    void show_region(Drawing& drawing, int region, bool labels) const;
    void show_domain3d(Drawing& drawing, const ViewPoint& view) const;
    // The domain in the job's status view; the batch program has none.
    void show_status(const char* title, int first, int second, const DPoint3* point) const;
    // A domain problem at a point: drawn with the mark into the run's debug drawing when
    // the run holds one, then the job pauses with the message (PDEData::pause_quit; a
    // silent run, a batch child or a domain without a run stops with it) and AUTOTRANSFER
    // is switched off.
    void show_point(const DPoint3& point, const char* mark, const char* message) const;

    // ---- what the records ask of the domain ----

    // Coordinate name i of the problem: 1 to 3 its coordinates, 4 and 5 radius and angle
    // of the 3D cylindrical systems ("X", "Y", "Z", "R", "PHI" without a run context).
    const char* coordinate_name(int i) const;
    int periodic_count() const { return plist.count(); }
    // The faces are not in this build: there are none.
    int face_count() const { return 0; }
    // The master of an image entity under a periodic map, from the map's pairs of that
    // kind; 0 before the pairing or when there is none.
    int periodic_master(int map, int kind, int entity) const;
    // The map's variable continuation line, named from the run's variables.
    void print_periodic_map(FILE* file, int map) const;

    PDEData* run;
    int8_t dim = 0;
    int16_t owner = 0;              // the creating thread
    BString name;                   // empty for the members of a DomainList
    double min_feature = 0;
    double max_cell = 0;
    double aspect = 0;
    uint8_t regular = 0;
    uint8_t curved = 0;
    uint8_t axial = 0;              // printed "Axial"
    int32_t nmaterials = 0;
    int32_t nsheets = 0;
    int32_t feature_induction = kDefaultFeatureInduction;
    int32_t zperiodic = 0;          // printed "ZPeriodic"
    JointList joints;
    EdgeList edges;                 // its joint link is this domain's joints
    LoopList loops;
    RegionList regions;
    PeriodicList plist;
    Bounds bounds;
    LVector exclude_regions;        // the regions of kind excludereg
    LVector matmap;                 // material of every region
    LVector jump_joints;
    LVector jump_edges;
    LVector jump_faces;
    LVector common_faces;           // result and scratch list of common_face
    LVector face_work;
    LVector vedge;
    LVector vface;
    LVector bifurc_regions;
    LVector merged_regions;
    LVector sel_joints;
    LVector sel_edges;
    LVector sel_loops;
    LVector joint_nodes;            // ascending
    int32_t sheet = 0;
    BString sheet_name;
    BString layer_name;
    Tree* sheet_fn = nullptr;       // owned copy of the surface formula
    int32_t mesh_spacing = 0;
    TreeVector sheetreg;            // per region: surface function, gradient, second derivatives
    TreeVector gradsheet;
    TreeVector curvsheet;
    BVector tablesurface;
    TextLoc sheet_loc;
    BStringVector regionnames;
    BStringVector layernames;
    BStringVector sheetnames;
    TreeVector sheetfuns;           // surface formula of every extrusion surface
    DVector axiangle;
    const Table* sheet_table = nullptr;

private:
    void draw_marked_point(const DPoint3& point, const char* mark) const;
    int edge_between(int a, int b, const DPoint3* near) const;
    // The face list of an entity: a joint's or an edge's faces.
    const LVector& entity_faces(int kind, int number) const;
    bool entity_has_face(int kind, int number, int face) const;
};

// A growable 1-based list of owned domains (the surface and layer domains of a layered
// 3D domain).
class DomainList {
public:
    static constexpr int kGrowth = 32;

    DomainList() = default;
    DomainList(const DomainList&) = delete;
    DomainList& operator=(const DomainList&) = delete;
    ~DomainList() = default;

    // Appends a new plain domain with the run context and no name; its number.
    int add_domain(PDEData* run_context);
    int count() const { return static_cast<int>(domains_.size()); }
    Domain& operator[](int i);

private:
    std::vector<std::unique_ptr<Domain>> domains_;
};
