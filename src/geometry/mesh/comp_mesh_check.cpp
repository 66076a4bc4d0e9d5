// The check and the compression of CompMesh. The check adds to CoreMesh's the
// consistency of the coefficient numbering: every value vector as long as the
// numbering, every live coefficient listed by exactly one live entity, and the live
// and dead numbers adding up to meshdof. The compressions keep the computational
// arrays, the boundary lists, the side images and the numbering aligned while CoreMesh
// removes the dead entities, and mesh_compress then removes the dead numbers. The traps
// here report what the check, the periodic image checks and the refinement find.
#include <algorithm>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace {

// Milliseconds of the check, with the timing switch on.
class CheckTimer {
public:
    // With timing off no clock is read and start_ stays 0, so line() prints nothing.
    CheckTimer() : on_(report_flags::timing()), start_(on_ ? GlobalData::elapsed_ms(0) : 0) {}
    void line(ThreadContext* here) const {
        if (on_)
            mesh_messages::write_log(here, format_text("Timing: Check Compmesh ms=%d\n",
                                                       static_cast<int>(GlobalData::elapsed_ms(start_))));
    }

private:
    // Members are initialized in declaration order and start_'s initializer reads on_, so on_ has
    // to stay first.
    bool on_;
    uint32_t start_;
};

void flush_if_asked(FILE* file) {
    if (file && report_flags::flush()) std::fflush(file);
}

}  // namespace

// ---- the check ----

const char* CompMesh::check_mesh(const char* label, int options) { return check_mesh(label, options, 0); }

const char* CompMesh::check_mesh(const char* label, int options, int report_level) {
    TRACE_OWNED("CompMesh::check_mesh", thread);
    ThreadContext* here = trace_scope_.context();
    try {
        CheckTimer timer;
        // The core check comes first and its message ends the whole check, after a mesh print.
        // This branch pauses the run and returns the message whatever trapping says, unlike the
        // traps below.
        if (const char* message = CoreMesh::check_mesh(label, options)) {
            if (FILE* file = error_file()) print_mesh(file, message, 0);
            if (run()) run()->pause_quit(message, true);
            return message;
        }
        // With trapping off, check_coefficients writes its findings to the error file and returns
        // null, so control goes on to the periodic check and the caller gets null.
        if ((options & kCheckCoefficients) && validsides)
            if (const char* message = check_coefficients()) return message;
        if ((options & kCheckPeriodics) && has_sideimages && validsides)
            if (const char* message = check_periodics()) return message;
        // Either the mesh's own debug level or the caller's report level is enough to get the dead
        // counts.
        if (std::max<int>(compmesh_debug, report_level) > 0)
            if (FILE* file = error_file())
                std::fprintf(file, "DEAD(Cells %d, Nodes %d, Sides %d, Legs %d)\n", deadcells, deadnodes, deadsides,
                             deadlegs);
        timer.line(here);
        return nullptr;
    } catch (const RTException&) {
        // The marker is flushed before the rethrow so that it has left the buffer however far the
        // exception travels. The bare throw passes on the same exception object.
        if (FILE* file = error_file()) {
            std::fputs("CHECK_MESH CATCHES EXCEPTION\n", file);
            std::fflush(file);
        }
        throw;
    }
}

