// FrontMesh, triangle fronts: the per-node and per-face arrays kept in step with the
// base mesh, compression, the node boxes with their consistency check, the connected
// pieces of the front and the removal of coincident faces.
#include <algorithm>
#include <array>
#include <cstdio>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/meshgen/front_mesh.h"
#include "run/pde_data.h"

namespace {

// Resizes only when the length differs or the capacity falls short, so callers can run it before
// each pass at little cost. Length must match exactly, while spare capacity beyond the request is
// accepted.
template <typename Vector>
void fit(Vector& v, const char* name, int length, int capacity) {
    v.set_name(name);
    if (v.length() != length || v.capacity() < capacity) v.resize(length, capacity);
}

template <typename Matrix>
void fit_rows(Matrix& m, const char* name, int rows, int columns, int capacity) {
    m.set_name(name);
    if (m.rows() != rows || m.columns() != columns || m.row_limit() < capacity) m.Resize(rows, columns, capacity);
}

// Packs three box coordinates into one int, first byte lowest: bytes 2, 1, 3 give 2 + 1 * 256 + 3
// * 65536 = 196866. Each coordinate therefore has to fit in 8 bits.
int key_of(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16; }

}  // namespace

// The stream can be null, and the callers here test it before they print.
FILE* FrontMesh::log_file() const { return find_thread_context(trace_thread)->error_file; }

void FrontMesh::node_resize() {
    fit(parent, "parent", nnodes, maxnodes);
    fit(pinch, "pinch", nnodes, maxnodes);
    fit(protodir, "protodir", nnodes, maxnodes);
    fit(protopos, "protopos", nnodes, maxnodes);
    fit(protoscale, "protoscale", nnodes, maxnodes);
    fit(solidang, "solidang", nnodes, maxnodes);
    fit(linkable, "linkable", nnodes, maxnodes);
    nearset.set_name("nearset");
    if (nearset.length() != nnodes || nearset.capacity() < maxnodes) nearset.Resize(nnodes, maxnodes);
    // The box bytes exist only once boxes_built is set; each node takes three of them, so length
    // and capacity are both tripled.
    if (boxes_built) fit(nodeboxloc, "nodeboxloc", 3 * nnodes, 3 * maxnodes);
}

void FrontMesh::cell_resize() {
    // facedata is a zero-based vector indexed by face number, so slot 0 stays unused and ncells
    // faces need ncells + 1 entries.
    if (static_cast<int>(facedata.size()) != ncells + 1) facedata.resize(static_cast<size_t>(ncells) + 1);
    fit(facetag, "facetag", ncells, maxcells);
    fit_rows(tacoangle, "tacoangle", ncells, nverts + 1, maxcells);
    fit_rows(tacoflag, "tacoflag", ncells, nverts + 1, maxcells);
}

// Node n owns the one-based bytes 3n - 2 to 3n: node 2 has bytes 4, 5 and 6. The array must
// already cover n.
int FrontMesh::node_key(int n) const { return key_of(&nodeboxloc[3 * n - 2]); }

void FrontMesh::box_node(int n) {
    if (!boxes_built) return;
    // A node made since the last node_resize has no bytes yet. The array grows to nnodes entries,
    // so n must already be counted there.
    if (nodeboxloc.length() < 3 * n) node_resize();
    const int key = nodeboxes.insert(n, pos[n]);
    if (live_boxes.active()) {
        const size_t at = static_cast<size_t>(n);
        // A node beyond the ring_reach table gets the unknown reach, so the taco tests cannot pass
        // it over on account of short edges.
        live_boxes.add(nodeboxes.key_slot(key), n, pos[n], at < ring_reach.size() ? ring_reach[at] : LiveBoxes::kUnknownReach);
    }
    // The key returned by the grid is split low byte first, the order that key_of reads back.
    // check_node_boxes later compares these bytes with the node's position and with the box that
    // lists it.
    nodeboxloc[3 * n - 2] = static_cast<uint8_t>(key & 0xFF);
    nodeboxloc[3 * n - 1] = static_cast<uint8_t>(key >> 8 & 0xFF);
    nodeboxloc[3 * n] = static_cast<uint8_t>(key >> 16 & 0xFF);
}

