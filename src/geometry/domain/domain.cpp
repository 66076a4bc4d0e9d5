/*
 * Answers questions about a geometry made of joints, edges, loops, regions and faces, and also
 * copies and prints it. The records refer to each other by 1-based numbers; loop, edge and face
 * references may carry a sign, so they pass through std::abs before they are used as an index or
 * compared. Point location builds on bound_regions, whose boxes let test_region reject far points
 * cheaply, and on exclude_point, which find_region asks first. In the lookups 0 stands for nothing
 * found.
 */
#include "geometry/domain/domain.h"

#include <algorithm>
#include <cstdlib>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree.h"
#include "run/front_end.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {
constexpr double kRegionBoxMargin = 0.001;   // of the region's extent, on each side
constexpr double kEmptyCorner = 1e300;
const char* const kDefaultCoordinateNames[5] = {"X", "Y", "Z", "R", "PHI"};

bool same_name(const BString& a, const BString& b) { return a.compare_nocase(b) == 0; }

// The first entry i (from 1) with a non-empty name equal to the text.
int find_named(const BStringVector& names, const BString& text) {
    // Empty entries are skipped, so an empty text finds nothing.
    for (int i = 1; i <= names.length(); ++i)
        if (!names[i].empty() && same_name(names[i], text)) return i;
    return 0;
}

// The margin is taken once, before either end moves, so both sides grow equally: 0 to 10 becomes
// -0.01 to 10.01. A zero extent stays zero.
void widen(double& lo, double& hi) {
    double margin = kRegionBoxMargin * (hi - lo);
    lo -= margin;
    hi += margin;
}

}  // namespace

// The opening text has to bring its own bracket, as only the closing one is written here: "Loops
// (" with 1 and 2 gives "Loops (1 2 )".
void print_number_list(FILE* file, const char* opening, const LVector& numbers) {
    std::fputs(opening, file);
    for (int n : numbers) std::fprintf(file, "%d ", n);
    std::fputc(')', file);
}

// The domain takes its owner from the run's slot, or from the current thread when there is no run.
// joints receives this domain's address and edges the address of joints, so a Domain has to stay
// where it was constructed.
Domain::Domain(PDEData* run_context, const char* domain_name)
    : run(run_context),
      owner(static_cast<int16_t>(run_context ? run_context->slot_index : current_thread_index(-1))),
      joints(this),
      edges(&joints) {
    if (domain_name) name = domain_name;
    edges.owner = owner;
    loops.owner = owner;
    bounds.clear_box();
    bounds.reset();
    matmap.set_name("matmap");
    vedge.set_name("vedge");
    vface.set_name("vface");
    tablesurface.set_name("tablesurface");
    regionnames.set_name("regionnames");
    layernames.set_name("layernames");
    sheetnames.set_name("sheetnames");
    axiangle.set_name("axiangle");
}

Domain::~Domain() {
    if (sheet_fn) Free_Tree(&sheet_fn);
}

void Domain::copy(const Domain& other) {
    TRACE_OWNED("Domain::copy", owner);
    // short_copy sets nsheets from this domain's sheet names, so the old value is saved here and
    // put back afterwards.
    int own_sheets = nsheets;
    short_copy(other);
    nsheets = own_sheets;
    // Entities are copied in number order, joints first and then the edges, loops, regions and
    // faces that refer to one another by number.
    for (int i = 1; i <= other.joints.count(); ++i) joints.copy_joint(other.joints[i]);
    for (int i = 1; i <= other.edges.count(); ++i) Edge::copy_edge(edges, other.edges[i]);
    for (int i = 1; i <= other.loops.count(); ++i) loops.copy_loop(other.loops[i]);
    for (int i = 1; i <= other.regions.count(); ++i) regions.copy_region(other.regions[i]);
    for (int i = 1; i <= other.faces.count(); ++i) faces.copy_face(other.faces[i]);
    exclude_regions.assign(other.exclude_regions);
    joint_nodes.assign(other.joint_nodes);
    matmap.assign(other.matmap);
}

void Domain::short_copy(const Domain& other) {
    dim = other.dim;
    min_feature = other.min_feature;
    max_cell = other.max_cell;
    aspect = other.aspect;
    regular = other.regular;
    curved = other.curved;
    feature_induction = other.feature_induction;
    zperiodic = other.zperiodic;
    bounds = other.bounds;
    // Counts this domain's own sheet names, not those of the source.
    nsheets = sheetnames.length();
}

// ---- point location ----

