/*
 * Creates, compares, merges and destroys the bases that plots draw from. A base enters the list
 * through push, which gives it its slot as its number; assign_plotbase then tests it with
 * same_domain against the earlier ones and keeps just one of two equal bases. Slots are numbered
 * from 1, and slot 0 stays unused. Two bases may hold the same VS tree, so a base leaves the list
 * through PlotBaseList::destroy, which detaches shared trees before the delete. Staleness is only
 * the flag pvalid: clearing it leaves the old mesh in place.
 */
#include "output/plots/plot_base.h"

#include <cstring>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree.h"

namespace {

// The context found is dereferenced at once, so a base or a list must be constructed on a thread
// that has one.
int16_t calling_thread() { return static_cast<int16_t>(find_thread_context(-1)->index); }

// Structural equality where two absent trees are equal.
bool same_or_absent(const Tree* a, const Tree* b) {
    // With one tree absent the result is false, and same_tree is never handed a null.
    if (!a || !b) return a == b;
    return Tree::same_tree(a, b);
}

// The same numbers in any order.
bool same_members(const NVector& newest, const NVector& candidate) {
    // The search below runs one way only, so without this test {3} would match {3, 7}. Two empty
    // lists match.
    if (newest.length() != candidate.length()) return false;
    for (int i = 1; i <= newest.length(); ++i)
        if (!candidate.find(newest[i])) return false;
    return true;
}

// Exact comparison with no tolerance: boxes that differ in the last bit count as different.
bool same_box(const DRect3& a, const DRect3& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.z0 == b.z0 && a.x1 == b.x1 && a.y1 == b.y1 && a.z1 == b.z1;
}

// The bounds are inverted on purpose, so that the first point taken in by minimum and maximum sets
// both ends: x = 3 gives x0 = min(1e300, 3) = 3 and x1 = max(-1e300, 3) = 3.
void make_empty(DRect3& box) {
    box.x0 = box.y0 = box.z0 = PlotBase::kEmptyLow;
    box.x1 = box.y1 = box.z1 = PlotBase::kEmptyHigh;
}

// Takes the pointer by reference and leaves it null, so freeing the same field again does nothing.
// pbinit and the destructor can therefore both free the path and VS trees.
void free_tree(Tree*& tree) {
    if (tree) Free_Tree(&tree);
    tree = nullptr;
}

}  // namespace

// ---- the base ----

PlotBase::PlotBase(PDEData* link, int index) : pdelink(link), thread(calling_thread()), pbasenum(index) {}

PlotBase::~PlotBase() {
    TRACE_OWNED("PlotBase::~PlotBase", thread);
    pmesh.reset();
    free_owned_trees();
}

// Frees whatever tree pointers are still set. A VS tree that another base holds must have been set
// to null before this runs; PlotBaseList::destroy sees to that.
void PlotBase::free_owned_trees() {
    free_tree(cutplanetree);
    free_tree(cutplanenormal);
    free_tree(xtree);
    free_tree(ytree);
    free_tree(gonxtree);
    free_tree(gonytree);
    free_tree(gonztree);
    free_tree(fromtree);
    free_tree(totree);
}

void PlotBase::pbinit(int count, bool split, const TextLoc& statement) {
    TRACE_OWNED("PlotBase::pbinit", thread);
    pvalid = false;
    oncutplane = false;
    zoomed = false;
    fromto = false;
    // Dropped without freeing, because these trees belong to the statement.
    zxtree = zytree = zztree = zdxtree = zdytree = zdztree = nullptr;
    // The path and VS trees are the base's own: a base set up again frees them.
    free_tree(fromtree);
    free_tree(totree);
    free_tree(xtree);
    free_tree(ytree);
    splittable = split;
    fullgrid = true;
    npointx = count;
    npointy = npointz = 0;
    onloop = onsurface = 0;
    axistag = 0;
    OnRegion = NVector();
    OnLayer = NVector();
    // The window starts inverted, ready to be extended by points; a zeroed box would wrongly take
    // in the origin.
    make_empty(zoombox);
    place = statement;
    byregion = false;
    std::memset(ccorners, 0, sizeof ccorners);
    std::memset(pcorners, 0, sizeof pcorners);
}