void FrontMesh::build_boxes(const DRect3& box, int reach, double size) {
    TRACE_OWNED("FrontMesh::build_boxes", trace_thread);
    // Set before node_resize and box_node, since both look at it: otherwise the byte array would
    // not be sized and box_node would return without inserting anything.
    boxes_built = true;
    live_boxes.clear();
    nodeboxes.build(box, reach, size);
    node_resize();
    for (int n = 1; n <= nnodes; ++n) box_node(n);
}

// Works in two passes whose order matters. The first makes each live node's stored key agree with
// its position; the second takes the stored keys as the truth and moves every listed node to the
// box its key names.
void FrontMesh::check_node_boxes() {
    if (!boxes_built) return;
    TRACE_OWNED("FrontMesh::check_node_boxes", trace_thread);
    FILE* log = log_file();
    for (int n = 1; n <= nnodes; ++n) {
        if (!(nodeflags[n] & NodeFlag::LIVE)) continue;
        const int key = nodeboxes.box_key(pos[n]);
        const int stored = node_key(n);
        if (key == stored) continue;
        if (log) {
            BoxGrid::print_keys(log, "nodeboxloc", nodeboxloc);
            std::fprintf(log, "NODE %d BOXID MISMATCH\n(%d,%d,%d)(%d,%d,%d)", n, key & 0xFF, key >> 8 & 0xFF,
                         key >> 16 & 0xFF, stored & 0xFF, stored >> 8 & 0xFF, stored >> 16 & 0xFF);
        }
        nodeboxloc[3 * n - 2] = static_cast<uint8_t>(key & 0xFF);
        nodeboxloc[3 * n - 1] = static_cast<uint8_t>(key >> 8 & 0xFF);
        nodeboxloc[3 * n] = static_cast<uint8_t>(key >> 16 & 0xFF);
    }
    for (int x = 1; x <= nodeboxes.nx; ++x)
        for (int y = 1; y <= nodeboxes.ny; ++y)
            for (int z = 1; z <= nodeboxes.nz; ++z) {
                // Packed the same way as a node's key, so one integer comparison covers all three
                // coordinates.
                const int here = x | y << 8 | z << 16;
                LVector& ids = nodeboxes.box_list(x, y, z);
                for (int i = 1; i <= ids.length();) {
                    const int n = ids[i];
                    // An entry outside 1..nnodes has no stored key to go by. It counts as being in
                    // place and stays in the list.
                    const int stored = n >= 1 && n <= nnodes ? node_key(n) : here;
                    if (stored == here) {
                        ++i;
                        continue;
                    }
                    if (log)
                        std::fprintf(log, "NODE %d IS IN WRONG BOX! (%d,%d,%d)::(%d,%d,%d)", n, x, y, z, stored & 0xFF,
                                     stored >> 8 & 0xFF, stored >> 16 & 0xFF);
                    // A search before the push keeps the node from being listed twice in its
                    // proper box. If that box comes later in the scan, the node is met again there
                    // and passes.
                    nodeboxes.box_list(stored & 0xFF, stored >> 8 & 0xFF, stored >> 16 & 0xFF).find_or_push(n);
                    // The entry after it moves into its place and is examined next.
                    ids.remove_at(i);
                }
            }
}