int Domain::test_region(const DPoint2& point, int region) const {
    // Gives 1 inside, 0 on the boundary and -1 outside. The box has to be current, since a point
    // beyond it is refused before any edge is looked at.
    const Region& r = regions[region];
    const DRect3& box = r.box;
    if (r.loops.empty() || point.x < box.x0 || point.x > box.x1 || point.y < box.y0 || point.y > box.y1) return -1;
    int crossings = 0;
    for (int l : r.loops)
        for (int e : loops[std::abs(l)].edges) {
            // An edge answering 0 has the point on it within the fuzz and settles the matter at
            // once; positive answers are counted. A point in a hole that crosses one hole edge and
            // one outer edge counts 2, which is even and therefore outside, while a single
            // crossing means inside.
            int answer = edges[std::abs(e)].crossing(point, bounds.fuzz);
            if (answer == 0) return 0;
            if (answer > 0) ++crossings;
        }
    return crossings % 2 ? 1 : -1;
}

int Domain::exclude_point(const DPoint2& point) const {
    // The first exclude region that contains or touches the point decides, so a result of 0 means
    // on its boundary and -1 means clear of them all.
    for (int r : exclude_regions)
        if (int answer = test_region(point, r); answer >= 0) return answer;
    return -1;
}

int Domain::find_region(const DPoint2& point) const {
    // Only a point strictly inside an exclusion is refused; one on its boundary may still belong
    // to an include region.
    if (!exclude_regions.empty() && exclude_point(point) == 1) return 0;
    // The later region wins a point on the boundary between two.
    for (int r = regions.count(); r >= 1; --r)
        if (regions[r].kind == includereg && test_region(point, r) >= 0) return r;
    return 0;
}

int Domain::find_region(double x, double y) const { return find_region(DPoint2{x, y}); }

int Domain::find_region(const DPoint2& point, double dx, double dy) const {
    // The point itself comes first, then its four neighbours at dx and dy. A point just off the
    // domain thus gets the region of the first neighbour that lies in one, and the order of the
    // tries settles which region wins.
    const DPoint2 tries[] = {point, {point.x + dx, point.y}, {point.x, point.y + dy}, {point.x - dx, point.y},
                             {point.x, point.y - dy}};
    for (const DPoint2& p : tries)
        if (int r = find_region(p)) return r;
    return 0;
}

// ---- names and numbers ----

int Domain::find_layer_name(const BString& text) const { return find_named(layernames, text); }

int Domain::find_sheet_name(const BString& text) const { return find_named(sheetnames, text); }

int Domain::find_region_name(const BString& text) const {
    for (int i = 1; i <= regionnames.length(); ++i)
        if (same_name(regionnames[i], text)) return i;
    return 0;
}

int Domain::find_region_tag(int tag) const {
    // Three complete passes give a strict priority: any tag match beats any base match, and the
    // plain region number comes last, for include regions only. With region 1 tagged 3, asking for
    // 3 gives 1 even if a region 3 exists.
    for (int i = 1; i <= regions.count(); ++i)
        if (regions[i].tag == tag) return i;
    for (int i = 1; i <= regions.count(); ++i)
        if (regions[i].base == tag) return i;
    if (tag >= 1 && tag <= regions.count() && regions[tag].kind == includereg) return tag;
    return 0;
}

void Domain::region_label(BString& label, int region, int layer) const {
    const Region& r = regions[region];
    // The number shown follows the same preference as find_region_tag: tag, then base, then the
    // region's own number.
    int shown = r.tag > 0 ? r.tag : r.base > 0 ? r.base : r.number;
    std::string layer_part;
    if (dim == 3) {
        bool named = layer >= 1 && layer <= layernames.length() && !layernames[layer].empty();
        layer_part = named ? format_text("Layer %d('%s')", layer, layernames[layer].c_str())
                           : format_text("Layer %d  ", layer);
    }
    std::string region_part = r.name.empty() ? format_text("Region %d", shown)
                                             : format_text("Region %d('%s')", shown, r.name.c_str());
    // The layer part is empty unless the domain is 3D, so a 2D label starts with the separating
    // blank, as in " Region 2"; a 3D one reads like "Layer 2('Top') Region 3('Core')".
    label = format_text("%s %s", layer_part.c_str(), region_part.c_str()).c_str();
}

void Domain::region_label(BString& label, int region) const { region_label(label, region, regions[region].layer); }

// ---- shared entities ----

int Domain::shared_edge(int kind_a, int a, int kind_b, int b, const DPoint3* near) const {
    // The near point matters only between two joints, the one pairing that can share several
    // edges. Pairings with any other kind give 0.
    if (kind_a == domain_joint && kind_b == domain_joint) return edge_between(a, b, near);
    if (kind_a == domain_joint && kind_b == domain_edge) return joints[a].has_edge(b);
    if (kind_a == domain_edge && kind_b == domain_joint) return joints[b].has_edge(a);
    if (kind_a == domain_edge && kind_b == domain_edge) return a == b ? a : 0;
    return 0;
}

