// PlotBase: the 2D plot mesh of a base. The cells the plot needs are marked in the
// computational mesh, copied into a PlotMesh, refined to the plot's resolution,
// linearised, trimmed to a zoom window and split at material interfaces. The copy of a
// marked part of a mesh serves the other builders and the exports too.
#include <cmath>

#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/finder.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// The first check-in of a loop falls at entity 4096, so shorter loops make none themselves.
constexpr int kCheckInterval = 4096;
constexpr double kCornerTolerance = 0.001;
constexpr int kRefinePasses = 10;

// The run's periodic check-in every 4096 entities of a loop.
void checkpoint(PDEData* run, int i) {
    if (run && i % kCheckInterval == 0) run->checkpoint();
}

// Leaves a mark for each of count entities, all cleared. Clearing matters because the marks are
// members reused from one plot mesh to the next; include_cell sets them afterwards.
void mark_all(BitVector& marks, int count) {
    marks.resize(count, count);
    marks.clear_all();
}

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

}  // namespace

// Expects keepbox and refmesh to be set already, which build_validated does. Refinement comes
// before linearisation because its size limit depends on the order of the computational mesh, and
// trimming follows so that it works on the finer cells.
void PlotBase::pmesh_from_cmesh(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::pmesh_from_cmesh", thread);
    map_2dplot_cells(mesh, e);
    pmesh = copy_pmesh(mesh, false);
    PlotMesh& plot = *pmesh;
    splittable = true;
    // With npointx zero or negative the mesh keeps its own cells, which also avoids the division
    // below.
    if (npointx > 0) {
        // The side of a square with keepbox's area. A 10 by 10 window widened by 5 % on each side
        // gives 11; with order 2 and npointx 50 the target size is 11 * 2 / 50 = 0.44.
        const double extent = std::sqrt((keepbox.x1 - keepbox.x0) * (keepbox.y1 - keepbox.y0));
        refine_2d_plotmesh(plot, extent * mesh.order / npointx);
    }
    plot.linearize(*mesh.ubasis);
    if (zoomed || smallframe) plot.trimbox(keepbox);
    plot.mesh_compress(0, false);
    // A boundary id on a side inside one material marks an interface the drawing shows.
    if (plot.validsides)
        for (int c = 1; c <= plot.ncells; ++c) {
            if (!live_cell(plot, c)) continue;
            for (int k = 1; k <= 3; ++k) {
                const int s = plot.sidix(c, k);
                const int d = plot.nabor(c, k);
                // A positive neighbour excludes both the outer boundary (0) and jump links
                // (negative). Sides between different materials are left unflagged here.
                if (s > 0 && plot.sbdid[s] > 0 && d > 0 && plot.cellmat[d] == plot.cellmat[c])
                    plot.sideflags[s] |= SideFlag::FEATURE;
            }
        }
    plot.replicate2(refmesh);
    if (pdelink) pdelink->checkpoint();
}

