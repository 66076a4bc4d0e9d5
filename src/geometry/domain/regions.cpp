/*
 * Creates, copies and prints a domain's numbered regions. A copy is first made as a new region, so
 * it has its own number before the source's data is filled in. Printing the list goes by number
 * and leaves each record to the region, which omits its empty lists.
 */
#include "geometry/domain/regions.h"

#include <cstdarg>
#include <memory>

#include "geometry/domain/domain.h"

namespace {
constexpr int kListWidth = 6;
constexpr int kListPerLine = 10;
}  // namespace

const char* region_kind_name(int kind) {
    // The bound follows the table's size: 4 gives "pinchedreg", 5 or -1 gives "BAD".
    constexpr int count = sizeof(kRegionKindNames) / sizeof(kRegionKindNames[0]);
    return kind >= 0 && kind < count ? kRegionKindNames[kind] : "BAD";
}

void Region::print(FILE* file, const Domain& domain) const {
    std::fprintf(file, "%dD Region %4d Tag=%d, Layer=%d, Base Region=%d %s", domain.dim, number, tag, layer, base,
                 region_kind_name(kind));
    if (!name.empty()) std::fprintf(file, ", name=%s", name.c_str());
    std::fputc('\n', file);
    if (!loops.empty()) loops.print_row(file, "               Loops:", kListWidth, kListPerLine);
    if (!faces.empty()) faces.print_row(file, "               Faces:", kListWidth, kListPerLine);
    if (!spaces.empty()) spaces.print_row(file, "               Spaces:", kListWidth, kListPerLine);
    // The address is that of this region's own vector, so it can differ between runs.
    if (explicit_trees.count() > 0)
        std::fprintf(file, "               Explicit: %p(%d)\n", static_cast<const void*>(&explicit_trees),
                     explicit_trees.count());
}

int RegionList::new_region(int kind, int base, int layer) {
    auto region = std::make_unique<Region>();
    // Counted before the append: with 6 regions stored, the new one is number 7.
    region->number = list_.count() + 1;
    region->tag = 0;
    region->base = base > 0 ? base : region->number;
    region->layer = layer;
    region->kind = kind;
    return list_.append(std::move(region));
}

int RegionList::copy_region(const Region& source) {
    // A positive base carries over: region 3 with base 3, copied as number 7, keeps base 3.
    int number = new_region(source.kind, source.base, source.layer);
    Region& copy = list_.at(number);
    copy.tag = source.tag;
    copy.box = source.box;
    copy.loops.assign(source.loops);
    copy.faces.assign(source.faces);
    copy.spaces.assign(source.spaces);
    copy.bytes.assign(source.bytes);
    copy.loc = source.loc;
    return number;
}

void RegionList::print(FILE* file, const Domain& domain, const char* format, ...) const {
    // A null format skips the heading; otherwise the format must supply its own newline.
    if (format) {
        va_list args;
        va_start(args, format);
        std::vfprintf(file, format, args);
        va_end(args);
    }
    for (int i = 1; i <= list_.count(); ++i) list_.at(i).print(file, domain);
}