// Closes the gaps left by dead nodes and faces, then carries the front's own arrays over by the
// same remaps. Entries are moved before an array is cut to its new length, or those in the tail
// would be lost.
bool FrontMesh::front_compress3() {
    TRACE_OWNED("FrontMesh::front_compress3", trace_thread);
    // Compression changes ncells, but the remap is indexed by old face numbers, so the old count
    // bounds the walks below.
    const int old_cells = ncells;
    bool moved = node_compress(0);
    moved |= cell_compress(0);
    ++numbering;
    for (int j = 1; j <= old_cells && j <= cellremap.length() && j <= facetag.length(); ++j) {
        const int k = cellremap[j];
        // Walking upwards with k < j means slot k has already been visited, so nothing unread is
        // overwritten. With face 5 remapped to 3, tag 5 goes to slot 3 and slot 5 is cleared.
        if (k > 0 && k < j) {
            facetag[k] = facetag[j];
            facetag[j] = 0;
        }
    }
    facetag.resize(ncells, std::max(maxcells, facetag.capacity()));
    if (boxes_built) {
        for (int j = 1; j <= noderemap.length() && 3 * j <= nodeboxloc.length(); ++j) {
            const int k = noderemap[j];
            if (k > 0 && k < j)
                for (int b = 0; b < 3; ++b) {
                    nodeboxloc[3 * k - 2 + b] = nodeboxloc[3 * j - 2 + b];
                    nodeboxloc[3 * j - 2 + b] = 0;
                }
        }
        // The grid's lists hold node numbers too and must follow the same remap as the bytes just
        // moved.
        nodeboxes.renumber(noderemap);
    }
    // Comes after the byte moves, because it cuts nodeboxloc to 3 * nnodes.
    node_resize();
    // The rings contain node numbers from before the compression, so they are gathered again
    // instead of being moved.
    for (int n = 1; n <= nnodes; ++n) node_nabors(nearset[n], n);
    if (facedata.size() > 1)
        for (int j = 1; j <= old_cells && j <= cellremap.length() && j < static_cast<int>(facedata.size()); ++j) {
            const int k = cellremap[j];
            if (k > 0 && k < j) facedata[k] = facedata[j];
        }
    cell_resize();
    return moved;
}

// Renews the neighbour links among the faces listed at one node. A side with no opposite partner
// in that list keeps the link it had, so after a change the method has to be run for every node
// whose links are affected.
void FrontMesh::relink_faces(int node) {
    const LVector& cells = nodecells[node];
    std::vector<FaceSide>& sides = relink_work;
    sides.clear();
    for (int i = 1; i <= cells.length(); ++i) {
        const int f = cells[i];
        // A skipped entry still uses up its list position i, so positions stay those of the list.
        if (f <= 0) continue;
        for (int k = 1; k <= 3; ++k) {
            // cell_side_vertices, in line: this runs for every side of a node's faces.
            const int u = nodix(f, local_numbering::kTriangleSide[k][0]);
            const int v = nodix(f, local_numbering::kTriangleSide[k][1]);
            sides.push_back({u, v, i, f, k});
        }
    }
    // naborize2 links every pair of faces in list order and the last link written
    // stays: each side ends linked to the latest other face that runs it the other way
    // (a side whose ends are one node matches its like). One pass in list order keeps,
    // for each edge and direction, the latest side and the latest of another list place.
    size_t size = 16;
    while (size < 2 * sides.size()) size *= 2;
    // The table is a power of two and at least twice the number of sides, so a mask can replace
    // the modulo and every probe meets an empty slot. Six faces give 18 sides and a table of 64.
    // Zero means empty; other values are a record's index plus one.
    relink_table.assign(size, 0);
    relink_edges.clear();
    relink_edge_of.resize(sides.size());
    // Direction 0 runs to the higher node number, 1 to the lower, and 2 has equal ends. A side
    // from 7 to 4 has direction 1 and looks for one from 4 to 7 with direction 0.
    auto direction = [&](const FaceSide& s) { return s.from < s.to ? 0 : s.from > s.to ? 1 : 2; };
    for (size_t e = 0; e < sides.size(); ++e) {
        const FaceSide& s = sides[e];
        // The smaller node goes into the upper 32 bits, so both directions of an edge share one
        // record.
        const uint64_t edge = static_cast<uint64_t>(static_cast<uint32_t>(std::min(s.from, s.to))) << 32 |
                              static_cast<uint32_t>(std::max(s.from, s.to));
        const int32_t r = edge_record(edge);
        relink_edge_of[e] = r;
        // The reference is taken only after edge_record returns, since adding a record can move
        // the vector's storage.
        EdgeRecord& record = relink_edges[static_cast<size_t>(r)];
        const int d = direction(s);
        const int32_t before = record.latest[d];
        // Keeps earlier as the latest side whose list position differs from that of latest. Sides
        // at positions 1, 2, 2 leave latest at the third and earlier at the first, so a face can
        // always look past its own sides.
        if (before >= 0 && sides[static_cast<size_t>(before)].position != s.position) record.earlier[d] = before;
        record.latest[d] = static_cast<int32_t>(e);
    }
    // In list order, so that a face listed twice keeps the link of its later place.
    for (size_t e = 0; e < sides.size(); ++e) {
        const FaceSide& s = sides[e];
        const EdgeRecord& record = relink_edges[static_cast<size_t>(relink_edge_of[e])];
        const int d = direction(s), other = d == 2 ? 2 : 1 - d;
        int32_t match = record.latest[other];
        // A side may not be linked to a side at its own list position; the earlier record then
        // supplies the partner, or -1 if there is none.
        if (match >= 0 && sides[static_cast<size_t>(match)].position == s.position) match = record.earlier[other];
        if (match >= 0) nabor(s.face, s.slot) = sides[static_cast<size_t>(match)].face;
    }
}