// Two joints can be joined by more than one edge (a line and an arc make a D): then the
// edge nearest the point decides, where the first one shared would often be the wrong one.
int Domain::edge_between(int a, int b, const DPoint3* near) const {
    const LVector& at_a = joints[a].edges;
    int first = 0;
    // first is a position in joint a's edge list, not an edge number; the loop below resumes just
    // after it.
    for (int i = 1; i <= at_a.length() && first == 0; ++i) first = joints[b].has_edge(at_a[i]) ? i : 0;
    if (first == 0) return 0;
    int nearest = at_a[first];
    if (!near) return nearest;
    DPoint3 foot;
    double best = -1;
    for (int i = first + 1; i <= at_a.length(); ++i) {
        int e = at_a[i];
        if (!joints[b].has_edge(e)) continue;
        // A negative best means the first shared edge has not been measured yet, so a single
        // shared edge costs no distance computation. With edges 7 and 9 shared at distances 0.5
        // and 0.1, best starts at 0.5 and 9 then replaces 7; on a tie the earlier edge stays.
        if (best < 0) best = edges[nearest].distance_to(*near, foot, 0);
        double d = edges[e].distance_to(*near, foot, 0);
        if (d < best) {
            best = d;
            nearest = e;
        }
    }
    return nearest;
}

const LVector& Domain::entity_faces(int kind, int number) const {
    // Every kind other than a joint is read as an edge, so callers have to deal with faces before
    // they come here.
    return kind == domain_joint ? joints[number].faces : edges[number].faces;
}

bool Domain::entity_has_face(int kind, int number, int face) const {
    if (kind == domain_face) return number == face;
    return entity_faces(kind, number).find(face) != 0;
}

int Domain::shared_face(int kind_a, int a, int kind_b, int b) const {
    bool a_listed = kind_a == domain_joint || kind_a == domain_edge;
    bool b_listed = kind_b == domain_joint || kind_b == domain_edge;
    if (a_listed && b_listed) {
        // Several faces may be shared; the first in a's list is returned.
        for (int f : entity_faces(kind_a, a))
            if (entity_has_face(kind_b, b, f)) return f;
        return 0;
    }
    if (a_listed && kind_b == domain_face) return entity_has_face(kind_a, a, b) ? b : 0;
    if (kind_a == domain_face && b_listed) return entity_has_face(kind_b, b, a) ? a : 0;
    if (kind_a == domain_face && kind_b == domain_face) return a == b ? a : 0;
    return 0;
}

int Domain::common_face(int kind1, int n1, int kind2, int n2, int kind3, int n3) {
    // Leaves the faces common to all three entities in common_faces and returns their count. Both
    // work lists are members, so the next call overwrites the result; if any kind is 0 the list
    // stays empty.
    common_faces.resize(0);
    face_work.resize(0);
    const int kinds[3] = {kind1, kind2, kind3};
    const int numbers[3] = {n1, n2, n3};
    for (int k : kinds)
        if (k == 0) return 0;
    for (int i = 0; i < 3; ++i) {
        if (kinds[i] == domain_face)
            common_faces.push_nonzero(numbers[i]);
        else
            common_faces.merge_nonzero(entity_faces(kinds[i], numbers[i]));
    }
    // The candidates gathered above are a union, and each pass keeps those its entity has. For a
    // joint with faces 1, 2, 3, an edge with 2, 3 and face 3, the list goes from 1, 2, 3 to 2, 3
    // and then to 3.
    for (int i = 0; i < 3; ++i) {
        face_work.resize(0);
        for (int f : common_faces)
            if (entity_has_face(kinds[i], numbers[i], f)) face_work.push(f);
        common_faces.assign(face_work);
    }
    return common_faces.length();
}

int Domain::get_face_reference(int face) const {
    for (int r = 1; r <= regions.count(); ++r)
        for (int f : regions[r].faces)
            if (std::abs(f) == face) return f;
    Dialog::askok(nullptr, "Can't find face reference!");
    return 0;
}

// ---- derived data ----

void Domain::bound_regions() {
    for (int r = 1; r <= regions.count(); ++r) {
        // The box starts inverted, so the first merged edge box sets every side. The edges' own
        // boxes must be up to date before this runs.
        DRect3 box{kEmptyCorner, kEmptyCorner, kEmptyCorner, -kEmptyCorner, -kEmptyCorner, -kEmptyCorner};
        for (int l : regions[r].loops)
            for (int e : loops[std::abs(l)].edges) box.merge(edges[std::abs(e)].bbox);
        // The margin keeps points on or a hair beyond the outline from being refused by
        // test_region's box check before the edges can judge them.
        widen(box.x0, box.x1);
        widen(box.y0, box.y1);
        widen(box.z0, box.z1);
        regions[r].box = box;
    }
}