// Picks by one of three rules, tried in order: the cells of the listed regions, the cells that
// touch the window, or the whole live mesh. A region list takes precedence over the window, which
// then acts only through the later trim.
void PlotBase::map_2dplot_cells(CompMesh& mesh, Evaluator& e) {
    TRACE_OWNED("PlotBase::map_2dplot_cells", thread);
    mark_all(nodemarks, mesh.nnodes);
    mark_all(cellmarks, mesh.ncells);
    mark_all(sidemarks, mesh.nsides);
    if (OnRegion.length() > 0) {
        for (int c = 1; c <= mesh.ncells; ++c)
            if (live_cell(mesh, c) && OnRegion.find(static_cast<uint16_t>(mesh.cellreg[c])) > 0) include_cell(mesh, c);
    } else if (zoomed || smallframe) {
        for (int c = 1; c <= mesh.ncells; ++c) {
            checkpoint(pdelink, c);
            if (!live_cell(mesh, c)) continue;
            DPoint3 points[4];
            for (int k = 0; k < 3; ++k) points[k] = mesh.pos[mesh.nodix(c, k + 1)];
            // Besides the three vertices, a fourth point mapped into the cell is tested, so a cell
            // can be kept though its vertices all lie outside keepbox.
            points[3] = mesh.map_to_cell(c, e.element);
            // Taken by value, because a grid plot replaces the point with its mapped position
            // before the test.
            for (DPoint3 p : points) {
                if (gridplot && plotlink) p = gridmap(p, c, plotlink->function_forms, e);
                if (keepbox.contains(p)) {
                    include_cell(mesh, c);
                    break;
                }
            }
        }
        // include_box searches through this finder, so it has to be built first.
        Finder::build_finder(mesh.finder(), mesh, "map_2dplot_cells");
        // Catches cells that the point test misses: when one large cell encloses the whole box,
        // none of its four points need lie inside, yet each box corner is found in it.
        include_box(mesh, e.element.locator, ccorners, keepbox);
    } else {
        for (int c = 1; c <= mesh.ncells; ++c)
            if (live_cell(mesh, c)) include_cell(mesh, c);
    }
    if (pdelink) pdelink->checkpoint();
}

// Marks the cell together with its vertices and sides, since the copy takes each kind by its own
// marks. Marking a cell twice changes nothing.
void PlotBase::include_cell(const CoreMesh& mesh, int cell) {
    cellmarks.set(cell);
    for (int i = 1; i <= mesh.dim + 1; ++i) {
        nodemarks.set(mesh.nodix(cell, i));
        if (mesh.validsides && mesh.sidix(cell, i) > 0) sidemarks.set(mesh.sidix(cell, i));
    }
}

// Corners are stored from index 1 in the order lower left, lower right, upper right, upper left;
// element 0 is not used. A corner that lies in no cell gets 0.
void PlotBase::include_box(CoreMesh& mesh, Locator& locator, int corners[5], const DRect2& box) {
    const DPoint3 points[4] = {{box.x0, box.y0, 0}, {box.x1, box.y0, 0}, {box.x1, box.y1, 0}, {box.x0, box.y1, 0}};
    for (int k = 1; k <= 4; ++k) {
        int c = mesh.finder().find_cell(locator, points[k - 1], true, 0, 0, kCornerTolerance);
        if (c > 0)
            include_cell(mesh, c);
        else
            c = 0;
        corners[k] = c;
    }
}

