// Finder: which cell of a whole mesh holds a point. A box tree (halving intervals in 1D,
// a quadtree in 2D, an octree in 3D) over the centres of the cells, in which every leaf
// names one cell; a query descends to the point's leaf and walks from that leaf's cell
// through the neighbours (CoreMesh::search_cell) to the cell that holds the point:
//
//     int c = mesh.finder().find_cell(element.locator, point, true, 0, 0, 1e-6);
//     // c > 0: the point lies in cell c, and the Locator is localised there;
//     // c < 0: the point lies outside the mesh, -c is the nearest cell found.
//
// Each mesh owns one, built on first use and cleared whenever its cells change. Several
// threads may query one Finder, each with a Locator of its own: the first query builds
// the tree under the lock, and queries after that only read it.
#pragma once

#include <atomic>
#include <cstdio>
#include <vector>

#include "baselib/containers/integer_matrices.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/locks.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"

class Locator;

class Finder {
public:
    // Empty, not built, named "Nameless"; the mesh it searches (null: build_finder's).
    explicit Finder(CoreMesh* owner = nullptr);
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    // Releases the tree; the next query builds it again.
    void clear();
    // Builds the tree of the mesh unless it is built; a name replaces the Finder's.
    static void build_finder(Finder& finder, CoreMesh& mesh, const char* name);
    // The cell holding the point within the tolerance (> 0), with the Locator localised
    // in the cell returned; -c when the point lies outside the mesh, c the nearest cell
    // found; 0 for a mesh without cells. exhaustive tries every cell before the answer
    // is "outside". With a region given, a point within the tolerance of a side goes to
    // the cell across it when only that cell lies in the region.
    int find_cell(Locator& locator, const DPoint3& point, bool exhaustive, int level, int region, double tolerance);
    // The walk from a given cell; find_cell (region 0) when it finds none.
    int find_cell_from(Locator& locator, const DPoint3& point, int start, bool exhaustive, int level,
                       double tolerance);
    // From a box down to the leaf that holds the point (lower child on a centre plane).
    int descend(const DPoint3& point, int box) const;
    // "\n%s FINDER LIST (%% = split box)\n", a header, one line per box.
    void print(FILE* file, const char* title) const;

    // Building steps: a cell into the subtree of a box, and the empty leaves of a box's
    // subtree given the nearest cell listed under their parent.
    void insert(int cell, int box);
    void fill_empty(int box, std::vector<int>& list);

    std::atomic<bool> built{false};
    int32_t dim = 0;
    int32_t nchild = 0;
    std::atomic<int32_t> finds{0};   // find_cell calls
    std::atomic<int32_t> scans{0};   // exhaustive scans among them
    CoreMesh* mesh = nullptr;        // not owned
    BMutex lock;
    BString name;
    DPoint3Vector boxctr;
    DPoint3Vector boxdelta;
    LVector kbox;                    // -1 split; else the leaf's cell, 0 when empty
    LMatrix subbox;                  // the children of a split box
    DPoint3Vector ctroid;            // cell centres while building

private:
    void build(CoreMesh& on);
    int add_box(const DPoint3& centre, const DPoint3& delta);
    bool keeps_out(int cell, int other, int leaf) const;
    int scan_cells(Locator& locator, const DPoint3& point, int walk_end, double tolerance);
    int prefer_region(Locator& locator, const DPoint3& point, int cell, int region, double tolerance);
    void localise_in(Locator& locator, const DPoint3& point, int cell);
    void build_scan_index();
    int index_bucket(const DPoint3& point) const;

    // The scan's index of cell boxes: a uniform grid whose buckets list, in cell order,
    // the cells whose box (widened by kIndexReach of its diagonal) meets the bucket. A
    // cell that holds a point within a tolerance up to kIndexReach lies in the point's
    // bucket, so scanning the bucket finds the same first cell as scanning every cell.
    static constexpr double kIndexReach = 0.1;
    std::atomic<bool> index_built_{false};
    bool index_usable_ = false;
    DRect3 index_box_;
    int index_n_[3] = {1, 1, 1};
    double index_size_[3] = {1, 1, 1};
    std::vector<int> index_first_;
    std::vector<int> index_cells_;
};

// What a mesh owns for evaluation: its scratch Element and its Finder.
class MeshTools : public MeshAttachments {
public:
    explicit MeshTools(CoreMesh& mesh) : finder(&mesh) {}
    void rebind_element(CoreMesh& mesh) override { element.attach(mesh); }
    void mark_finder_stale() override { finder.clear(); }
    Element element;
    Finder finder;
};