// ---- reports and views ----

void Domain::print_domain(FILE* file, const char* text_a, const char* text_b) const {
    std::fprintf(file, "%s %s ", text_a ? text_a : "", text_b ? text_b : "");
    std::fprintf(file,
                 "%dD DOMAIN @%p has %5d Regions, %5d Loops, %5d Faces, %5d Edges, %5d Joints, %d Periodics, %s %s\n",
                 dim, static_cast<const void*>(this), regions.count(), loops.count(), face_count(), edges.count(),
                 joints.count(), periodic_count(), zperiodic ? "ZPeriodic" : "", axial ? "Axial" : "");
    std::fprintf(file, "Bounds (%g,%g,%g) (%g,%g,%g)\n\n", bounds.box.x0, bounds.box.y0, bounds.box.z0,
                 bounds.box.x1, bounds.box.y1, bounds.box.z1);
    if (sheetnames.length() > 0) {
        // The longest sheet name sets the column width for surfaces and layers alike.
        int width = 0;
        for (int i = 1; i <= sheetnames.length(); ++i) width = std::max(width, sheetnames[i].length());
        for (int i = 1; i <= sheetnames.length(); ++i) {
            std::fprintf(file, "Extrusion Surface %d %-*s ", i, width, sheetnames[i].c_str());
            // Names, functions and layers are separate lists that may differ in length, so each
            // index is checked against its own list.
            if (i <= sheetfuns.count() && sheetfuns[i]) Tree::pretty_print(sheetfuns[i], file, ": ", "");
            std::fputc('\n', file);
            if (i <= layernames.length()) std::fprintf(file, "          Layer     %-*s\n", width, layernames[i].c_str());
        }
        std::fputc('\n', file);
    }
    for (int i = 1; i <= regions.count(); ++i) regions[i].print(file, *this);
    for (int i = 1; i <= loops.count(); ++i) loops[i].print(file, "", dim);
    for (int i = 1; i <= faces.count(); ++i) faces[i].print(file, *this);
    for (int i = 1; i <= edges.count(); ++i) edges[i].print_edge(file, *this);
    for (int i = 1; i <= joints.count(); ++i) joints[i].print_joint(file, *this);
}

// The 2D drawings are in domain_drawing.cpp, the status views in domain_status.cpp.

void Domain::show_point(const DPoint3& point, const char* mark, const char* message) const {
    TRACE_OWNED("Domain::show_point", owner);
    // The mark is drawn before the pause, so that it is on view along with the message.
    if (run && run->status_drawing) draw_marked_point(point, mark);
    if (!run) throw RTException(message, stop_exec);   // as a silent run stops
    run->pause_quit(message, false);
    run->autotransfer = false;
}


// ---- what the records ask of the domain ----

const char* Domain::coordinate_name(int i) const {
    // A non-empty name from the run wins over the default, so index 4 without one gives "R". An
    // index above 5 with no such name yields an empty string rather than null.
    if (run && i <= run->coordinate_names.length() && !run->coordinate_names[i].empty())
        return run->coordinate_names[i].c_str();
    return i >= 1 && i <= 5 ? kDefaultCoordinateNames[i - 1] : "";
}

int Domain::periodic_master(int map, int kind, int entity) const {
    // 0 answers both an unknown map and an entity kind that has no pair list.
    if (map < 1 || map > plist.count()) return 0;
    const Periodic& p = plist[map];
    switch (kind) {
        case domain_joint: return p.jointpairs.lookup(entity);
        case domain_edge: return p.edgepairs.lookup(entity);
        case domain_face: return p.facepairs.lookup(entity);
        default: return 0;
    }
}

void Domain::print_periodic_map(FILE* file, int map) const {
    if (map < 1 || map > plist.count()) return;
    // A static empty list gives the reference something lasting to bind to when there is no run or
    // no parse link.
    static const BStringVector no_names;
    const BStringVector& names = run && run->parse_link ? run->parse_link->record().variable_names : no_names;
    plist[map].print_map(file, names);
}

// ---- DomainList ----

int DomainList::add_domain(PDEData* run_context) {
    // The vector grows by kGrowth slots at a time. Its elements are pointers, so growing leaves
    // every Domain at its address and references to them hold. The returned count is also the new
    // domain's 1-based number.
    if (domains_.size() == domains_.capacity()) domains_.reserve(domains_.capacity() + kGrowth);
    domains_.push_back(std::make_unique<Domain>(run_context));
    return count();
}

Domain& DomainList::operator[](int i) {
    // Numbers start at 1 while the vector starts at 0; a number outside the list raises an error
    // before the access.
    if (i < 1 || i > count()) index_error(i, count(), "DomainList", "domain");
    return *domains_[i - 1];
}