namespace {

// The copy's parts, one per entity kind; map[old] is the new number, 0 not copied.
struct CopyMaps {
    LVector nodes, cells, sides, legs;
    CopyMaps(const CoreMesh& mesh) {
        nodes.resize(mesh.nnodes, mesh.nnodes);
        nodes.fill(0);
        cells.resize(mesh.ncells, mesh.ncells);
        cells.fill(0);
        sides.resize(mesh.nsides, mesh.nsides);
        sides.fill(0);
        legs.resize(mesh.nlegs, mesh.nlegs);
        legs.fill(0);
    }
};

// Dead entities may be included when the whole mesh is taken, so this is an upper bound on what is
// copied.
int count_chosen(const BitVector& marks, int count, bool whole) { return whole ? count : marks.count(); }

// Runs before the cells, which look up their vertices in maps.nodes. Skipping dead nodes makes the
// new numbers differ from the old ones even for a whole copy.
void copy_nodes(PlotMesh& plot, const CoreMesh& mesh, const BitVector& marks, bool whole, CopyMaps& maps) {
    PDEData* run = plot.run();
    plot.more_nodes(0, count_chosen(marks, mesh.nnodes, whole));
    for (int n = 1; n <= mesh.nnodes; ++n) {
        checkpoint(run, n);
        if (!(whole || marks.test(n)) || !(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        const int copy = plot.new_node(mesh.pos[n], mesh.nbdid[n]);
        plot.nodekind[copy] = mesh.nodekind[n];
        plot.nodeflags[copy] = mesh.nodeflags[n];
        maps.nodes[n] = copy;
    }
}

void copy_cells(PlotMesh& plot, const CoreMesh& mesh, const BitVector& marks, bool whole, CopyMaps& maps) {
    PDEData* run = plot.run();
    plot.more_cells(0, count_chosen(marks, mesh.ncells, whole));
    for (int c = 1; c <= mesh.ncells; ++c) {
        checkpoint(run, c);
        if (!(whole || marks.test(c)) || !live_cell(mesh, c)) continue;
        const int copy = plot.new_cell(mesh.cellreg[c]);
        plot.cellmat[copy] = mesh.cellmat[c];
        plot.cellflags[copy] = mesh.cellflags[c];
        for (int k = 1; k <= mesh.dim + 1; ++k) {
            const int v = maps.nodes[mesh.nodix(c, k)];
            if (v <= 0) continue;
            plot.nodix(copy, k) = v;
            plot.new_nodecell(v, copy);
        }
        // Records the source cell, so that a plot cell can be traced back to the computational
        // mesh.
        plot.REFCELL[copy] = c;
        maps.cells[c] = copy;
    }
    // Links to cells left out become boundary; a negative link stays a jump link.
    for (int c = 1; c <= mesh.ncells; ++c) {
        // A second loop is needed because a neighbour may have a higher number and not be copied
        // yet when its cell is. If old cell 7 became 3, a link 7 turns into 3 and -7 into -3; if
        // it was left out, both become 0.
        const int copy = maps.cells[c];
        if (copy == 0) continue;
        for (int k = 1; k <= mesh.dim + 1; ++k) {
            const int d = mesh.nabor(c, k);
            plot.nabor(copy, k) = d > 0 ? maps.cells[d] : d < 0 ? -maps.cells[-d] : 0;
        }
    }
}

void copy_sides(PlotMesh& plot, const CoreMesh& mesh, const BitVector& marks, bool whole, CopyMaps& maps) {
    PDEData* run = plot.run();
    for (int s = 1; s <= mesh.nsides; ++s) {
        checkpoint(run, s);
        if (!(whole || marks.test(s)) || !(mesh.sideflags[s] & SideFlag::LIVE)) continue;
        const int a = mesh.sidecells(s, 1), b = mesh.sidecells(s, 2);
        int first = a > 0 ? maps.cells[a] : 0;
        int second = b > 0 ? maps.cells[b] : 0;
        // Keeps the first cell of a copied side nonzero. With cells 5 and 9, where 5 was left out
        // and 9 became 4, the side is made as (4, 0). A side with neither cell copied is dropped.
        if (first == 0) std::swap(first, second);
        if (first == 0) continue;
        const int copy = plot.new_side(first, second);
        plot.sidekind[copy] = mesh.sidekind[s];
        plot.sbdid[copy] = mesh.sbdid[s];
        plot.sideflags[copy] = mesh.sideflags[s];
        if (mesh.dim == 2 && mesh.curved && plot.curved && s <= mesh.bulge.length()) plot.bulge[copy] = mesh.bulge[s];
        maps.sides[s] = copy;
        // Sets the reverse link: each copied cell finds which of its local sides was the old one
        // and stores the new number there.
        for (int old : {a, b}) {
            if (old <= 0 || maps.cells[old] == 0) continue;
            for (int k = 1; k <= mesh.dim + 1; ++k)
                if (mesh.sidix(old, k) == s) plot.sidix(maps.cells[old], k) = copy;
        }
    }
}

void copy_legs(PlotMesh& plot, const CoreMesh& mesh, const BitVector& marks, bool whole, CopyMaps& maps) {
    PDEData* run = plot.run();
    for (int l = 1; l <= mesh.nlegs; ++l) {
        checkpoint(run, l);
        if (!(whole || marks.test(l)) || !(mesh.legflags[l] & LegFlag::LIVE)) continue;
        const int copy = plot.new_leg(0, 0);
        // A leg can be shared by any number of cells, so it is created without cells and the
        // copied ones are added one at a time.
        const LVector& cells = mesh.legcells[l];
        for (int i = 1; i <= cells.length(); ++i) {
            const int old = cells[i];
            if (old <= 0 || maps.cells[old] == 0) continue;
            plot.add_legcell(copy, maps.cells[old]);
            for (int k = 1; k <= 6; ++k)
                if (mesh.legix(old, k) == l) plot.legix(maps.cells[old], k) = copy;
        }
        plot.legkind[copy] = mesh.legkind[l];
        plot.lbdid[copy] = mesh.lbdid[l];
        plot.legflags[copy] = mesh.legflags[l];
        if (mesh.dim == 3 && mesh.curved && plot.curved && l <= mesh.bulge.length()) plot.bulge[copy] = mesh.bulge[l];
        maps.legs[l] = copy;
    }
}

}  // namespace

// Copies live entities only, either the marked ones or, with whole, all of them. Nodes, cells,
// then sides and legs is a required order, as each step reads the maps filled before it. The
// caller owns the result.
StageOwner<PlotMesh> PlotBase::copy_pmesh(const CompMesh& mesh, bool whole) {
    TRACE_OWNED("PlotBase::copy_pmesh", thread);
    StageOwner<PlotMesh> made = make_stage<PlotMesh>(mesh.context, mesh.dim, mesh.domain);
    PlotMesh& plot = *made;
    plot.thread = thread;
    plot.validsides = mesh.validsides;
    plot.validlegs = mesh.validlegs;
    plot.select_basis(mesh.dim, mesh.order, mesh.gorder);
    if (mesh.domain) {
        plot.region_count = mesh.domain->regions.count();
        plot.material_count = mesh.domain->nmaterials;
    }
    // Only the address is kept, so the source mesh has to outlive its use through the copy.
    plot.source_mesh = &mesh;
    plot.coordinate_count = mesh.dim;
    CopyMaps maps(mesh);
    copy_nodes(plot, mesh, nodemarks, whole, maps);
    copy_cells(plot, mesh, cellmarks, whole, maps);
    // Translates the window's corner cells to the copy's numbering; 0 means no cell was found
    // there or it was not copied.
    for (int k = 1; k <= 4; ++k) pcorners[k] = ccorners[k] > 0 ? maps.cells[ccorners[k]] : 0;
    if (mesh.validsides) copy_sides(plot, mesh, sidemarks, whole, maps);
    if (mesh.validlegs) copy_legs(plot, mesh, legmarks, whole, maps);
    return made;
}

// Splits cells above the area limit in repeated passes, stopping early once a pass splits nothing.
// After ten passes larger cells may remain.
void PlotBase::refine_2d_plotmesh(PlotMesh& mesh, double size) {
    TRACE_OWNED("PlotBase::refine_2d_plotmesh", thread);
    // The area of a right triangle with two legs of the given size: 0.44 gives 0.0968.
    const double limit = 0.5 * size * size;
    for (int pass = 1; pass <= kRefinePasses; ++pass) {
        bool split = false;
        // Fixed before the loop, so cells added during a pass are first examined in the next one.
        const int count = mesh.ncells;
        for (int c = 1; c <= count; ++c) {
            checkpoint(pdelink, c);
            if (!live_cell(mesh, c)) continue;
            // A reference into pos, used only before split_cell, which may add nodes, and taken
            // afresh for the next cell.
            const DPoint3& a = mesh.pos[mesh.nodix(c, 1)];
            const double area = std::fabs(a.triangle_area_xy(mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)]));
            if (area > limit && mesh.split_cell(c) > 0) split = true;
        }
        if (!split) return;
    }
}