void PlotBase::set_flat_plane() {
    static constexpr double kPlaneZ0[4] = {0, 0, 1, 0};              // a, b, c, d of z = 0
    static constexpr double kUnrotated[6] = {1, 0, 0, 0, 1, 0};      // plot x = x, plot y = y
    // Both arrays are used from index 1, hence the shift. With these rows the point (3, 5, 7) has
    // plot x = 1*3 + 0*5 + 0*7 = 3 and plot y = 0*3 + 1*5 + 0*7 = 5.
    for (int i = 0; i < 4; ++i) pcoef[i + 1] = kPlaneZ0[i];
    for (int i = 0; i < 6; ++i) pmatrix[i + 1] = kUnrotated[i];
}

// A match lets one base, with its one mesh, serve both plots. A new field that changes the domain
// or the mesh therefore needs a test here, or plots that differ in it will be merged. Optional
// parts are compared only when their flag is set, so a leftover value behind a cleared flag does
// not prevent a match.
bool PlotBase::same_domain(const PlotBase& c) const {
    if (npointx != c.npointx || npointy != c.npointy || npointz != c.npointz || onloop != c.onloop) return false;
    if (!same_members(OnRegion, c.OnRegion) || !same_members(OnLayer, c.OnLayer)) return false;
    if (onsurface != c.onsurface || arraygrid != c.arraygrid || matrixgrid != c.matrixgrid) return false;
    // VS arrays match only as the same tree objects.
    if (arraygrid && (!c.xtree || c.xtree != xtree)) return false;
    // Absent trees never match here: a matrix grid needs both VS trees present and identical in
    // the two bases.
    if (matrixgrid && (!c.xtree || !ytree || c.xtree != xtree || c.ytree != ytree)) return false;
    if (splittable != c.splittable || gridplot != c.gridplot) return false;
    if (zoomed != c.zoomed || zoomfit != c.zoomfit) return false;
    // The window is compared by its expressions, not by zoombox. Each statement brings its own
    // trees, so they are compared by structure rather than by address.
    if (zoomed) {
        const Tree* mine[6] = {zxtree, zdxtree, zytree, zdytree, zztree, zdztree};
        const Tree* theirs[6] = {c.zxtree, c.zdxtree, c.zytree, c.zdytree, c.zztree, c.zdztree};
        for (int i = 0; i < 6; ++i)
            if (!same_or_absent(mine[i], theirs[i])) return false;
    }
    if (framed != c.framed || (framed && !same_box(framebox, c.framebox))) return false;
    if (vectors != c.vectors || fromto != c.fromto) return false;
    if (fromto && (!same_or_absent(fromtree, c.fromtree) || !same_or_absent(totree, c.totree))) return false;
    if (oncutplane != c.oncutplane || (oncutplane && !same_or_absent(cutplanetree, c.cutplanetree))) return false;
    if (byregion != c.byregion) return false;
    return same_or_absent(gonxtree, c.gonxtree) && same_or_absent(gonytree, c.gonytree) &&
           same_or_absent(gonztree, c.gonztree);
}

