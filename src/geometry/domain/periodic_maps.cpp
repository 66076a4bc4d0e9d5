/*
 * Keeps periodic maps behind owning pointers, numbered from 1 by the callers and from 0 in
 * storage. A map owns its mapping tree, so its destructor frees the tree and a copied list is
 * given trees of its own. Copying empties the target list, appends one map at a time through
 * one_more and passes pair numbers through the caller's renumberings. Printing goes down in steps:
 * the list prints its maps, a map prints its pair lists, and print_pairs lays out the pairs.
 */
#include "geometry/domain/periodic_maps.h"

#include <cmath>

#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "language/expressions/tree.h"

Periodic::Periodic() : owner(static_cast<int16_t>(current_thread_index(-1))) {}

Periodic::~Periodic() { Free_Tree(&pmap); }

void Periodic::print_map(FILE* file, const BStringVector& variable_names) const {
    auto name = [&](int v) { return v >= 1 && v <= variable_names.length() ? variable_names[v].c_str() : ""; };
    for (int i = 1; i <= varmap.length(); ++i) {
        if (varmap[i] == i) continue;
        // A variable with no entry in perwate counts as weight 1, so it prints without the minus
        // sign.
        double weight = i <= perwate.length() ? perwate[i] : 1;
        std::fprintf(file, weight > 0 ? " %s:%s" : " %s:-%s", name(i), name(varmap[i]));
    }
}

bool Periodic::image_match(const DPoint3& p, const DPoint3& q, bool forward) const {
    DPoint3 image;
    (forward ? warp_to : warp_from).apply_affine(image, p);
    return std::hypot(image.x - q.x, image.y - q.y, image.z - q.z) <= tolerance;
}

void print_pairs(FILE* file, const IntPairList& pairs, const char* title) {
    if (title) std::fprintf(file, "%s ", title);
    for (int i = 1; i <= pairs.count(); ++i) {
        std::fprintf(file, "(%d,%d)", pairs[i].key, pairs[i].value);
        if (i % 10 == 0) std::fputc('\n', file);
    }
    // With 0 or 13 pairs the line is still open and ends here; with 20 the loop has already ended
    // it.
    if (title && (pairs.count() == 0 || pairs.count() % 10 != 0)) std::fputc('\n', file);
}

void Periodic::print(FILE* file, const char* title, bool full) const {
    std::fprintf(file, "%s\n", title);
    print_pairs(file, jointpairs, "Jointpairs ");
    print_pairs(file, edgepairs, "Edgepairs ");
    print_pairs(file, facepairs, "Facepairs ");
    if (!full) return;
    print_pairs(file, coefficientpairs, "Coefficientpairs");
    Tree::print_tree(pmap, file, "Pmap");
    perwate.print(file, "PERWATE", 10, 10);
    warp_from.print(file, "Warp From");
    warp_to.print(file, "Warp To");
}

PeriodicList::PeriodicList() : owner(static_cast<int16_t>(current_thread_index(-1))) {}

int PeriodicList::one_more() {
    // The vector moves only pointers when it grows, so a reference to an earlier map stays good.
    maps_.push_back(std::make_unique<Periodic>());
    return count();
}

Periodic& PeriodicList::operator[](int i) {
    if (i < 1 || i > count()) index_error(i, count(), "PeriodicList", "periodic map");
    return *maps_[i - 1];
}

const Periodic& PeriodicList::operator[](int i) const {
    if (i < 1 || i > count()) index_error(i, count(), "PeriodicList", "periodic map");
    return *maps_[i - 1];
}

void PeriodicList::print(FILE* file, const char* title) const {
    std::fprintf(file, "\n        %s\n", title);
    for (int i = 1; i <= count(); ++i) (*this)[i].print(file, format_text("PERIODIC %d", i).c_str(), false);
}

const NVector empty_renumbering;

namespace {

void copy_pairs(IntPairList& destination, const IntPairList& source, const NVector& map) {
    // Numbers the map does not cover pass unchanged: with a map of length 5, 3 becomes map[3]
    // while 0 and 7 stay as they are.
    auto renumbered = [&map](int x) { return !map.empty() && x > 0 && x <= map.length() ? int(map[x]) : x; };
    for (int i = 1; i <= source.count(); ++i) destination.add(renumbered(source[i].key), renumbered(source[i].value));
}

}  // namespace

void PeriodicList::copy_plist(const PeriodicList& source, bool no_pairs, const NVector& joint_map,
                              const NVector& edge_map, const NVector& face_map) {
    // The old maps and their trees go first, so the source must be a different list; copying a
    // list onto itself would leave it empty.
    maps_.clear();
    master_joints.resize(0);
    master_edges.resize(0);
    master_faces.resize(0);
    for (int i = 1; i <= source.count(); ++i) {
        const Periodic& from = source[i];
        Periodic& to = (*this)[one_more()];
        to.skip = from.skip;
        to.perwate.assign(from.perwate);
        to.varmap.assign(from.varmap);
        // Both maps free their tree on destruction, so sharing the pointer would free it twice.
        to.pmap = Tree::copy_tree(from.pmap);
        if (no_pairs) continue;
        copy_pairs(to.edgepairs, from.edgepairs, edge_map);
        copy_pairs(to.jointpairs, from.jointpairs, joint_map);
        copy_pairs(to.facepairs, from.facepairs, face_map);
    }
}