// The value vectors, then one reference per live coefficient from the live entities;
// dead numbers count as dead, never as unreferenced.
const char* CompMesh::check_coefficients() {
    // The traps number the slots from 1, hence the + 1; trap_ulist takes it off again to index
    // ucoflist.
    for (size_t i = 0; i < ucoflist.size(); ++i)
        if (ucoflist[i]->length() != meshdof) return trap_ulist(static_cast<int>(i) + 1);
    // A flag of 0 is what free_coeff leaves behind; negative flags count as dead too.
    int dead = 0;
    for (int c = 1; c <= meshdof; ++c) dead += ucofflags[c] <= 0;
    // The counter wraps past 255 references; each live number should have one.
    std::vector<uint8_t> references(static_cast<size_t>(meshdof) + 1, 0);
    // This counts references, not distinct numbers, so a number listed twice adds 2.
    int total = 0;
    for (int kind : {CofKind::Cell, CofKind::Node, CofKind::Side, CofKind::Leg}) {
        LVector2& lists = lists_of(kind);
        int count = count_of(kind);
        for (int k = 1; k <= lists.length(); ++k)
            for (int e = 1; e <= count; ++e) {
                // Dead entities must be skipped: number_kind and convert_kind store 0 for them,
                // which the range test below would report as a bad reference.
                if (!entity_live(kind, e)) continue;
                // A list shorter than the entity count gives 0 here instead of a read past its
                // end, and the range test then reports it.
                int c = e <= lists[k].length() ? lists[k][e] : 0;
                // This has to come before the increment, since c indexes an array of meshdof + 1
                // counters. The first bad reference ends the check.
                if (c < 1 || c > meshdof) return trap_coefficient(kCofKindNames[kind], k, e, c);
                ++references[c];
                ++total;
            }
    }
    FILE* file = error_file();
    // These lines only help to locate a mismatch; without an error file the loop does not run, and
    // the return value does not depend on it.
    for (int c = 1; file && c <= meshdof; ++c) {
        if (ucofflags[c] > 0 && references[c] == 0) std::fprintf(file, "UNREFERENCED LIVE COEFFICIENT %d\n", c);
        if (ucofflags[c] > 0 && references[c] > 1) std::fprintf(file, "MULTIPLE REFERENCES TO COEFFICIENT %d\n", c);
        if (ucofflags[c] <= 0 && references[c] > 0) std::fprintf(file, "DEAD COEFFICIENT %d REFERENCED \n", c);
    }
    // With meshdof 10, 2 dead numbers and 8 live ones each listed once, 8 + 2 = 10 passes. If one
    // live number is listed nowhere, 7 + 2 = 9 and the mismatch is reported.
    if (total + dead == meshdof) return nullptr;
    const char* text = mesh_messages::compose(
        find_thread_context(thread),
        format_text("MISMATCH: Live coefficients(%d) + dead coefficients(%d) != meshdof(%d)\n", total, dead, meshdof));
    if (file) {
        std::fputs(text, file);
        print_mesh(file, text, 0);
    }
    return trap_meshdof(total, dead);
}

// ---- traps ----

FILE* CompMesh::error_file() const { return find_thread_context(thread)->error_file; }

void CompMesh::write_trace(FILE* file) const {
    ThreadContext* here = find_thread_context(thread);
    if (file && here->trace) here->trace->print_chain(file, mesh_messages::kTraceDepth);
}

// While trapping, the message goes to the run (no continue) and back to the caller.
const char* CompMesh::finish_trap(const char* message) {
    // The flush comes before the pause, so the lines the trap wrote are out of the buffer while
    // the run is held. With trapping off the caller gets null, which check_mesh reads as nothing
    // found.
    flush_if_asked(error_file());
    if (!trapping) return nullptr;
    pause_quit(message, 0);
    return message;
}

// The image number goes only to the error file; the message gives the node and its position, so
// node must be a valid index into pos.
const char* CompMesh::trap_node_image(int node, int image) {
    if (FILE* file = error_file()) {
        std::fprintf(file, "BAD PERIODIC IMAGE FOR NODE %d(%d)!\n", node, image);
        write_trace(file);
    }
    const DPoint3& p = pos[node];
    return finish_trap(mesh_messages::compose(
        find_thread_context(thread),
        format_text("Garbled Periodic Image at Node %d\n(%g,%g,%g)\nThe Mesh Generator is confused.", node, p.x, p.y,
                    p.z)));
}

const char* CompMesh::trap_cell_image(int cell, int image) {
    if (FILE* file = error_file()) {
        std::fprintf(file, "BAD PERIODIC IMAGE FOR CELL %d(%d)!\n", cell, image);
        write_trace(file);
        print_cell_rows(file, {cell, image});
    }
    DPoint3 centre;
    // The mean of the vertices, each divided by nverts before it is added: x values 0, 3 and 6 of
    // a triangle give 0 + 1 + 2 = 3.
    for (int k = 1; k <= nverts; ++k) {
        const DPoint3& p = pos[nodix(cell, k)];
        centre.x += p.x / nverts;
        centre.y += p.y / nverts;
        centre.z += p.z / nverts;
    }
    return finish_trap(mesh_messages::compose(
        find_thread_context(thread),
        format_text("Garbled Periodic Image %d at Cell %d\n(%g,%g,%g)\nThe Mesh Generator is confused.", image, cell,
                    centre.x, centre.y, centre.z)));
}

const char* CompMesh::trap_side_image(int side, int image) {
    if (FILE* file = error_file()) {
        std::fprintf(file, "BAD PERIODIC IMAGE FOR SIDE %d(%d)!\n", side, image);
        write_trace(file);
    }
    // The position comes from the side's first cell. A side without one is reported at the origin.
    // The scratch element lent here is the one interpolate_split also works in.
    int cell = sidecells(side, 1);
    DPoint3 where = cell > 0 ? map_to_cell(cell, scratch_element()) : DPoint3{};
    return finish_trap(mesh_messages::compose(
        find_thread_context(thread),
        format_text("Garbled Periodic Image %d at Side %d (%g,%g,%g)\nThe Mesh Generator is confused.", image, side,
                    where.x, where.y, where.z)));
}