// Finds the record of an edge or adds an empty one, and returns its index. The loop has no bound
// of its own: it relies on relink_faces having sized the table so that free slots remain.
int32_t FrontMesh::edge_record(uint64_t edge) {
    const size_t mask = relink_table.size() - 1;
    // The product wraps modulo 2^64. Folding its upper bits down matters because the mask keeps
    // only the low ones, and the smaller node sits in the upper half of the key.
    uint64_t h = edge * 0x9E3779B97F4A7C15ULL;
    for (size_t at = static_cast<size_t>(h ^ h >> 31) & mask;; at = (at + 1) & mask) {
        const int32_t slot = relink_table[at];
        if (slot == 0) {
            relink_edges.push_back({edge, {-1, -1, -1}, {-1, -1, -1}});
            // Stored after the push, so the size is the new record's index plus one and is never
            // the empty mark 0.
            relink_table[at] = static_cast<int32_t>(relink_edges.size());
            return static_cast<int32_t>(relink_edges.size()) - 1;
        }
        if (relink_edges[static_cast<size_t>(slot) - 1].edge == edge) return slot - 1;
    }
}

void FrontMesh::face_data(int cell) {
    // Dead or out-of-range faces are passed over silently, so callers may hand in faces that have
    // just been removed.
    if (cell < 1 || cell > ncells || !(cellflags[cell] & CellFlag::LIVE)) return;
    if (static_cast<int>(facedata.size()) <= cell) cell_resize();
    facedata[cell].Plane_points(pos[nodix(cell, 1)], pos[nodix(cell, 2)], pos[nodix(cell, 3)]);
}

void FrontMesh::nodal_face_data(int node) {
    if (!(nodeflags[node] & NodeFlag::LIVE)) return;
    for (int c : nodecells[node]) face_data(c);
}

// Refreshes what the taco tests read about one node: face order, ring, the edges to
// higher-numbered nodes and the longest of these. Each edge is thus held by its lower-numbered end
// only. The neighbour links must be current, because order_faces walks along them.
void FrontMesh::rebuild_vertex(int node) {
    if (node < 1 || node > nnodes || !(nodeflags[node] & NodeFlag::LIVE)) return;
    if (nearset.length() < node) node_resize();
    order_faces(node);
    ring_of(nearset[node], node);
    const size_t at = static_cast<size_t>(node);
    if (ring_up_count.size() <= at) {
        // By the nodes there are, not the capacity: the lists are kRingUp slots a node.
        ring_up_count.resize(std::max(at, static_cast<size_t>(nnodes)) * 5 / 4 + 8, kRingUpNone);
        ring_up.resize(ring_up_count.size() * kRingUp);
    }
    // Taken after the resize above, which may move the storage.
    RingEdge* up = &ring_up[at * kRingUp];
    int count = 0;
    double longest = 0;
    for (int k : nearset[node])
        if (k > node) {
            // The neighbour's position is stored beside its number, so the entry is only good
            // until that neighbour moves or this vertex is rebuilt.
            if (count < kRingUp) up[count] = {pos[k], k};
            ++count;
            // Measured for every higher neighbour, also those that no longer fit in the list, so
            // the reach bounds them all. With no higher neighbour it stays 0.
            longest = std::max(longest, point_math::distance(pos[node], pos[k]));
        }
    // A list that overflowed is marked as absent, and valid_taco then walks nearset instead of the
    // incomplete entries.
    ring_up_count[at] = count <= kRingUp ? static_cast<uint8_t>(count) : kRingUpNone;
    set_ring_reach(node, longest);
}

