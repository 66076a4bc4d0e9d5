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