const char* CompMesh::trap_ulist(int slot) {
    const DVector* vector = ucoflist[slot - 1];
    const char* message = mesh_messages::compose(
        find_thread_context(thread),
        format_text("ULIST MISMATCH (%d,%p) %d::%d!", slot, static_cast<const void*>(vector), vector->length(), meshdof));
    if (FILE* file = error_file()) {
        std::fprintf(file, "%s\n", message);
        write_trace(file);
    }
    return finish_trap(message);
}

// number is 0 when the list was too short for the entity as well as when the entry itself was 0.
const char* CompMesh::trap_coefficient(const char* kind, int list, int entity, int number) {
    const char* message = mesh_messages::compose(
        find_thread_context(thread), format_text("BAD %s[%d][%d] COEFFICIENT REFERENCE %d!", kind, list, entity, number));
    if (FILE* file = error_file()) {
        std::fprintf(file, "%s\n", message);
        write_trace(file);
    }
    return finish_trap(message);
}

// For 7 live references, 2 dead numbers and meshdof 10 the text reads (7+2)9:10.
const char* CompMesh::trap_meshdof(int live, int dead) {
    const char* message = mesh_messages::compose(
        find_thread_context(thread), format_text("MESHDOF MISMATCH (%d+%d)%d:%d!", live, dead, live + dead, meshdof));
    if (FILE* file = error_file()) {
        std::fprintf(file, "%s\n", message);
        write_trace(file);
    }
    return finish_trap(message);
}

// Unlike the traps this ignores the trapping switch and returns no message: it raises through
// exec_error, after flushing the file if asked.
void CompMesh::report_dead_cell_reference(const char* name, int entity, int cell) {
    const char* message = mesh_messages::compose(find_thread_context(thread),
                                                 format_text("%s %d References DEAD Cell %d", name, entity, cell));
    if (FILE* file = error_file()) {
        std::fprintf(file, "%s\n", message);
        write_trace(file);
        flush_if_asked(file);
    }
    exec_error(message);
}

// ---- compression ----

bool CompMesh::mesh_compress(int options, bool verbose) {
    TRACE_OWNED("CompMesh::mesh_compress", thread);
    // Entities go first, because the renumbering walks the lists by the compressed entity counts
    // and writes those entity numbers back as owners. The result tells only what CoreMesh reports;
    // dropping dead numbers alone does not change it.
    bool moved = CoreMesh::mesh_compress(options, verbose);
    renumber_coefficients();
    if (verbose)
        if (FILE* file = error_file()) std::fputs("MESH COMPRESS\n", file);
    return moved;
}

// The live numbers in their old order become 1..meshdof; values, kinds and owners move
// down with them.
void CompMesh::renumber_coefficients() {
    // Maps each old number to its new one, 0 for a dead one. With 2 and 4 dead out of 5, it
    // becomes 1, 0, 2, 0, 3 and meshdof ends at 3.
    LVector xmap;
    xmap.set_name("xmap");
    xmap.resize(meshdof);
    int i = 0;
    for (int j = 1; j <= meshdof; ++j) {
        xmap[j] = 0;
        // Death is judged here by the owner, not by the flags as in check_coefficients; free_coeff
        // clears both, and the two have to stay in step.
        if (ucofindex[j] <= 0) continue;
        xmap[j] = ++i;
        // i never exceeds j, so the copy down overwrites only slots already handled, and the move
        // needs no second buffer.
        if (i == j) continue;
        for (DVector* slot : ucoflist) (*slot)[i] = (*slot)[j];
        ucofflags[i] = ucofflags[j];
        ucofindex[i] = ucofindex[j];
    }
    meshdof = i;
    // The owners copied above may still be entity numbers from before the compression; remap_lists
    // replaces them with the present ones.
    for (int kind : {CofKind::Cell, CofKind::Node, CofKind::Side, CofKind::Leg}) remap_lists(kind, xmap);
    ucofflags.resize(meshdof);
    ucofindex.resize(meshdof);
    for (DVector* slot : ucoflist) slot->resize(meshdof);
}