void FrontMesh::set_ring_reach(int node, double reach) {
    const size_t at = static_cast<size_t>(node);
    if (ring_reach.size() <= at) {
        // The nodes the table now covers have reach 0 until their rings are built.
        const size_t known = ring_reach.size();
        ring_reach.resize(static_cast<size_t>(maxnodes) + 1, 0.0);
        // Starts at 1 at the earliest, as there is no node 0. Nodes boxed while the table was too
        // short were given the unknown reach; this brings the live boxes into line with the table.
        for (size_t n = std::max<size_t>(known, 1); n <= static_cast<size_t>(nnodes); ++n)
            live_boxes.set_reach(static_cast<int>(n), 0.0);
    }
    ring_reach[at] = reach;
    live_boxes.set_reach(node, reach);
}

// Returns the first face in a's list that b and c have too, or 0. Marking takes one pass over each
// list, where comparing the lists entry by entry would take many; common_cell3 answers when marks
// cannot be used.
int FrontMesh::first_shared_face(int a, int b, int c) {
    if (a == 0 || b == 0 || c == 0) return 0;
    // Two marks: b's faces take the first, those of them that c has too the second.
    const uint32_t in_b = next_stamp();
    const uint32_t in_both = next_stamp();
    // The counter wrapped between the two calls, say from 4294967295 to 1, and the marks were
    // cleared on the way.
    if (in_both < in_b) return common_cell3(a, b, c);
    auto marked = [&](int f) { return f >= 1 && static_cast<size_t>(f) < face_stamp.size(); };
    for (int f : nodecells[b]) {
        // A number outside the mark array cannot be stamped, so the whole question goes to the
        // list search.
        if (!marked(f)) return common_cell3(a, b, c);
        face_stamp[f] = in_b;
    }
    for (int f : nodecells[c]) {
        if (!marked(f)) return common_cell3(a, b, c);
        if (face_stamp[f] == in_b) face_stamp[f] = in_both;
    }
    for (int f : nodecells[a])
        if (marked(f) && face_stamp[f] == in_both) return f;
    return 0;
}

// Hands out a mark no entry holds yet, which makes all older marks stale without clearing the
// arrays. Faces and nodes share the counter. Entries added by growth are 0, a value never handed
// out.
uint32_t FrontMesh::next_stamp() {
    if (face_stamp.size() < static_cast<size_t>(ncells) + 1) face_stamp.resize(static_cast<size_t>(maxcells) + 1, 0);
    if (node_stamp.size() < static_cast<size_t>(nnodes) + 1) node_stamp.resize(static_cast<size_t>(maxnodes) + 1, 0);
    // After the counter wraps, old marks could equal new ones, so both arrays are cleared and
    // counting restarts at 1.
    if (++stamp == 0) {
        std::fill(face_stamp.begin(), face_stamp.end(), 0);
        std::fill(node_stamp.begin(), node_stamp.end(), 0);
        stamp = 1;
    }
    return stamp;
}

