// The mesh re-import: the checks of the stored header and domain tables, then the
// nodes, sides and cells copied in the stored order with flat renumbering maps, the
// bulges, the border lists and the node scales, the ties across periodic and contact
// boundaries, and the stored time and histories.
#include "output/transfer/mesh_import.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "language/descriptor/parse_context.h"
#include "output/plots/plot.h"
#include "output/plots/plot_list.h"
#include "output/plots/status_mesh.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/status_charts.h"
#include "drawing/fdrawing.h"

namespace {

// Bit mask handed to check_mesh at the end of importmesh, which ORs CompMesh::kCheckPeriodics into
// it when the mesh has ties.
constexpr int kImportCheck = 23;
// Length of a mesh control's location row: region, loop, layer and surface, in that order. The
// local row and the stored tags are both laid out to this length before they are compared.
constexpr int kPlaces = 4;
// Relative tolerance, used two ways: differ() scales it by the sum of both magnitudes, while
// check_arc scales it by the arc's radius.
constexpr double kRelative = 1e-4;
// Unlike kRelative this is an absolute distance in domain coordinates, so it doesn't grow with the
// size of the model.
constexpr double kRotationTolerance = 1e-6;

// Yields null when the mesh has no run or the run has no job thread. note() then drops its text,
// so callers can log without testing for a file first.
FILE* log_file(const CompMesh& mesh) {
    PDEData* run = mesh.run();
    return run && run->job_thread ? run->job_thread->debug_file() : nullptr;
}

void note(const CompMesh& mesh, const std::string& text) {
    if (FILE* f = log_file(mesh)) {
        std::fputs(text.c_str(), f);
        if (report_flags::flush()) std::fflush(f);
    }
}

// The running count of imported entities; the run is asked about interrupts about a
// hundred times over the whole import.
class Progress {
public:
    // The step is an integer division, so a total below 100 gives a step of 0 and every tick
    // reports. With a total of 250 the step is 2, and reports come at counts 3, 5, 7 and so on.
    // Each importer creates its own Progress, so the count starts again for nodes, sides, legs and
    // cells.
    Progress(CompMesh& mesh, int total) : mesh_(mesh), step_(total / 100) {}
    void tick() {
        if (++count_ <= last_ + step_) return;
        last_ += step_;
        // The gauge and the run are both optional here; a mesh with neither still counts along
        // silently.
        if (mesh_.gauge) mesh_.gauge->update(count_);
        if (PDEData* run = mesh_.run()) run->checkpoint();
    }

private:
    CompMesh& mesh_;
    int step_;
    int count_ = 0;
    int last_ = 0;
};

// Null when the run has no parse link; check_automesh_header then takes the run to have no mesh
// controls.
const ParseRecord* record_of(const PDEData& run) { return run.parse_link ? &run.parse_link->record() : nullptr; }

// Reduces a flag or a masked bit to 0 or 1. The stored rows hold 0 or 1, while an expression such
// as flags & edge_jump yields the mask's own value, so a direct comparison could fail for equal
// states.
int bit(int value) { return value != 0 ? 1 : 0; }

double distance(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The bound is the sum of both magnitudes times kRelative. For 1.0 and 1.0001 the gap 0.0001 is
// under about 0.0002, so they agree; 1.0 and 1.0003 differ. Two zeros agree because the comparison
// is strict, while zero against a nonzero value differs however small that value is.
bool differ(double a, double b) { return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * kRelative; }

// The first node of joint j's node list, 0 when it has none.
int joint_node(const CompMesh& mesh, int j) {
    // The range test comes first so that a joint number of 0, or one past the list, gives 0
    // instead of indexing jnodelist out of range.
    if (j < 1 || j > mesh.jnodelist.length() || mesh.jnodelist[j].length() == 0) return 0;
    return mesh.jnodelist[j][1];
}

// The nodes of edge e in order from its first joint: the joint nodes at the ends and
// the edge's own nodes by their distance from the first (a 1D edge is straight).
void one_line_nodelist(CompMesh& mesh, int e) {
    const Edge& edge = mesh.domain->edges[e];
    LVector& list = mesh.enodelist[e];
    // Emptied before the alive test, so a dead edge ends up with an empty list and keeps nothing
    // from an earlier build.
    list.resize(0);
    if (!(edge.flags & edge_alive)) return;
    const DPoint3 start = mesh.domain->joints[edge.j1].pos;
    std::vector<std::pair<double, int>> inner;
    // Scans the whole node table for each edge. Joint nodes are left out by their kind and are
    // added at the two ends below, so they don't appear twice.
    for (int n = 1; n <= mesh.nnodes; ++n)
        if ((mesh.nodeflags[n] & NodeFlag::LIVE) && mesh.nodekind[n] == NodeKind::Edge && mesh.nbdid[n] == e)
            inner.emplace_back(distance(mesh.pos[n], start), n);
    // Pairs sort by distance and then by node number. With node 7 at 0.5 and node 9 at 0.25 from
    // the first joint, the list becomes first joint node, 9, 7, last joint node.
    std::sort(inner.begin(), inner.end());
    if (int first = joint_node(mesh, edge.j1)) list.push(first);
    for (const auto& entry : inner) list.push(entry.second);
    if (int last = joint_node(mesh, edge.j2)) list.push(last);
}

// Needs jnodelist in place, because the end nodes of every edge are looked up there; importmesh
// calls build_jnodelist first.
void build_line_nodelists(CompMesh& mesh) {
    const int edges = mesh.domain->edges.count();
    mesh.enodelist.Resize(edges, 0);
    for (int e = 1; e <= edges; ++e) one_line_nodelist(mesh, e);
}

// The live joint sides of a 1D mesh at joint j with their cells and local sides.
void joint_sides(const CompMesh& mesh, int j, std::vector<std::pair<int, int>>& ends) {
    // Cleared here because the caller reuses one vector for all jump joints.
    ends.clear();
    for (int s = 1; s <= mesh.nsides; ++s) {
        if (!(mesh.sideflags[s] & SideFlag::LIVE) || mesh.sidekind[s] != NodeKind::Joint || mesh.sbdid[s] != j)
            continue;
        // The side's first cell is the one recorded, and the loop below finds which of its two
        // local sides is this side. A side without a cell adds nothing to the list.
        const int c = mesh.sidecells(s, 1);
        for (int k = 1; k <= 2 && c > 0; ++k)
            if (mesh.sidix(c, k) == s) ends.emplace_back(c, k);
    }
}

// A 1D file keeps no links across a contact point: the two cells that end on their own
// copies of the joint's node link each other with negated neighbours, and their end
// sides become mutual images, as the contact split leaves them.
void tie_line_contacts(CompMesh& mesh) {
    std::vector<std::pair<int, int>> ends;
    for (int j : mesh.domain->jump_joints) {
        joint_sides(mesh, j, ends);
        // A tie needs exactly two cell ends at the joint. A joint with fewer or more is left as it
        // is.
        if (ends.size() != 2) continue;
        const auto [c, kc] = ends[0];
        const auto [b, kb] = ends[1];
        // The minus sign marks a neighbour across a tie, as opposed to one that shares the node.
        // If cell 4 ends at the joint with local side 2 and cell 5 begins there with local side 1,
        // nabor(4, 2) becomes -5 and nabor(5, 1) becomes -4.
        mesh.nabor(c, kc) = -b;
        mesh.nabor(b, kb) = -c;
        const int s = mesh.sidix(c, kc), t = mesh.sidix(b, kb);
        mesh.sideimage[s] = t;
        mesh.sideimage[t] = s;
    }
}

// The ties across periodic and contact boundaries, as generation leaves them. A 2D or 3D
// file keeps the negated neighbours, the side images and the reference nodes; the
// periodic pairs (walls and z-periodic surfaces alike in 3D) get their cell pairs
// again. A 1D file keeps none of them.
void pair_images(CompMesh& mesh) {
    const Domain& domain = *mesh.domain;
    // Reflects periodic boundaries alone; a domain with nothing but contacts reaches this function
    // too and leaves the flag false.
    mesh.periodic = domain.periodic_count() > 0;
    // Node images from before are dropped ahead of the pairing calls, so old entries can't mix
    // with the pairs made below.
    if (mesh.has_images) {
        mesh.nodeimage.resize(0);
        mesh.has_images = false;
    }
    // sideimage is indexed by side number, so it must reach nsides before tie_line_contacts writes
    // to it. It isn't shortened if it is already long enough.
    if (mesh.sideimage.length() < mesh.nsides) mesh.sideimage.resize(mesh.nsides, mesh.maxsides);
    if (mesh.dim == 1) {
        if (domain.jump_joints.length() > 0) tie_line_contacts(mesh);
        if (mesh.periodic) pair_periodic_points(mesh);
    } else if (mesh.periodic) {
        if (mesh.dim == 2) mesh.map_2d_periodics();
        else mesh.map_3d_periodics();
    }
}

// True when the domain has periodic or contact boundaries. A 1D file's joint rows name
// no contact, so the reader's imaging flag alone misses a 1D contact mesh.
bool has_ties(const Domain& domain) {
    return domain.periodic_count() > 0 || domain.jump_joints.length() > 0 || domain.jump_edges.length() > 0 ||
           domain.jump_faces.length() > 0;
}

}  // namespace

namespace MeshImport {

// The common way out for a mismatch. With trap set, the text goes first to parse_error at the
// transfer statement; otherwise it goes to the log. The result is false in every case where it
// returns, which lets the checks write "return fail(...)".
bool abort_import(CompMesh& target, const TextLoc& place, const char* message, bool trap) {
    const std::string text = format_text(
        "%s\nTransferred mesh does not match local domain!\n(Boundary descriptions must match exactly.)", message);
    if (trap) place.parse_error(text.c_str());
    note(target, format_text("MESH IMPORT ABORTED: %s\n", text.c_str()));
    // The target may already hold part of the stored mesh. Setting the counts to zero makes it
    // read as empty, and clearing the valid flags keeps later code from relying on sides or legs
    // that were only partly filled.
    target.nnodes = target.ncells = target.nsides = target.nlegs = 0;
    target.validsides = target.validsiderefs = target.validlegs = target.validlegrefs = false;
    return false;
}

// Compares the settings that steer mesh generation, since a mesh made under other controls would
// not be the one this run would generate. It stops at the first difference. importmesh calls it
// for automesh runs with file versions 7 and 8.
bool check_automesh_header(CompMesh& target, const Transfer& source, bool trap) {
    TRACE("MeshImport::check_automesh_header");
    PDEData& run = *target.run();
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    if (source.ngrid != run.ngrid) return fail("Different NGRID");
    if (source.zcurvature != run.zcurvature) return fail("Different ZCURVATURE");
    // The flag row may be shorter than five entries. Each entry is compared just when the row
    // reaches it, so a short row passes on the settings it doesn't hold.
    const std::vector<int>& flags = source.xflags;
    const int count = static_cast<int>(flags.size());
    if (count >= 1 && bit(flags[0] > 0) != bit(run.curvegrid)) return fail("Different CURVEGRID");
    if (count >= 2 && bit(flags[1] > 0) != bit(run.curveall)) return fail("Different CURVEALL");
    // The file holds the growth rates as whole multiples of 1/1024.
    if (count >= 3 && flags[2] != static_cast<int>(run.grow2d * 1024)) return fail("Different GRID2D");
    // The product is truncated, not rounded: a rate of 1.3 gives 1331.2 and is compared as 1331.
    // Two rates that fall in the same 1/1024 step therefore count as equal.
    if (count >= 4 && flags[3] != static_cast<int>(run.grow3d * 1024)) return fail("Different GRID3D");
    // Only the low byte of axial takes part in the comparison, and a mesh without a domain counts
    // as 0.
    const int axial = target.domain ? target.domain->axial & 0xff : 0;
    if (count >= 5 && flags[4] != axial) return fail("Different AXIALEXTRUSION");
    const ParseRecord* record = record_of(run);
    const int controls = record ? record->spacing_trees.count() : 0;
    const int stored = static_cast<int>(source.meshcontrols.size());
    // The counts must agree before the loop, because the loop runs over the local count and
    // indexes the stored vectors with it.
    if (controls != stored) {
        note(target, format_text("Mesh controls (%d != %d)\n", controls, stored));
        return fail("Mesh Controls Differ");
    }
    for (int i = 1; i <= controls; ++i) {
        const double v = i <= record->spacing_values.length() ? record->spacing_values[i] : 0;
        // A control whose value is zero, or has no entry in spacing_values, can't be compared with
        // a stored number, so the import is refused before the stored value is looked at.
        if (v == 0) return fail("Dynamic Mesh Control not Importable");
        // The parse record counts from 1 and the transfer's vectors from 0, hence the shift by one
        // here and in the checks below.
        const double s = source.meshcontrols[static_cast<size_t>(i - 1)];
        if (differ(v, s)) {
            note(target, format_text("Mesh control %d (%22.17e != %22.17e)\n", i, v, s));
            return fail("Mesh Controls Differ");
        }
        const int places[kPlaces] = {record->spacing_regions[i], record->spacing_loops[i], record->spacing_layers[i],
                                     record->spacing_surfaces[i]};
        const std::vector<int>& tags = source.mctags[static_cast<size_t>(i - 1)];
        // Missing tags count as 0 and tags past the fourth are ignored. A stored row of 3, 1 is
        // compared as 3, 1, 0, 0, so it matches a control placed by region and loop alone.
        int kept[kPlaces] = {};
        for (int p = 0; p < kPlaces && p < static_cast<int>(tags.size()); ++p) kept[p] = tags[static_cast<size_t>(p)];
        // An equal value isn't enough: the same spacing attached to another region, loop, layer or
        // surface would grade the mesh differently.
        if (!std::equal(places, places + kPlaces, kept)) {
            note(target, format_text("Mesh control %d (%d != %d)||(%d != %d)||(%d != %d)||(%d != %d)\n", i, places[0],
                                     kept[0], places[1], kept[1], places[2], kept[2], places[3], kept[3]));
            return fail("Mesh control locations Differ");
        }
    }
    return true;
}

namespace {

bool check_joints(CompMesh& target, const Transfer& source, bool trap) {
    const Domain& domain = *target.domain;
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    // Equal counts are required first, since the loop uses the local joint number as the index
    // into the stored rows.
    if (static_cast<int>(source.jointdata.size()) != domain.joints.count()) return fail("Different Number of Joints");
    for (int i = 1; i <= domain.joints.count(); ++i) {
        const std::vector<int>& row = source.jointdata[static_cast<size_t>(i - 1)];   // image, node, sheet, alive
        // A row whose node entry is 0 is skipped altogether, so neither its sheet nor its alive
        // flag can fail the check.
        if (row[1] == 0) continue;
        const Joint& joint = domain.joints[i];
        // The first sheet alone is compared, and a joint without sheets passes this half of the
        // test.
        const bool sheet_differs = joint.sheets.length() > 0 && joint.sheets[1] != row[2];
        if (sheet_differs || bit(joint.alive) != row[3]) {
            note(target, format_text("Joint %d (%d:%d)\n", i, row[3], bit(joint.alive)));
            return fail("Joint Lists Differ");
        }
    }
    return true;
}

// The record argument is the ordinal of this arc among the domain's arcs, counted from 1 by
// check_edges; it is not the edge number.
bool check_arc(CompMesh& target, const Transfer& source, bool trap, int i, int record) {
    const Edge& edge = target.domain->edges[i];
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    if (record > static_cast<int>(source.arc_centres.size())) return fail("Arc Centers Differ");
    const DPoint2& centre = source.arc_centres[static_cast<size_t>(record - 1)];
    const double radius = std::hypot(edge.arc.rx, edge.arc.ry);
    // The allowed offset grows with the arc. With rx = 3 and ry = 4 the radius is 5, so centres up
    // to 0.0005 apart are accepted.
    const double apart = std::hypot(centre.x - edge.arc.cx, centre.y - edge.arc.cy);
    if (apart > radius * kRelative) {
        note(target, format_text("Edge %d Center %d(%g,%g):(%g,%g) \n", i, record, centre.x, centre.y, edge.arc.cx,
                                 edge.arc.cy));
        note(target, format_text("R=%15.12g DIST=%15.12g\n", radius, apart));
        return fail("Arc Centers Differ");
    }
    // The rotation point the writer stores is the arc's first joint.
    const DPoint2& rotation = source.arc_rotations[static_cast<size_t>(record - 1)];
    // The comparison is made in x and y; the joint's height plays no part.
    const DPoint3& start = target.domain->joints[edge.j1].pos;
    if (std::hypot(rotation.x - start.x, rotation.y - start.y) > kRotationTolerance) {
        note(target, format_text("Edge %d Rotation(%g,%g):(%g,%g) \n", i, rotation.x, rotation.y, start.x, start.y));
        return fail("Arc Rotations Differ");
    }
    return true;
}

bool check_edges(CompMesh& target, const Transfer& source, bool trap) {
    const Domain& domain = *target.domain;
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    if (static_cast<int>(source.edgedata.size()) != domain.edges.count()) return fail("Different Number of Edges");
    // Counts the arcs met so far, because the file stores centres and rotations in a list of arcs
    // and not by edge number.
    int arcs = 0;
    for (int i = 1; i <= domain.edges.count(); ++i) {
        // base, j1, j2, image, sheet, layer, alive, feature, jump, shape
        const std::vector<int>& row = source.edgedata[static_cast<size_t>(i - 1)];
        const Edge& edge = domain.edges[i];
        // Sheet and layer numbers are compared in 3D alone; in other dimensions a difference in
        // them is passed over.
        if (target.dim == 3 && (row[4] != edge.sheet || row[5] != edge.layer)) {
            note(target, format_text("Edge %d sheet(%d:%d) layer(%d:%d)\n", i, row[4], edge.sheet, row[5], edge.layer));
            return fail("Edge Layers Differ");
        }
        // The order of the joints counts: an edge stored from 2 to 5 doesn't match a local edge
        // from 5 to 2, because bulges, node lists and ties follow the edge's direction.
        if (row[1] != edge.j1 || row[2] != edge.j2) {
            note(target, format_text("Edge %d joint1(%d:%d) joint2(%d:%d)\n", i, row[1], edge.j1, row[2], edge.j2));
            return fail("Edge Joints Differ");
        }
        const struct {
            int stored, local;
            const char* line;
        } bits[] = {{row[6], bit(edge.flags & edge_alive), "Edge %d alive(%d:%d) \n"},
                    {row[7], bit(edge.flags & edge_feature), "Edge %d featureedge(%d:%d) \n"},
                    {row[8], bit(edge.flags & edge_jump), "Edge %d jumpedge(%d:%d) \n"}};
        // Alive and feature differences share one message and the jump bit has its own; the log
        // line tells which of the bits it was.
        for (size_t b = 0; b < 3; ++b) {
            if (bits[b].stored == bits[b].local) continue;
            note(target, format_text(bits[b].line, i, bits[b].stored, bits[b].local));
            return fail(b == 0 ? "Edge Flags Differ" : "Edge Jumps Differ");
        }
        // Shapes and arc records are compared for version 8 alone. Files of another version are
        // accepted on joints, layers and flags.
        if (source.version != 8) continue;
        if (row[9] != edge.shape) {
            note(target, format_text("Edge %d shape(%d:%d) \n", i, row[9], edge.shape));
            return fail("Edge Shapes Differ");
        }
        // The increment sits behind the shape test, so arcs advances on curved edges alone. If
        // edge 1 is a line and edges 2 and 3 are arcs, edge 3 is checked against record 2. The
        // stored shape already equals the local one here, so the local shape can stand for both.
        if ((edge.shape == shape_arc || edge.shape == shape_erc) && !check_arc(target, source, trap, i, ++arcs))
            return false;
    }
    return true;
}

// The faces of a 3D domain (none in 2D): in 3D each face's shape and layer, and in
// every dimension its alive flag.
bool check_faces(CompMesh& target, const Transfer& source, bool trap) {
    const Domain& domain = *target.domain;
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    if (static_cast<int>(source.facedata.size()) != domain.faces.count()) return fail("Different Number of Faces");
    for (int i = 1; i <= domain.faces.count(); ++i) {
        // base, lreg, rreg, image, shape, layer, alive, jump
        const std::vector<int>& row = source.facedata[static_cast<size_t>(i - 1)];
        const Face& face = domain.faces[i];
        if (target.dim == 3 && (row[4] != face.shape || row[5] != face.layer)) {
            note(target, format_text("Face %d shape(%d:%d) layer(%d:%d)\n", i, row[4], face.shape, row[5], face.layer));
            return fail("Face Layers Differ");
        }
        // Tested outside the 3D condition above, so the alive flag counts whatever the dimension.
        if (row[6] != bit(face.alive)) {
            note(target, format_text("Face %d alive(%d:%d) \n", i, row[6], bit(face.alive)));
            return fail("Face Flags Differ");
        }
    }
    return true;
}

bool check_regions(CompMesh& target, const Transfer& source, bool trap) {
    const Domain& domain = *target.domain;
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    if (static_cast<int>(source.regiondata.size()) != domain.regions.count())
        return fail("Different Number of Regions");
    for (int i = 1; i <= domain.regions.count(); ++i) {
        const std::vector<int>& row = source.regiondata[static_cast<size_t>(i - 1)];   // label, base, layer, mat, alive
        const Region& region = domain.regions[i];
        const int live = bit(!region.inactive);
        // Whether a region is live matters for regions of kind includereg; for other kinds the
        // stored alive flag may differ without failing the import.
        const bool alive_differs = region.kind == includereg && row[4] != live;
        // The label and the material in the row are not compared, so a change in either doesn't
        // reject the mesh.
        if (row[1] != region.base || row[2] != region.layer || alive_differs) {
            note(target, format_text("Region %d basereg(%d:%d) layer(%d:%d) layervoid(%d:%d) include(%d:%d)\n", i,
                                     row[1], region.base, row[2], region.layer, row[4], bit(region.inactive),
                                     region.kind, 0));
            return fail("Region Lists Differ");
        }
    }
    return true;
}

}  // namespace

// The four checks run in order and stop at the first that fails, so a single reason is reported.
// They read the domain and the stored tables and need no imported node, which is why importmesh
// can run them before it copies anything.
bool check_import_domain(CompMesh& target, const Transfer& source, bool trap) {
    TRACE("MeshImport::check_import_domain");
    if (!target.domain) exec_error("The mesh import needs the run's domain");
    return check_joints(target, source, trap) && check_edges(target, source, trap) &&
           check_faces(target, source, trap) && check_regions(target, source, trap);
}

namespace {

// A joint node of the stored mesh against joint m of the domain: at the joint, and
// every edge of the joint passing within the fuzz of it.
bool check_joint_node(CompMesh& target, const Transfer& source, bool trap, int n, int m, bool moving) {
    Domain& domain = *target.domain;
    auto fail = [&](const char* message) { return abort_import(target, source.statement, message, trap); };
    // The joint number comes from the stored node, so it must be tested before it indexes the
    // domain's joints. This holds for a moving mesh as well, which is why it stands ahead of the
    // early return.
    if (m < 1 || m > domain.joints.count()) return fail("Different Number of Joints");
    const Joint& joint = domain.joints[m];
    const double fuzz = domain.bounds.fuzz;
    const DPoint3& p = target.pos[n];
    // In a moving mesh the nodes may have left the positions the domain was described with, so
    // distances to joints and edges prove nothing.
    if (moving) return true;
    const double apart = distance(p, joint.pos);
    if (apart > fuzz) {
        note(target, format_text("Joint %d (%g,%g,%g) Node %d (%g,%g,%g)  distance=%g > fuzz(%g)\n", m, joint.pos.x,
                                 joint.pos.y, joint.pos.z, n, p.x, p.y, p.z, apart, fuzz));
        return fail("Joint Positions Don't Match");
    }
    // The edges of a layered domain are their plan curves: the joint is measured in the
    // plan, whatever its height.
    const DPoint3 at = target.dim == 3 ? DPoint3{joint.pos.x, joint.pos.y, 0} : joint.pos;
    for (int e : joint.edges) {
        if (e < 1 || e > domain.edges.count()) continue;
        DPoint3 closest;
        // The return value is the distance and closest receives the nearest point, which is needed
        // for the log line.
        const double d = domain.edges[e].distance_to(at, closest, fuzz);
        if (d > fuzz) {
            note(target, format_text("Joint %d (%g,%g,%g) Edge %d closest=(%g,%g,%g) distance=%g > fuzz(%g)\n", m,
                                     joint.pos.x, joint.pos.y, joint.pos.z, e, closest.x, closest.y, closest.z, d,
                                     fuzz));
            return fail("Edge Layout Differs");
        }
    }
    return true;
}

}  // namespace

// Appends the stored nodes in order and records in node_map where each one went. Sides, legs,
// cells and border lists are all translated through this map, so it must be complete before they
// are imported. The caller sizes both the map and jnodelist.
bool import_nodes(CompMesh& target, const Transfer& source, bool trap, LVector& node_map) {
    TRACE("MeshImport::import_nodes");
    const CompMesh& stored = *source.mesh;
    const bool moving = target.run()->moving != 0;
    Progress progress(target, stored.nnodes);
    target.more_nodes(0, stored.nnodes);
    for (int i = 1; i <= stored.nnodes; ++i) {
        progress.tick();
        const int n = target.new_node(stored.pos[i], stored.nbdid[i]);
        node_map[i] = n;
        target.nodekind[n] = stored.nodekind[i];
        target.nbdid[n] = stored.nbdid[i];
        if (stored.nodekind[i] == NodeKind::Joint) {
            const int m = stored.nbdid[i];
            // Runs after the node was added, because the check reads its position from the target.
            // It also proves m to be in range for the jnodelist access that follows.
            if (!check_joint_node(target, source, trap, n, m, moving)) return false;
            // Keeps just the first stored node of each joint, in stored order. importmesh calls
            // build_jnodelist once the cells are in.
            if (target.jnodelist[m].length() == 0) target.jnodelist[m].push(n);
        } else if (stored.nodekind[i] == NodeKind::Edge && stored.nbdid[i] > target.domain->edges.count()) {
            return abort_import(target, source.statement, "Illegal Edge Tag", trap);
        }
    }
    // Taken when all nodes are present, then merged into the domain's bounds; importmesh derives
    // the nominal cell size from those bounds.
    target.bounding_box();
    target.domain->bounds.add_rect(target.bbox);
    return true;
}

void import_sides(CompMesh& target, const Transfer& source, const LVector& node_map, LVector& side_map) {
    TRACE("MeshImport::import_sides");
    const CompMesh& stored = *source.mesh;
    // Without stored sides the function leaves side_map and target.validsides as they were.
    if (!stored.validsides || stored.nsides == 0) return;
    Progress progress(target, stored.nsides);
    target.more_sides(0, stored.nsides);
    // Reference nodes are copied when both meshes keep them. If just the target wants them, the
    // second set_basis call in importmesh supplies them from the cells.
    const bool refs = target.validsiderefs && stored.validsiderefs;
    const bool images = source.version >= 7 && target.has_sideimages && stored.has_sideimages;
    for (int i = 1; i <= stored.nsides; ++i) {
        progress.tick();
        // Created without end data; the link from side to cell is added by import_cells through
        // add_sidecell.
        const int s = target.new_side(0, 0);
        side_map[i] = s;
        target.sidekind[s] = stored.sidekind[i];
        target.sbdid[s] = stored.sbdid[i];
        // WARPED is the one flag carried over. The rest stay as new_side left them.
        if (stored.sideflags[i] & SideFlag::WARPED) target.sideflags[s] |= SideFlag::WARPED;
        // Zero means no reference node and stays zero, while a positive number is translated
        // through node_map. If stored node 12 became node 15, a stored 12 is written as 15.
        if (refs) target.srefnode[s] = stored.srefnode[i] > 0 ? node_map[stored.srefnode[i]] : 0;
        if (images) target.sideimage[s] = stored.sideimage[i];
    }
    target.validsides = true;
}

// Follows the same pattern as import_sides, for the legs of a 3D mesh. It must run before
// import_cells, which looks up all six legs of a cell in leg_map.
void import_legs(CompMesh& target, const Transfer& source, const LVector& node_map, LVector& leg_map) {
    TRACE("MeshImport::import_legs");
    const CompMesh& stored = *source.mesh;
    if (!stored.validlegs || stored.nlegs == 0) return;
    Progress progress(target, stored.nlegs);
    target.more_legs(0, stored.nlegs);
    const bool refs = target.validlegrefs && stored.validlegrefs;
    for (int i = 1; i <= stored.nlegs; ++i) {
        progress.tick();
        const int l = target.new_leg(0, 0);
        leg_map[i] = l;
        target.legkind[l] = stored.legkind[i];
        target.lbdid[l] = stored.lbdid[i];
        if (stored.legflags[i] & LegFlag::WARPED) target.legflags[l] |= LegFlag::WARPED;
        if (refs) target.lrefnode[l] = stored.lrefnode[i] > 0 ? node_map[stored.lrefnode[i]] : 0;
    }
}

bool import_cells(CompMesh& target, const Transfer& source, bool trap, const LVector& node_map,
                  const LVector& side_map, const LVector& leg_map, LVector& cell_map) {
    TRACE("MeshImport::import_cells");
    const CompMesh& stored = *source.mesh;
    Domain& domain = *target.domain;
    // A cell is a simplex: 2 corners in 1D, 3 in 2D and 4 in 3D, with as many sides and neighbours
    // as corners.
    const int corners = target.dim + 1;
    // A 1D mesh takes no sides from the file here; importmesh builds them later from the cells
    // with build_side_lists.
    const bool sides = target.dim >= 2;
    const int legs = target.dim == 3 ? 6 : 0;
    Progress progress(target, stored.ncells);
    target.more_cells(0, stored.ncells);
    for (int i = 1; i <= stored.ncells; ++i) {
        progress.tick();
        const int r = stored.cellreg[i];
        const int c = target.new_cell(r);
        cell_map[i] = c;
        target.cellreg[c] = r;
        if (r < 1 || r > domain.regions.count() || domain.regions[r].kind != includereg)
            return abort_import(target, source.statement, "Different Number of Regions", trap);
        // Reached once the region number is known to be in range and of kind includereg, so every
        // cell kept by the import lies in a valid region.
        target.cellmat[c] = stored.cellmat[i];
        uint16_t flags = CellFlag::LIVE;
        if (stored.cellflags[i] & CellFlag::WARPED) {
            flags |= CellFlag::WARPED;
            // A single curved cell is enough to mark both the domain and the mesh as curved.
            domain.curved = 1;
            target.curved = true;
        }
        if (stored.cellflags[i] & CellFlag::BOUNDING) flags |= CellFlag::BOUNDING;
        target.cellflags[c] = flags;
        for (int k = 1; k <= corners; ++k) {
            const int n = node_map[stored.nodix(i, k)];
            target.nodix(c, k) = n;
            // Fills the reverse list from node to cells while the cells go in. node_scales later
            // takes the first entry of that list to pick a node's region, so the stored cell order
            // decides it.
            target.new_nodecell(n, c);
            if (sides) {
                const int s = side_map[stored.sidix(i, k)];
                target.sidix(c, k) = s;
                target.add_sidecell(s, c);
            }
        }
        for (int k = 1; k <= legs; ++k) {
            const int l = leg_map[stored.legix(i, k)];
            target.legix(c, k) = l;
            target.add_legcell(l, c);
        }
    }
    // A second pass is needed because a neighbour can have a higher number than the cell itself,
    // and its entry in cell_map isn't set until the first pass ends.
    for (int i = 1; i <= stored.ncells; ++i)
        for (int k = 1; k <= corners; ++k) {
            // The sign is kept because a negative number denotes a neighbour across a periodic or
            // contact tie. If stored cell 7 became 9, then 7 turns into 9, -7 into -9, and 0 stays
            // 0.
            const int n = stored.nabor(i, k);
            target.nabor(cell_map[i], k) = n > 0 ? cell_map[n] : n < 0 ? -cell_map[-n] : 0;
        }
    target.validnabors = true;
    return true;
}

void import_bulge(CompMesh& target, const Transfer& source, const LVector& side_map, const LVector& leg_map) {
    TRACE("MeshImport::import_bulge");
    const CompMesh& stored = *source.mesh;
    // A mesh without curved sides or legs stores no bulges, and in 1D there is nothing to bend.
    if (stored.bulge.length() == 0 || target.dim < 2) return;
    // Per side in 2D, per leg in 3D.
    const LVector& map = target.dim == 2 ? side_map : leg_map;
    const int entities = target.dim == 2 ? stored.nsides : stored.nlegs;
    target.bulge.resize(stored.bulge.length());
    // The loop ends at the smallest of the entity count, the stored bulges and the map, and
    // entities that were given no new number are passed over.
    for (int i = 1; i <= entities && i <= stored.bulge.length() && i <= map.length(); ++i)
        if (map[i] > 0) target.bulge[map[i]] = stored.bulge[i];
}

bool import_bscale(CompMesh& target, const Transfer& source, bool trap, const LVector& node_map) {
    TRACE("MeshImport::import_bscale");
    const CompMesh& stored = *source.mesh;
    const int lists = stored.borders.length();
    // A 2D or 3D mesh without border lists can't be imported, because the node spacing is computed
    // from them. The log line for this case is written by importmesh.
    if (lists == 0) return false;
    if (lists != target.domain->regions.count())
        return abort_import(target, source.statement, "Incompatible region count", trap);
    target.borders.Resize(lists, lists);
    for (int r = 1; r <= lists; ++r) {
        const LDVector& from = stored.borders[r];
        LDVector& to = target.borders[r];
        to.resize(from.count(), from.count());
        // Each entry pairs a node with a value: the node is renumbered and the value is copied
        // unchanged.
        for (int k = 1; k <= from.count(); ++k) {
            to.first(k) = node_map[from.first(k)];
            to.second(k) = from.second(k);
        }
    }
    // The 3D spacing is looked up through a grid of boxes over each region's list.
    if (target.dim == 3) {
        target.boxes.resize(lists, lists);
        for (int r = 1; r <= lists; ++r) {
            // A region with an empty list gets no boxes, and node_scales tests the list's count
            // before it uses them.
            if (target.borders[r].count() == 0) continue;
            target.build_border_boxes(r);
            if (target.gauge) target.gauge->update(r);
        }
    }
    return true;
}

// Looks for the first stored history that describes the same plot, by counts, start, window and
// texts, and copies its data into the plot. False means no match was found, and the plot has not
// been touched in that case.
bool match_history(HistoryPlot& plot, const Transfer& source) {
    TRACE("MeshImport::match_history");
    auto same_texts = [](const BStringVector& texts, const std::vector<std::string>& kept) {
        for (size_t k = 0; k < kept.size(); ++k) {
            const int i = static_cast<int>(k) + 1;
            BString text;
            text.assign_text(kept[k].c_str(), 0);
            // Texts are compared by position and without regard to case, so the same expressions
            // in another order don't match.
            if (i > texts.length() || texts[i].compare_nocase(text) != 0) return false;
        }
        return true;
    };
    const int expressions = plot.functions.count(), points = plot.at_exprs.count();
    for (size_t h = 0; h < source.funtext.size(); ++h) {
        if (static_cast<int>(source.funtext[h].size()) != expressions) continue;
        if (static_cast<int>(source.attext[h].size()) != points) continue;
        const double start = source.hist_start[h];
        // Values at or below -0.5e37 stand for an unset start. Two of them, say -1e37 and -2e37,
        // agree without being equal, while a start of 0 against -1e37 doesn't. Otherwise the two
        // starts must be exactly equal.
        if ((plot.after > -0.5e37 || start > -0.5e37) && plot.after != start) continue;
        if (plot.window_width != source.hist_window[h] || plot.window_lo != source.hist_low[h] ||
            plot.window_hi != source.hist_high[h])
            continue;
        // A plot against a versus expression needs a stored abscissa, so a history saved without
        // one is no match.
        if (plot.has_versus && source.vstext[h].empty()) continue;
        if (!same_texts(plot.function_labels, source.funtext[h]) || !same_texts(plot.at_labels, source.attext[h]))
            continue;
        if (plot.has_versus) {
            plot.abscissa.resize(0);
            for (double v : source.histaxis[h]) plot.abscissa.push(v);
        }
        // Must come before the loops below, which write into values[e][j].
        plot.size_values(expressions, points);
        for (int e = 1; e <= expressions; ++e)
            for (int j = 1; j <= std::max(points, 1); ++j) {
                // A history without points still has one series per expression, hence the
                // max(points, 1) in the loop. The plot counts from 1 and the stored data from 0.
                const auto& series = source.histdat[h][static_cast<size_t>(e - 1)][static_cast<size_t>(j - 1)];
                DVector& values = plot.values[e][j];
                values.resize(0);
                for (double v : series) values.push(v);
            }
        plot.draw_count = source.counters[h];
        return true;
    }
    return false;
}

// Replaces the run's sample times with the stored ones, then fills each history plot with either
// the matching stored series or zeros. Both ways the series are meant to line up with
// history_times.
void import_histories(PDEData& run, const Transfer& source) {
    run.history_times.resize(0);
    for (double t : source.sample_times) run.history_times.push(t);
    if (!run.plots) return;
    for (int k = 1; k <= run.history_list.length(); ++k) {
        // Entries that aren't history plots give null from the cast and are skipped.
        auto* plot = dynamic_cast<HistoryPlot*>(&run.plots->at(run.history_list[k]));
        if (!plot || match_history(*plot, source)) continue;
        // An unmatched plot has no data from before the import, so it starts at the stored time.
        // The loop below gives each series one zero per stored sample: after 40 stored times, 40
        // zeros come ahead of the first new value.
        plot->after = source.time;
        const int expressions = plot->functions.count(), points = plot->at_exprs.count();
        if (plot->values.length() < std::max(expressions, 1)) plot->size_values(expressions, points);
        for (int e = 1; e <= std::max(expressions, 1); ++e)
            for (int j = 1; j <= std::max(points, 1) && j <= plot->values[e].length(); ++j)
                for (size_t s = 0; s < source.sample_times.size(); ++s) plot->values[e][j].push(0);
    }
}

namespace {

// The spacing at every node from the border list and the spacing features of the
// region of its first cell; in 3D through the region's border boxes, as the layer
// mesher reads them.
void node_scales(CompMesh& mesh, PlanEvaluator& evaluator) {
    mesh.scaled = true;
    mesh.nodescale.resize(mesh.nnodes, mesh.maxnodes);
    const bool boxed = mesh.dim == 3;
    // One slot more than there are lists, so that the region number can be used directly as the
    // index; slot 0 stays empty.
    std::vector<CoreMesh::BorderIndex> indexes(static_cast<size_t>(mesh.borders.length()) + 1);
    // The indexes are built once per region ahead of the node loop, which shares them among all
    // nodes of that region. A 3D mesh uses its border boxes instead.
    if (!boxed) {
        for (int r = 1; r <= mesh.borders.length(); ++r)
            mesh.build_border_index(mesh.borders[r], indexes[static_cast<size_t>(r)]);
    }
    // Stands in for the border list of a region that has none, leaving the region's spacing
    // features to determine the scale.
    static const LDVector none;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        // A node that belongs to no cell has no region to take spacing from, so it is skipped.
        if (mesh.nodecells[n].length() == 0) continue;
        // A node on the border between regions takes the spacing of the region of its first cell
        // alone.
        const int r = mesh.cellreg[mesh.nodecells[n][1]];
        const bool listed = r >= 1 && r <= mesh.borders.length();
        const NVector& features = mesh.domain->regions[r].spaces;
        if (boxed && listed && r <= mesh.boxes.count() && mesh.borders[r].count() > 0)
            mesh.nodescale[n] = mesh.boxed_bspace_feature(mesh.pos[n], mesh.borders[r], mesh.boxes[r], features,
                                                          evaluator);
        else if (boxed)
            mesh.nodescale[n] = mesh.bspace_feature(mesh.pos[n], none, features, evaluator, nullptr);
        else
            mesh.nodescale[n] = mesh.bspace_feature(mesh.pos[n], listed ? mesh.borders[r] : none, features,
                                                    evaluator, nullptr,
                                                    listed ? &indexes[static_cast<size_t>(r)] : nullptr);
    }
}

// A cubic basis on stored legs without reference nodes: each leg takes the first vertex
// of the first cell that uses it, in that cell's leg order.
void fill_leg_refnodes(CompMesh& mesh) {
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 6; ++k) {
            // The test for 0 lets the first cell win. Later cells sharing the leg find it set and
            // leave it, so all of them agree on one direction along the leg.
            const int l = mesh.legix(c, k);
            if (l > 0 && mesh.lrefnode[l] == 0) mesh.lrefnode[l] = mesh.nodix(c, local_numbering::kTetLeg[k][0]);
        }
}

// The shortest live edge between the first nodes of its two joints, from h.
double shortest_edge(const CompMesh& mesh, double h) {
    double shortest = h;
    const Domain& domain = *mesh.domain;
    for (int e = 1; e <= domain.edges.count(); ++e) {
        const Edge& edge = domain.edges[e];
        // Measures the straight distance between the joints' nodes, so a curved edge counts with
        // its chord. Edges with a joint that has no node are left out.
        const int a = joint_node(mesh, edge.j1), b = joint_node(mesh, edge.j2);
        if ((edge.flags & edge_alive) && a > 0 && b > 0)
            shortest = std::min(shortest, distance(mesh.pos[a], mesh.pos[b]));
    }
    return shortest;
}

// Adds the line naming the failed step to the log. Raising the parse error and emptying the mesh
// belong to abort_import, which the failing check has usually called already.
bool fail_step(CompMesh& mesh, const char* line) {
    note(mesh, line);
    return false;
}

}  // namespace