void CompMesh::remap_lists(int kind, const LVector& xmap) {
    LVector2& lists = lists_of(kind);
    int count = count_of(kind);
    for (int k = 1; k <= lists.length(); ++k) {
        LVector& list = lists[k];
        list.resize(count);
        for (int e = 1; e <= count; ++e) {
            if (!entity_live(kind, e)) continue;
            int c = list[e];
            // xmap has the length of the old numbering, so this bounds the lookup; an entry
            // outside it stays as it is.
            if (c < 1 || c > xmap.length()) continue;
            // An entry naming a dead number becomes 0, and then no owner is written for it.
            list[e] = xmap[c];
            if (list[e] > 0) ucofindex[list[e]] = e;
        }
    }
}

bool CompMesh::cell_compress(int options) {
    TRACE_OWNED("CompMesh::cell_compress", thread);
    bool moved = CoreMesh::cell_compress(options);
    // The rows past the new cell count are released while they can still be reached, before the
    // list is cut.
    for (int c = ncells + 1; c <= splitnode.length(); ++c) splitnode[c].release();
    if (splitnode.length() > ncells) splitnode.Resize(ncells, 0);
    measure.resize(ncells);
    for (int k = 1; k <= cellcoflist.length(); ++k) cellcoflist[k].resize(ncells);
    if (reconnect_arrays && circles.length() > 0) circles.resize(ncells, 0);
    return moved;
}

bool CompMesh::node_compress(int options) {
    TRACE_OWNED("CompMesh::node_compress", thread);
    bool moved = CoreMesh::node_compress(options);
    if (nodevel.length() > nnodes) nodevel.resize(nnodes);
    // noderemap is read only after CoreMesh's pass. Entries of 0 or below are kept in jnodelist,
    // while the two lists after it turn them into 0.
    for (int j = 1; j <= jnodelist.length(); ++j)
        for (int& n : jnodelist[j])
            if (n > 0) n = noderemap[n];
    for (LVector2* lists : {&enodelist, &fnodelist})
        for (int j = 1; j <= lists->length(); ++j)
            for (int& n : (*lists)[j]) n = n > 0 ? noderemap[n] : 0;
    for (int k = 1; k <= nodecoflist.length(); ++k) nodecoflist[k].resize(nnodes);
    // The border nodes with their spacings: a node that went takes its spacing with it.
    for (int j = 1; j <= borders.length(); ++j) {
        // Packed in place, as kept never passes i. Nodes 4, 7, 9 with remaps 3, 0, 7 leave 3 and 7
        // with the first and third spacings. A node outside the remap is dropped as well.
        LDVector& list = borders[j];
        int kept = 0;
        for (int i = 1; i <= list.count(); ++i) {
            int n = list.first(i);
            int to = n > 0 && n <= noderemap.length() ? noderemap[n] : 0;
            if (to <= 0) continue;
            ++kept;
            list.first(kept) = to;
            list.second(kept) = list.second(i);
        }
        list.resize(kept, 0);
    }
    return moved;
}

bool CompMesh::side_compress(int options) {
    TRACE_OWNED("CompMesh::side_compress", thread);
    if (nsides == 0) return false;
    bool moved = CoreMesh::side_compress(options);
    if (has_sideimages && sideimage.length() > 0) {
        // The position s is already a new side number, while the stored image is still an old one
        // and goes through sideremap.
        for (int s = 1; s <= nsides; ++s) {
            int image = sideimage[s];
            if (image <= 0) continue;
            sideimage[s] = sideremap[image];
            // A remap of 0 means the image side was removed while this side stayed. That breaks
            // the pairing, so it is logged with the old number and raised.
            if (sideimage[s] > 0) continue;
            if (FILE* file = error_file()) std::fprintf(file, "COMPRESSED SIDE %d IMAGE WAS %d IS %d\n", s, image, 0);
            exec_error("Corrupt Periodic Image  Map");
        }
        sideimage.resize(nsides);
    }
    for (int k = 1; k <= sidecoflist.length(); ++k) sidecoflist[k].resize(nsides);
    // These two are emptied instead of remapped, so they hold no side numbers after a compression.
    // The early return for a mesh without sides leaves them untouched.
    esidelist.Resize(0, 0);
    fsidelist.Resize(0, 0);
    return moved;
}

bool CompMesh::leg_compress(int options) {
    TRACE_OWNED("CompMesh::leg_compress", thread);
    if (nlegs == 0) return false;
    bool moved = CoreMesh::leg_compress(options);
    // nlegs is read after CoreMesh's pass, so the lists are cut to the new count; fleglist is
    // emptied like the side lists.
    for (int k = 1; k <= legcoflist.length(); ++k) legcoflist[k].resize(nlegs);
    fleglist.Resize(0, 0);
    return moved;
}