// Puts the node's faces in the order they lie around it, following the neighbour links. The list
// is changed only when a walk has covered all of its faces; if no start manages that, it stays as
// it was.
void FrontMesh::order_faces(int node) {
    LVector& list = nodecells[node];
    const int count = list.length();
    if (count == 0) return;
    std::vector<int32_t>& ring = order_work;
    // From a face where the node is local vertex k the walk goes on across side
    // k mod 3 + 1. A fan that closes early (a bow-tie node) goes on at the first listed
    // face not yet walked; each start is tried in list order until one walks them all.
    auto next_around = [&](int c) {
        const int k = node_slot(c, node);
        return k == 0 ? 0 : nabor(c, k % 3 + 1);
    };
    for (int candidate = 1; candidate <= count; ++candidate) {
        // A fresh mark for each start forgets the faces walked from the previous one.
        const uint32_t mark = next_stamp();
        ring.clear();
        int c = list[candidate];
        ring.push_back(c);
        face_stamp[c] = mark;
        // Faces stay marked during one walk, so the unused cursor only moves forward and the
        // search for restarts costs one pass in all.
        for (int unused = 1; static_cast<int>(ring.size()) < count;) {
            int r = next_around(c);
            // A side without a neighbour ends this attempt, and the next starting face is tried.
            if (r <= 0) break;
            if (face_stamp[r] == mark) {
                while (unused <= count && face_stamp[list[unused]] == mark) ++unused;
                r = unused <= count ? list[unused] : 0;
            }
            if (r == 0) break;
            ring.push_back(r);
            face_stamp[r] = mark;
            c = r;
        }
        if (static_cast<int>(ring.size()) < count) continue;
        for (int i = 1; i <= count; ++i) list[i] = ring[static_cast<size_t>(i) - 1];
        return;
    }
}

// Collects the nodes joined to this one by a face, each once, in the order of its face list. That
// is why rebuild_vertex orders the faces first.
void FrontMesh::ring_of(LVector& ring, int node) {
    ring.resize(0);
    const uint32_t mark = next_stamp();
    for (int c : nodecells[node]) {
        const int k = node_slot(c, node);
        if (k == 0) continue;
        // The two other corners of the face, in its own order: with the node at slot 2 they are
        // slots 3 and 1.
        for (int m : {nodix(c, k % 3 + 1), nodix(c, (k + 1) % 3 + 1)}) {
            if (node_stamp[m] == mark) continue;
            node_stamp[m] = mark;
            ring.push(m);
        }
    }
}

// Splits the live front into connected pieces by spreading from each unvisited node through its
// neighbours, and fills one node list and one face list per piece. The result is the number of
// live nodes, not of pieces.
int FrontMesh::build_chains(LVector2& nodechain, LVector2& cellchain) {
    TRACE_OWNED("FrontMesh::build_chains", trace_thread);
    nodechain.Resize(0, 0);
    cellchain.Resize(0, 0);
    std::vector<int> chain_of(static_cast<size_t>(nnodes) + 1, 0);
    std::vector<char> marked(static_cast<size_t>(nnodes) + 1, 0);
    LVector ring;
    int live = 0;
    for (int n = 1; n <= nnodes; ++n) {
        if (!(nodeflags[n] & NodeFlag::LIVE)) continue;
        ++live;
        if (n % 4096 == 0) test_interrupt();
        if (chain_of[n]) continue;
        const int k = nodechain.push_empty();
        cellchain.push_empty();
        nodechain[k].push(n);
        chain_of[n] = k;
        for (bool grew = true; grew;) {
            grew = false;
            // The length is read anew at each step, so nodes appended during the walk are handled
            // in the same pass. The outer loop ends after a pass that marks nothing.
            for (int i = 1; i <= nodechain[k].length(); ++i) {
                const int m = nodechain[k][i];
                if (marked[m]) continue;
                marked[m] = 1;
                grew = true;
                node_nabors(ring, m);
                // A node just appended sits in the last place, which is how it is recognised.
                // Giving it the piece's number keeps the outer loop from starting another piece
                // there.
                for (int r : ring)
                    if (nodechain[k].find_or_push(r) == nodechain[k].length() && !chain_of[r]) chain_of[r] = k;
                for (int c : nodecells[m]) cellchain[k].find_or_push(c);
            }
        }
    }
    FILE* log = log_file();
    // Every pair of pieces is compared, since a node or face found in two of them means the
    // spreading did not close; that is reported through pause_quit.
    for (int i = 1; i <= nodechain.length(); ++i)
        for (int j = i + 1; j <= nodechain.length(); ++j) {
            for (int n : nodechain[i])
                if (nodechain[j].find(n)) {
                    if (log) std::fprintf(log, "NODE %d IS IN CHAINS %d AND %d\n", n, i, j);
                    pause_quit("NODESET OVERLAP!", 1);
                }
            for (int c : cellchain[i])
                if (cellchain[j].find(c)) {
                    if (log) std::fprintf(log, "CELL %d IS IN CHAINS %d AND %d\n", c, i, j);
                    pause_quit("CELLSET OVERLAP!", 1);
                }
        }
    return live;
}