void PlotBase::print(FILE* file, const char* caption) const {
    // A null caption is replaced because passing null to %s is undefined. Trees and meshes are
    // printed as addresses, which shows when two bases hold the same tree.
    std::fprintf(file, "%p %s\n", static_cast<const void*>(this), caption ? caption : "");
    std::fprintf(file, "pbasenum=%d npointx=%d ,npointy=%d ,npointz=%d ,onloop=%d ,onsurface=%d ,numgroup=%d\n",
                 pbasenum, npointx, npointy, npointz, onloop, onsurface, numgroup);
    OnRegion.print_row(file, "OnRegion", 7, 10);
    OnLayer.print_row(file, "OnLayer", 7, 10);
    std::fprintf(file,
                 "pvalid=%d oncutplane=%d zoomed=%d zoomfit=%d framed=%d fromto=%d vectors=%d splittable=%d fullgrid=%d\n",
                 pvalid, oncutplane, zoomed, zoomfit, framed, fromto, vectors, splittable, fullgrid);
    std::fprintf(file, "closed=%d byregion=%d arraygrid=%d matrixgrid=%d rightnormal=%d\n", closed, byregion,
                 arraygrid, matrixgrid, rightnormal);
    std::fprintf(file, "normaltag=%d axistag=%d\n", normaltag, axistag);
    std::fprintf(file, "cbasis=%d pbasis=%d\n", cbasis, pbasis);
    std::fprintf(file, "zxtree=%p zytree=%p zztree=%p zdxtree=%p zdytree=%p zdztree=%p\n",
                 static_cast<const void*>(zxtree), static_cast<const void*>(zytree), static_cast<const void*>(zztree),
                 static_cast<const void*>(zdxtree), static_cast<const void*>(zdytree),
                 static_cast<const void*>(zdztree));
    zoombox.print(file, "zoombox", "\n");
    framebox.print(file, "framebox", "\n");
    keepbox.print_corners(file, "keepbox", "\n");
    fitbox.print_corners(file, "fitbox", "\n");
    plotbox.print_corners(file, "plotbox", "\n");
    cfdelta.print(file, "cfdelta", "\n", 12, 3);
    std::fprintf(file, "vxspace=%g vyspace=%g\n", vxspace, vyspace);
    std::fprintf(file, "filename=%s\naxlabel=%s\naylabel=%s\n", filename.c_str(), axlabel.c_str(), aylabel.c_str());
    std::fprintf(file, "pdelink=%p refmesh=%p pmesh=%p\n", static_cast<const void*>(pdelink),
                 static_cast<const void*>(refmesh), static_cast<const void*>(pmesh.get()));
    surfweight.print_row(file, "surfweight", 10, 10);
    cutplane.print(file, "cutplane");
    std::fprintf(file, "cutplanetree=%p xtree=%p ytree=%p gonxtree=%p gonytree=%p gonztree=%p\n",
                 static_cast<const void*>(cutplanetree), static_cast<const void*>(xtree),
                 static_cast<const void*>(ytree), static_cast<const void*>(gonxtree),
                 static_cast<const void*>(gonytree), static_cast<const void*>(gonztree));
    std::fprintf(file, "cutplanenormal=%p\n", static_cast<const void*>(cutplanenormal));
    // The loops start at 0, so the dump also shows slot 0, which the 1-based arrays leave unused.
    for (int i = 0; i < 5; ++i) std::fprintf(file, "pcoef[%d]=%g    qcoef[%d]=%g\n", i, pcoef[i], i, qcoef[i]);
    for (int i = 0; i < 7; ++i) std::fprintf(file, "pmatrix[%d]=%g    bmatrix[i][%d]=%g\n", i, pmatrix[i], i, bmatrix[i]);
    for (int i = 0; i < 5; ++i) std::fprintf(file, "ccorners[%d]=%d    pcorners[%d]=%d\n", i, ccorners[i], i, pcorners[i]);
    std::fprintf(file, "eleng=%g    emin=%g    emax=%g    edist=%g\n", eleng, emin, emax, edist);
    epoint1.print(file, "epoint1", "\n", 12, 3);
    epoint2.print(file, "epoint2", "\n", 12, 3);
    edir.print(file, "edir", "\n", 12, 3);
    meshbox.print(file, "meshbox", "\n");
    std::fprintf(file, "fromtree=%p   totree=%p\n", static_cast<const void*>(fromtree), static_cast<const void*>(totree));
    plotfaces.print_row(file, "plotfaces", 7, 10);
    plotregions.print_row(file, "plotregions", 7, 10);
    if (report_flags::flush()) std::fflush(file);
}

// ---- the list ----

PlotBaseList::PlotBaseList() : thread_(calling_thread()) {}

