// The periodic pairing of a 1D or 2D domain: each PERIODIC mapping becomes an affine
// transform and its inverse, every joint and edge of a periodic boundary (the master)
// finds its image, and the images are chained to their masters from the roots, the
// entities that have images and are no image themselves. Paired edges then share their
// cell sizes, so that both sides of the boundary are cut alike.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "language/expressions/tree.h"

namespace {

constexpr const char* kSingular = "Periodic Boundary Transformation is Singular\nTransformations must be invertible";
constexpr const char* kNoMatch = "Periodic Boundaries Don't Match\n";

double distance(const DPoint3& a, const DPoint3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

DPoint3 mapped(const DTransform& t, const DPoint3& p) {
    DPoint3 out;
    t.apply_affine(out, p);
    return out;
}

// The image coordinates of the mapping at a point: component i of the vector tree, or
// the coordinate itself where the mapping names none.
DPoint3 image_of(const Tree* pmap, PlanEvaluator& evaluator, const DPoint3& p) {
    // The mapping tree holds the x, y and z components in left, right and extra; a null component
    // leaves that coordinate unchanged.
    const Tree* parts[3] = {pmap->left, pmap->right, pmap->extra};
    double at[3] = {p.x, p.y, p.z};
    double out[3];
    // In space: the image of a 3D map may depend on z.
    for (int i = 0; i < 3; ++i) out[i] = parts[i] ? evaluator.eval_root_p3(parts[i], p) : at[i];
    return {out[0], out[1], out[2]};
}

// The result is null when the thread has no context or no error file, so callers test it before
// writing.
FILE* debug_file(int owner) {
    ThreadContext* context = find_thread_context(owner);
    return context ? context->error_file : nullptr;
}

// Roots and chains of one kind of entity: the roots are the masters that are no image;
// every pass hands each pair whose master is reached its image, until a pass adds
// nothing. set_master records (image, master, map) on the image.
template <typename PairsOf, typename SetMaster>
void chain(const PeriodicList& plist, NVector& roots, const std::vector<int>& images, const std::vector<int>& is_image,
           PairsOf pairs_of, SetMaster set_master) {
    // The vectors are indexed by entity number with slot 0 unused. An entity is marked reached
    // once it is in roots, which keeps it from being listed twice.
    std::vector<char> reached(images.size(), 0);
    roots.resize(0);
    for (size_t e = 1; e < images.size(); ++e)
        if (images[e] > 0 && is_image[e] == 0) {
            // Numbers are stored in 16 bits, so they must not exceed 65535.
            roots.push(static_cast<uint16_t>(e));
            reached[e] = 1;
        }
    // A master may be reached only after its pair has been passed over, hence the repeated passes.
    // With pair (2,3) in map 1 and (1,2) in map 2, the first pass reaches 2, the second reaches 3
    // and the third adds nothing. Entities that form a closed ring have no root and are not
    // reached.
    for (bool added = true; added;) {
        added = false;
        for (int m = 1; m <= plist.count(); ++m) {
            const IntPairList& pairs = pairs_of(plist[m]);
            for (int i = 1; i <= pairs.count(); ++i) {
                int a = pairs[i].key, b = pairs[i].value;
                // The first reached master claims the image; later pairs leading to the same image
                // do not change its record.
                if (!reached[a] || reached[b]) continue;
                // Images are appended behind the roots, so in the finished list a master stands
                // before the images it was given.
                roots.push(static_cast<uint16_t>(b));
                reached[b] = 1;
                set_master(b, a, m);
                added = true;
            }
        }
    }
}

}  // namespace

// Builds each transform by sampling the mapping at the origin and at the unit points, which
// assumes that the mapping is affine. The image of the origin is the translation, and the
// differences from it are the matrix columns. For the mapping (x+4, y) the origin goes to (4,0)
// and (1,0) to (5,0), so the translation is (4,0) and the first column (1,0).
void Domain::get_periodic_transforms(int d, PlanEvaluator& evaluator) {
    TRACE_OWNED("Domain::get_periodic_transforms", owner);
    for (int m = 1; m <= plist.count(); ++m) {
        Periodic& map = plist[m];
        // A map without a mapping has nothing to evaluate and keeps the transforms it has.
        if (!map.pmap) continue;
        DTransform& t = map.warp_to;
        t.identity();
        // Rows beyond the dimension keep their identity values, so a 1D or 2D transform can still
        // be inverted as a full one.
        const int rows = std::min(std::max(d, 1), 3);
        const DPoint3 o = image_of(map.pmap, evaluator, {0, 0, 0});
        const DPoint3 x = image_of(map.pmap, evaluator, {1, 0, 0});
        const DPoint3 y = image_of(map.pmap, evaluator, {0, 1, 0});
        const double origin[3] = {o.x, o.y, o.z}, ex[3] = {x.x, x.y, x.z}, ey[3] = {y.x, y.y, y.z};
        for (int r = 0; r < rows; ++r) {
            t.m[r][3] = origin[r];
            t.m[r][0] = ex[r] - origin[r];
            t.m[r][1] = ey[r] - origin[r];
        }
        // Without a z component the third column stays that of the identity, and z passes through
        // unchanged.
        if (d == 3 && map.pmap->extra) {
            const DPoint3 z = image_of(map.pmap, evaluator, {0, 0, 1});
            const double ez[3] = {z.x, z.y, z.z};
            for (int r = 0; r < 3; ++r) t.m[r][2] = ez[r] - origin[r];
        }
        // The inverse is needed later, when mix_periodics carries points from the image edge back
        // to the master. A mapping that flattens the domain, such as (0, y), has none and is
        // reported at its own text.
        if (!DTransform::invert(map.warp_from, t)) tree_parse_error(map.pmap, kSingular);
    }
}

// Returns the lowest-numbered joint closer than the fuzz to the image of joint j, or 0. The
// computed image is left in out even when nothing matches, so that the caller can report where the
// joint was expected.
int Domain::periodic_joint(int j, int map, DPoint3& out, double* found_distance) const {
    out = mapped(plist[map].warp_to, joints[j].pos);
    for (int k = 1; k <= joints.count(); ++k) {
        double dist = distance(joints[k].pos, out);
        if (dist < bounds.fuzz) {
            if (found_distance) *found_distance = dist;
            return k;
        }
    }
    return 0;
}

// Rebuilds the joint pairs of all maps from the joints' master slots, then chains them. It needs
// the warp_to transforms, so get_periodic_transforms has to run before it.
void Domain::periodic_joints() {
    TRACE_OWNED("Domain::periodic_joints", owner);
    for (int m = 1; m <= plist.count(); ++m) plist[m].jointpairs.release();
    const int n = joints.count();
    std::vector<int> images(n + 1, 0), is_image(n + 1, 0);
    // A joint is given one slot per dimension, up to the slots it has: in 2D a corner can be
    // master under two maps, one for each direction.
    const int slots = std::min<int>(std::max<int>(dim, 1), Joint::kPeriodicSlots);
    for (int j = 1; j <= n; ++j)
        for (int s = 1; s <= slots; ++s) {
            int map = joints[j].pmaster_slot(s);
            if (map <= 0) continue;
            DPoint3 image;
            int k = periodic_joint(j, map, image);
            if (k == 0) {
                const DPoint3& p = joints[j].pos;
                std::string text = format_text("No Matching Periodic point (%g,%g,%g)=>(%g,%g,%g)", p.x, p.y, p.z,
                                               image.x, image.y, image.z);
                show_point(p, "X", text.c_str());
                joints[j].loc.parse_error(text.c_str());
            }
            plist[map].jointpairs.add(j, k);
            // These counts decide the roots: a joint with images that is nobody's image starts a
            // chain. In a square periodic both ways, one corner is a root and the opposite one is
            // reached through a neighbour.
            ++images[j];
            ++is_image[k];
        }
    // The links are cleared first, so roots and joints outside the pairing end with 0 rather than
    // a link from an earlier run.
    for (int j = 1; j <= n; ++j) joints[j].pimage = joints[j].pimage_map = 0;
    chain(plist, plist.master_joints, images, is_image, [](const Periodic& p) -> const IntPairList& { return p.jointpairs; },
          [this](int image, int master, int map) {
              joints[image].pimage = master;
              joints[image].pimage_map = map;
          });
}

// The image edge of edge i under the map, from the images a and b of its end joints;
// raises when no edge between them matches.
int Domain::periodic_image_edge(int i, int map, int a, int b) const {
    const Edge& edge = edges[i];
    const Periodic& p = plist[map];
    for (int k = 1; k <= edges.count(); ++k) {
        const Edge& other = edges[k];
        // The image edge may run in the opposite direction, so the end joints are accepted in
        // either order.
        if (!((other.j1 == a && other.j2 == b) || (other.j1 == b && other.j2 == a))) continue;
        // An edge with regions on both sides lies inside the domain and cannot be a periodic
        // boundary, unless the domain is periodic in z.
        if (!zperiodic && other.leftregion > 0 && other.rightregion > 0) {
            DPoint2 middle;
            other.point_at_length(middle, other.length / 2);
            show_point(DPoint3{middle.x, middle.y, 0}, "X", "Periodic Image is an interior edge.");
            other.loc.parse_error("Periodic Image is an interior edge.");
        }
        // In 3D several edges can join the same two joints; the midpoint tells them apart, and a
        // mismatch only moves on to the next candidate.
        if (dim == 3 && distance(mapped(p.warp_to, edge.midpoint), other.midpoint) > bounds.fuzz) continue;
        if (other.shape != edge.shape) continue;
        // Equal end joints do not make two arcs congruent, so their centres must correspond too. A
        // mismatch here raises an error instead of trying another edge.
        if (edge.shape == shape_arc || edge.shape == shape_erc) {
            const DPoint3 centre{edge.arc.cx, edge.arc.cy, edge.arc.cz};
            const DPoint3 image = mapped(p.warp_to, centre);
            const DPoint3 found{other.arc.cx, other.arc.cy, other.arc.cz};
            if (distance(image, found) > bounds.fuzz) {
                if (FILE* debug = debug_file(owner))
                    std::fprintf(debug, "ARC CENTER (%g,%g,%g) MAPS TO (%g,%g,%g) IMAGE CENTER IS (%g,%g,%g)\n", centre.x,
                                 centre.y, centre.z, image.x, image.y, image.z, found.x, found.y, found.z);
                edge.loc.parse_error("Periodic Arc Centers Don't Match",
                                     "\nClick 'Controls|Domain Review' to examine domain.");
            }
        }
        return k;
    }
    edge.loc.parse_error(kNoMatch, "No Matching Periodic Boundary.");
}

void Domain::periodic_edges() {
    TRACE_OWNED("Domain::periodic_edges", owner);
    // The joint pairs must be fresh, because the images of an edge's ends are looked up in them
    // below.
    periodic_joints();
    for (int m = 1; m <= plist.count(); ++m) plist[m].edgepairs.release();
    const int n = edges.count();
    std::vector<int> images(n + 1, 0), is_image(n + 1, 0);
    // An edge has one slot in 2D and two in 3D, within the slots available; in 1D there are none
    // and no edges are paired.
    const int slots = std::min<int>(std::max<int>(dim - 1, 0), Edge::kPeriodicSlots);
    for (int i = 1; i <= n; ++i)
        for (int s = 0; s < slots; ++s) {
            const Edge& edge = edges[i];
            int map = edge.pmaster[s];
            if (map <= 0) continue;
            int a = plist[map].jointpairs.lookup(edge.j1);
            int b = plist[map].jointpairs.lookup(edge.j2);
            if (a == 0 || b == 0) {
                // Names the end joint that lacks an image under this map, the first one if both
                // do.
                const Joint& lone = joints[a == 0 ? edge.j1 : edge.j2];
                show_point(lone.pos, "X", "No Periodic Image of point");
                std::string where = format_text("(%g,%g,%g)", lone.pos.x, lone.pos.y, lone.pos.z);
                edge.loc.parse_error(kNoMatch, where.c_str());
            }
            int k = periodic_image_edge(i, map, a, b);
            plist[map].edgepairs.add(i, k);
            ++images[i];
            ++is_image[k];
        }
    for (int i = 1; i <= n; ++i) edges[i].pimage = edges[i].pimage_map = 0;
    chain(plist, plist.master_edges, images, is_image, [](const Periodic& p) -> const IntPairList& { return p.edgepairs; },
          [this](int image, int master, int map) {
              Edge& e = edges[image];
              e.pimage = master;
              e.pimage_map = map;
              // Only edges reached as images get the flag here; a root master is not marked by
              // this step.
              e.flags |= edge_periodic;
          });
}

// The size an edge asks for at a point; an edge without a feature table asks for the
// largest cell.
double Domain::periodic_feature(const Edge& edge, const DPoint3& point) const {
    // Callers take the minimum with this value, so the largest cell leaves sizes up to max_cell as
    // they are.
    if (edge.featuretable.sizes.length() == 0 || edge.featuretable.distances.length() == 0) return max_cell;
    return edge.feature_size(DPoint2{point.x, point.y});
}

// Lowers the sizes in both feature tables of a pair to what the partner asks for at the
// corresponding point. A master size of 0.5 becomes 0.2 where the image asks for 0.2, and stays
// 0.5 where it asks for 0.8. Sizes are never raised. The edge pairs and both transforms must be
// ready.
void Domain::mix_periodics() {
    TRACE_OWNED("Domain::mix_periodics", owner);
    auto lower = [this](Edge& edge, const Edge& partner, const DTransform& t) {
        FeatureTable& table = edge.featuretable;
        // The points and sizes may differ in length, so only rows present in both are touched.
        const int rows = std::min(table.points.length(), table.sizes.length());
        for (int i = 1; i <= rows; ++i)
            table.sizes[i] = std::min(table.sizes[i], periodic_feature(partner, mapped(t, table.points[i])));
    };
    for (int m = 1; m <= plist.count(); ++m) {
        const Periodic& map = plist[m];
        if (map.skip) continue;
        for (int i = 1; i <= map.edgepairs.count(); ++i) {
            Edge& master = edges[map.edgepairs[i].key];
            Edge& image = edges[map.edgepairs[i].value];
            // A dead edge has no table of its own to give or take.
            if (!(master.flags & edge_alive) || !(image.flags & edge_alive)) continue;
            // The master is lowered first, so the image is then compared with sizes that already
            // include its own requests.
            lower(master, image, map.warp_to);
            lower(image, master, map.warp_from);
        }
    }
}

// ---- faces of a 3D domain ----

namespace {

// The image list of one loop: each edge's image under the map, by magnitude.
bool loop_images(const Domain& d, const Loop& loop, const IntPairList& edgepairs, std::vector<int>& images,
                 int& last_edge) {
    // Loop entries carry a sign, but pairs are keyed by plain edge numbers, so signs are dropped.
    // last_edge is set before the lookup, so after a failure it names the edge without an image.
    images.clear();
    for (int e : loop.edges) {
        last_edge = std::abs(e);
        const int image = edgepairs.lookup(last_edge);
        if (image == 0) return false;
        images.push_back(std::abs(image));
    }
    (void)d;
    return true;
}

// Compares edges regardless of sign, order or starting point: a loop 4, -5, 6 matches the images
// 6, 4, 5. The equal length test rejects a loop that holds only part of the images.
bool loop_matches(const Loop& loop, const std::vector<int>& images) {
    if (loop.edges.length() != static_cast<int>(images.size())) return false;
    for (int e : loop.edges)
        if (std::find(images.begin(), images.end(), std::abs(e)) == images.end()) return false;
    return true;
}

}  // namespace

void Domain::periodic_faces() {
    TRACE_OWNED("Domain::periodic_faces", owner);
    // Faces are matched through their edges, so the edge pairs, and the joint pairs beneath them,
    // are rebuilt first.
    periodic_edges();
    for (int m = 1; m <= plist.count(); ++m) plist[m].facepairs.release();
    std::vector<std::vector<int>> images;
    for (int i = 1; i <= faces.count(); ++i) {
        const Face& face = faces[i];
        const int map = face.pmaster;
        // A face without a master map, or with a number beyond the list, takes no part.
        if (map <= 0 || map > plist.count()) continue;
        int last_edge = 0;
        images.assign(face.loops.length(), {});
        for (int l = 1; l <= face.loops.length(); ++l)
            if (!loop_images(*this, loops[std::abs(face.loops[l])], plist[map].edgepairs, images[l - 1], last_edge))
                edges[last_edge].loc.parse_error(kNoMatch, "No Matching Face.",
                                                 "\nClick 'Controls|Domain Review' to examine domain.");
        int match = 0;
        for (int j = 1; j <= faces.count() && !match; ++j) {
            const Face& other = faces[j];
            if (other.loops.length() != face.loops.length()) continue;
            bool all = true;
            // Loops are compared place by place, so loop 2 of the candidate must match the images
            // of loop 2 of the master face.
            for (int l = 1; l <= other.loops.length() && all; ++l)
                all = loop_matches(loops[std::abs(other.loops[l])], images[l - 1]);
            if (all) match = j;
        }
        if (!match) {
            const TextLoc nowhere;
            const TextLoc& place = last_edge ? edges[last_edge].loc : nowhere;
            place.parse_error(kNoMatch, "No Matching Face.", "\nClick 'Controls|Domain Review' to examine domain.");
        }
        plist[map].facepairs.add(i, match);
        // The link is written directly on the matched face, without chaining; if two master faces
        // match the same face, the later one remains in the link while both pairs stay in the
        // lists.
        faces[match].image = i;
        faces[match].image_pair = map;
    }
}