namespace {

// A face's nodes turned to start at the lowest: two faces on the same three nodes in
// the same cyclic order have the same key.
std::array<int32_t, 3> cyclic_key(int p, int q, int r) {
    // The three nodes must differ. Both (5, 2, 9) and (9, 5, 2) give (2, 9, 5), while the opposite
    // turn (5, 9, 2) gives (2, 5, 9).
    if (p < q && p < r) return {p, q, r};
    if (q < r) return {q, r, p};
    return {r, p, q};
}

}  // namespace

// The search starts over after each removal because the node's face list has changed. Every round
// takes two faces off that list, so the loop ends. close_taco uses the result to decide whether
// the faces beside need new angles.
bool FrontMesh::check_facing_cells(int node, LVector& tags) {
    bool removed = false;
    for (int f = 0, g = 0; first_facing_pair(node, f, g);) {
        remove_facing_pair(f, g, tags);
        removed = true;
    }
    return removed;
}

// A quick filter for first_facing_pair: false means there is no pair, while true may also mean
// that a face repeats a node and a closer search must decide.
bool FrontMesh::any_facing_face(int node) {
    const LVector& cells = nodecells[node];
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(cells.length())) size *= 2;
    std::vector<FaceKey>& table = facing_table;
    // At least half the slots stay empty, which is what ends the probing loops below.
    table.assign(size, FaceKey{{0, 0, 0}, 0});
    auto slot_of = [&](const std::array<int32_t, 3>& key) {
        uint64_t h = static_cast<uint32_t>(key[0]) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<uint32_t>(key[1]) * 0xC2B2AE3D27D4EB4FULL;
        h ^= static_cast<uint32_t>(key[2]) * 0x165667B19E3779F9ULL;
        return static_cast<size_t>(h ^ h >> 29) & (size - 1);
    };
    // Position 0 marks an empty slot.
    for (int i = 1; i <= cells.length(); ++i) {
        const int c = cells[i];
        const int p = nodix(c, 1), q = nodix(c, 2), r = nodix(c, 3);
        if (p == q || q == r || r == p) return true;
        const std::array<int32_t, 3> key = cyclic_key(p, q, r);
        size_t at = slot_of(key);
        while (table[at].position != 0) at = (at + 1) & (size - 1);
        // Faces with equal keys take separate slots; for a yes or no answer they need not be
        // merged.
        table[at] = {key, i};
    }
    for (int i = 1; i <= cells.length(); ++i) {
        const int c = cells[i];
        // Swapping the last two nodes gives the key a partner would have: face (1, 2, 3) looks for
        // (1, 3, 2), the key of face (3, 2, 1). With three different nodes a face cannot match
        // itself.
        const std::array<int32_t, 3> turned = cyclic_key(nodix(c, 1), nodix(c, 3), nodix(c, 2));
        for (size_t at = slot_of(turned); table[at].position != 0; at = (at + 1) & (size - 1))
            if (table[at].nodes[0] == turned[0] && table[at].nodes[1] == turned[1] && table[at].nodes[2] == turned[2])
                return true;
    }
    return false;
}