// Runs in a fixed order: compare settings and domain, copy nodes, then sides and legs, then cells,
// and finally derive lists, ties, scales and histories from them. Each stage reads what the
// earlier ones filled, above all the renumbering maps. With trap set a mismatch is raised as a
// parse error; without it the mismatch is logged and false comes back.
bool importmesh(CompMesh& target, Transfer& source, bool trap) {
    TRACE("MeshImport::importmesh");
    const auto started = std::chrono::steady_clock::now();
    PDEData* run = target.run();
    if (!run || !target.domain) exec_error("The mesh import needs a run and its domain");
    const CompMesh& stored = *source.mesh;
    // Needed this early because it decides whether side reference nodes are kept, long before the
    // ties themselves are made.
    const bool paired = source.imaging || has_ties(*target.domain);
    // The run's interpolation basis; curved cells when the stored mesh has them.
    const int geometry = stored.xbasis && stored.xbasis->ord > 1 ? 2 : 1;
    target.set_basis(target.dim, run->active_order, geometry);
    LVector node_map, side_map, leg_map, cell_map;
    // The maps are indexed by stored numbers from 1, so they are sized by the stored counts and
    // not by those of the target.
    node_map.resize(stored.nnodes);
    side_map.resize(stored.nsides);
    leg_map.resize(stored.nlegs);
    cell_map.resize(stored.ncells);
    // Side reference nodes in 2D for the bases above the quadratic, and always across
    // periodic and contact sides, where both cells of a pair must agree on the direction.
    target.validsiderefs = target.dim == 2 && (run->active_order > 2 || paired);
    // In 3D the legs, with reference nodes for the bases above the quadratic and kept
    // wherever the stored mesh has them, as the layer mesher leaves every leg.
    target.validlegs = target.dim == 3 && source.ndim == 3;
    target.validlegrefs = target.validlegs && (run->active_order > 2 || stored.validlegrefs);
    note(target, format_text("IMPORTMESH(%s) \n", source.file_name().c_str()));
    note(target, format_text("Trap=%d NDIM=%d NB=%d NAB=%d NODES=%d CELLS=%d SIDES=%d LEGS=%d imaging=%d time(%d)=%g\n",
                             trap ? 1 : 0, source.ndim, stored.ubasis ? stored.ubasis->ndof : 0, source.ndim + 1,
                             stored.nnodes, stored.ncells, stored.nsides, stored.nlegs, source.imaging ? 1 : 0,
                             source.time_taken ? 1 : 0, source.time));
    if (source.ndim != target.dim)
        return abort_import(target, source.statement, "Different Number of Dimensions", trap);
    if (stored.nnodes == 0) return fail_step(target, "ABORT IMPORT, NODES=0\n");
    // Files before version 7 carry no gridding controls to compare.
    if ((source.version == 7 || source.version == 8) && run->automesh && !check_automesh_header(target, source, trap))
        return fail_step(target, "ABORT IMPORT, CHECK_AUTOMESH_HEADER FAILED\n");
    if (!check_import_domain(target, source, trap))
        return fail_step(target, "ABORT IMPORT, CHECK_IMPORT_DOMAIN FAILED\n");
    Domain& domain = *target.domain;
    // One list per joint must exist before import_nodes, which pushes the first node of each joint
    // into it.
    target.jnodelist.Resize(domain.joints.count(), 0);
    if (!import_nodes(target, source, trap, node_map)) return fail_step(target, "ABORT IMPORT, IMPORT_NODES FAILED\n");
    import_sides(target, source, node_map, side_map);
    import_legs(target, source, node_map, leg_map);
    if (!import_cells(target, source, trap, node_map, side_map, leg_map, cell_map))
        return fail_step(target, "ABORT IMPORT, IMPORT_CELLS FAILED\n");
    import_bulge(target, source, side_map, leg_map);
    // The nominal cell size, as generation would have set it from NGRID.
    domain.bounds.update();
    // The larger extent is divided by NGRID, with at least 1 as the divisor so that a zero NGRID
    // can't divide by zero. A max_range of 10 with NGRID 20 gives 0.5.
    const double h = domain.bounds.max_range / std::max(run->ngrid, 1);
    domain.max_cell = h;
    target.default_spacing = h;
    // The 1D generator keeps no border lists, so a 1D mesh has none to take.
    if (target.dim >= 2 && !import_bscale(target, source, trap, node_map))
        return fail_step(target, "ABORT IMPORT, IMPORT_BSCALE FAILED\n");
    // The bases again, now that the sides exist: a cubic basis on stored sides without
    // reference nodes takes them from each side's first cell.
    target.set_basis(target.dim, run->active_order, geometry);
    // Has to wait for import_cells, since the vertices come from the cells. It is skipped when the
    // stored mesh brought its own reference nodes.
    if (target.validlegrefs && !stored.validlegrefs) fill_leg_refnodes(target);
    // The 1D sides are made here from the cells. tie_line_contacts searches them by joint, so this
    // has to precede pair_images.
    if (target.dim == 1) target.build_side_lists(false);
    target.build_jnodelist();
    if (target.dim == 1)
        build_line_nodelists(target);
    else
        target.build_enodelist();
    if (paired) pair_images(target);
    for (int j = 1; j <= domain.joints.count(); ++j) domain.joints[j].number = j;
    // A restart or TRANSFERMESHTIME goes on from the stored time, with a cut step.
    if (source.time_taken) run->starttime = source.time;
    // With a stored step of 0.02 and a restart_dtcut of 0.5 the run goes on with 0.01.
    if (source.deltat_taken) run->deltat = source.deltat * run->restart_dtcut;
    if (!source.funtext.empty()) import_histories(*run, source);
    domain.bounds.shortseg = shortest_edge(target, h);
    // Stands last among the derived data because it reads the border lists, the 3D boxes and the
    // node-to-cell lists. Without an evaluator the spacing features can't be computed, so the
    // scales are left out.
    if (target.dim >= 2 && run->evaluator) node_scales(target, *run->evaluator);
    const int checks = paired ? kImportCheck | CompMesh::kCheckPeriodics : kImportCheck;
    // A null result means the mesh passed. Otherwise the returned text goes to the log and becomes
    // the message of the abort.
    if (const char* fault = target.check_mesh("IMPORTED", checks)) {
        note(target, format_text("ABORT IMPORT, %s\n", fault));
        return abort_import(target, source.statement, fault, trap);
    }
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    note(target, format_text("Import Mesh Time=%d ms\n", static_cast<int>(ms)));
    return true;
}