// Only the pointers move, so a PlotBase* obtained earlier stays valid when the list grows.
void PlotBase::resize(PlotBaseList& list, int count, int capacity) {
    TRACE_OWNED("PlotBase::resize", list.thread_);
    int n = std::max(count, capacity);
    if (n != list.capacity_) {
        // One slot more than the capacity, because slot 0 is unused; the parentheses set every
        // slot to null, which destroy and forget_shared_trees rely on to recognise an empty one.
        PlotBase** grown = new PlotBase*[n + 1]();
        if (list.items_)
            for (int i = 0; i <= std::min(list.capacity_, n); ++i) grown[i] = list.items_[i];
        delete[] list.items_;
        list.items_ = grown;
        list.capacity_ = n;
    }
    list.count_ = count;
}

PlotBase* PlotBase::push(PlotBaseList& list, PDEData* pdelink) {
    TRACE_OWNED("PlotBase::push", list.thread_);
    // The first push finds 0 >= 0 and makes room for 32 bases; the 33rd finds 32 >= 32 and raises
    // the capacity to 64.
    if (list.count_ >= list.capacity_) resize(list, list.count_, list.capacity_ + PlotBaseList::kGrowth);
    int n = list.count_ + 1;
    list.items_[n] = new PlotBase(pdelink, n);
    // Raised only after the base is stored, so if the construction throws, the count still covers
    // just the bases held.
    list.count_ = n;
    return list.items_[n];
}

void PlotBase::release(PlotBaseList& list) {
    TRACE_OWNED("PlotBase::release(PlotBaseList)", list.thread_);
    // count_ keeps its old value during the loop, so forget_shared_trees meets slots already
    // emptied and skips them. A VS tree held by several bases is freed with the last of them.
    for (int i = list.count_; i >= 1; --i) list.destroy(i);
    delete[] list.items_;
    // Null and zero make a second release harmless, such as the one from the list's destructor
    // after an explicit call.
    list.items_ = nullptr;
    list.count_ = list.capacity_ = 0;
}

// The caller must go on with the returned pointer, since the one push gave may have been deleted.
// With three bases where the third equals the first, slot 3 is emptied, the count drops to 2 and
// base 1 is returned; the next push uses number 3 again. An empty list gives null.
PlotBase* PlotBase::assign_plotbase(PlotBaseList& list) {
    TRACE_OWNED("PlotBase::assign_plotbase", list.thread_);
    int newest = list.count_;
    if (newest < 1) return nullptr;
    for (int i = 1; i < newest; ++i) {
        if (!list.items_[newest]->same_domain(*list.items_[i])) continue;
        // A VS match means both bases hold the same tree object, so the newest must go through
        // destroy; a plain delete would free a tree the earlier base still uses.
        list.destroy(newest);
        list.count_ = newest - 1;
        return list.items_[i];
    }
    return list.items_[newest];
}

void PlotBase::invalidate_plotmeshes(PlotBaseList& list) {
    for (int i = 1; i <= list.count_; ++i) list.items_[i]->pvalid = false;
}

void PlotBase::invalidate_ongrids(PlotBaseList& list) {
    for (int i = 1; i <= list.count_; ++i) {
        PlotBase* base = list.items_[i];
        // Any one of the three expressions is enough; bases without them keep their mesh.
        if (base->gonxtree || base->gonytree || base->gonztree) base->pvalid = false;
    }
}

// ---- shared trees ----

void PlotBaseList::forget_shared_trees(int i) {
    PlotBase* base = items_[i];
    for (int j = 1; j <= count_; ++j) {
        const PlotBase* other = items_[j];
        // Skips the base itself, whose own pointers would always match, and the slots emptied
        // during a release.
        if (j == i || !other) continue;
        // Each tree is looked for in both fields of the other base, since one base's xtree may be
        // another's ytree. Setting the pointer to null here gives up ownership, and the other base
        // will free the tree.
        if (base->xtree && (other->xtree == base->xtree || other->ytree == base->xtree)) base->xtree = nullptr;
        if (base->ytree && (other->xtree == base->ytree || other->ytree == base->ytree)) base->ytree = nullptr;
    }
}

void PlotBaseList::destroy(int i) {
    if (!items_[i]) return;
    // Must come before the delete, because the destructor frees every owned tree still set.
    forget_shared_trees(i);
    delete items_[i];
    // Leaves the slot recognisably empty; lowering count_ is up to the caller.
    items_[i] = nullptr;
}