bool FrontMesh::first_facing_pair(int node, int& f, int& g) {
    // Most nodes have no such pair: a pass over a small table of the faces shows it
    // before any sort.
    if (!any_facing_face(node)) return false;
    const LVector& cells = nodecells[node];
    std::vector<FaceKey>& keys = facing_work;
    keys.clear();
    for (int i = 1; i <= cells.length(); ++i) {
        const int c = cells[i];
        const int p = nodix(c, 1), q = nodix(c, 2), r = nodix(c, 3);
        // A face with a repeated node has no cyclic order: the pairwise search decides.
        if (p == q || q == r || r == p) return first_facing_pair_by_search(node, f, g);
        keys.push_back({cyclic_key(p, q, r), i});
    }
    auto before = [](const FaceKey& x, const FaceKey& y) {
        // Ties are ordered by list position, so among equal faces the earliest in the list comes
        // first.
        return x.nodes != y.nodes ? x.nodes < y.nodes : x.position < y.position;
    };
    std::sort(keys.begin(), keys.end(), before);
    // The first face of the list with a partner, and its first partner in the list.
    for (int i = 1; i <= cells.length(); ++i) {
        const int c = cells[i];
        // Position 0 sorts before every real position, so lower_bound lands on the first face with
        // these nodes.
        const FaceKey turned{cyclic_key(nodix(c, 1), nodix(c, 3), nodix(c, 2)), 0};
        auto at = std::lower_bound(keys.begin(), keys.end(), turned, before);
        for (; at != keys.end() && at->nodes == turned.nodes; ++at)
            if (cells[at->position] != c) {
                f = c;
                g = cells[at->position];
                return true;
            }
    }
    return false;
}

// Compares every ordered pair and yields the same first pair as the sorted search would, but also
// copes with faces that repeat a node.
bool FrontMesh::first_facing_pair_by_search(int node, int& f, int& g) {
    const LVector& cells = nodecells[node];
    for (int i = 1; i <= cells.length(); ++i) {
        const int a = cells[i];
        const int p = nodix(a, 1), q = nodix(a, 2), r = nodix(a, 3);
        for (int j = 1; j <= cells.length(); ++j) {
            const int b = cells[j];
            // A face number listed twice is not its own partner.
            if (b == a) continue;
            // b runs through a's nodes the other way round: (p, r, q) up to rotation.
            const int s = node_slot(b, p);
            // For a = (1, 2, 3) and b = (3, 2, 1), node 1 is in slot 3 of b; slot 1 then holds 3
            // and slot 2 holds 2, so they match.
            if (s == 0 || nodix(b, s % 3 + 1) != r || nodix(b, (s + 1) % 3 + 1) != q) continue;
            f = a;
            g = b;
            return true;
        }
    }
    return false;
}

// Takes two coincident faces off the front and joins up what lay on either side. Both have the
// same three nodes, so reading them from f is enough.
void FrontMesh::remove_facing_pair(int f, int g, LVector& tags) {
    const int p = nodix(f, 1), q = nodix(f, 2), r = nodix(f, 3);
    for (int n : {p, q, r}) {
        remove_nodecell(n, f);
        remove_nodecell(n, g);
    }
    // Only the live flag goes; the face numbers stay valid until front_compress3 closes the gaps.
    cellflags[f] &= static_cast<uint16_t>(~CellFlag::LIVE);
    cellflags[g] &= static_cast<uint16_t>(~CellFlag::LIVE);
    // A node whose last face went leaves the front with it.
    for (int n : {p, q, r})
        if (nodecells[n].length() == 0) nodeflags[n] &= static_cast<uint8_t>(~NodeFlag::LIVE);
    // Has to follow the removals: relink_faces reads the face lists, and only without f and g do
    // the faces beside them find each other.
    for (int n : {p, q, r}) relink_faces(n);
    // A face beyond the end of the tag array counts as tag 0.
    const int tf = f <= tags.length() ? tags[f] : 0, tg = g <= tags.length() ? tags[g] : 0;
    // Each pair of tags is recorded once, however many face pairs carry it.
    if (!facing_pairs.find_pair(tf, tg)) facing_pairs.push(tf, tg);
}