namespace {

// The stored mesh taken over: shown in the status pane, enlarged, with its sizes in
// the node chart.
void show_imported(PDEData& run, CompMesh& mesh) {
    mesh.bounding_box();
    DoPlot::status_mesh(run, mesh, 0, nullptr, 0, 0, 0, 0, true);
    push_mesh_sizes(run);
    if (run.status_drawing) run.status_drawing->explode();
}

}  // namespace

// Has two routes. A transfer statement imports straight into the mesh, and a failure there is an
// error of the script. A stored mesh of an automesh run is an attempt: it goes through a scratch
// mesh, and false tells the caller that nothing was taken over.
bool import_run_mesh(CompMesh& mesh) {
    PDEData* run = mesh.run();
    if (!run) return false;
    if (run->transfer) {
        if (!importmesh(mesh, *run->transfer, true))
            parse_error(mesh.dim == 3 ? "Mesh Import Failed" : "Mesh Import Failed\n");
        return true;
    }
    if (!run->stored_mesh || !run->automesh) return false;
    // The import empties its target when it fails, so it works on a scratch mesh and leaves the
    // caller's mesh alone until it has succeeded. The domain is shared, not copied, so bounds and
    // cell size set during the import reach the run's own domain.
    StageOwner<CompMesh> scratch = make_run_mesh(mesh.context);
    scratch->domain = mesh.domain;
    scratch->thread = mesh.thread;
    scratch->curvegrid = mesh.curvegrid;
    scratch->curveall = mesh.curveall;
    scratch->compmesh_debug = mesh.compmesh_debug;
    scratch->set_basis(mesh.dim, mesh.order, mesh.gorder);
    if (!importmesh(*scratch, *run->stored_mesh, false)) {
        run->log_line("Mesh Import Failed\n");
        // Cleared so that a later call doesn't try the same unsuitable mesh again.
        run->stored_mesh = nullptr;
        return false;
    }
    mesh.copy_mesh(*scratch, 0);
    // Border lists, edge node lists, default spacing and the periodic flag are taken over
    // explicitly after copy_mesh. The lists must be in place before the boxes are built from them
    // below.
    mesh.borders.assign(scratch->borders);
    mesh.enodelist.assign(scratch->enodelist);
    mesh.default_spacing = scratch->default_spacing;
    mesh.periodic = scratch->periodic;
    // The border boxes are the mesh's own: built again over the copied lists.
    if (mesh.dim == 3) {
        mesh.boxes.resize(mesh.borders.length(), mesh.borders.length());
        for (int r = 1; r <= mesh.borders.length(); ++r) mesh.build_border_boxes(r);
    }
    show_imported(*run, mesh);
    return true;
}

}  // namespace MeshImport
