// Regions: the areas that closed boundary loops enclose, with their kind (ordinary,
// excluded, feature, void or pinched), layer and material, kept in the domain's
// RegionList and numbered from 1 in the order of creation. The descriptor makes each
// region with base 0 and layer 1; the layered 3D build makes per-layer copies with a
// base and a layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/owned_list.h"
#include "geometry/domain/reconnect_ops.h"
#include "language/expressions/tree_vector.h"

class Domain;

// Region kinds; keep in step with kRegionKindNames.
enum RegionKind : int32_t {
    includereg = 0,   // an ordinary region
    excludereg = 1,
    featurereg = 2,
    voidreg = 3,
    pinchedreg = 4,
};
inline constexpr const char* kRegionKindNames[] = {"includereg", "excludereg", "featurereg", "voidreg",
                                                   "pinchedreg"};
// The kind's name; "BAD" for a code outside the table.
const char* region_kind_name(int kind);

struct Region {
    static constexpr const char* kListName = "RegionList";

    BString name;           // empty when none was given
    TextLoc loc;            // the region's header in the descriptor
    int32_t number = 0;
    int32_t tag = 0;
    int32_t base = 0;       // the region this one derives from; its own number without one
    int32_t layer = 0;      // 1 for regions of a 2D descriptor
    int32_t material = 0;   // assigned by the domain's material sort
    int32_t source = 0;     // the 2D region a surface copy was made from
    int32_t below = 0;      // a surface region copied from this region of the surface below
    int32_t kind = includereg;
    uint8_t inactive = 0;   // void in its layer
    // The region's own mesh reconnection switches, by reconnect_op code (slot 0 unused).
    uint8_t reconnect[reconnect_op::count + 1] = {};
    DRect3 box;             // bounding box (Domain::bound_regions)
    LVector loops;          // signed numbers of the bounding loops
    LVector faces;          // signed numbers of the bounding faces (3D)
    NVector spaces;
    BVector bytes;          // carried, copied and released with the region
    TreeVector explicit_trees;   // trees attached to the region, printed as "Explicit"

    // The region report: header line, then its loops, faces, spaces and trees.
    void print(FILE* file, const Domain& domain) const;
};

class RegionList {
public:
    // A new region: the next number, tag 0, base = the given base when above 0 else its
    // own number, the layer and kind; everything else empty.
    int new_region(int kind, int base, int layer);
    // new_region with the source's kind, base and layer, then its tag, box, loops,
    // faces, spaces, byte list and loc; not its name, material, source, inactive flag
    // or trees.
    int copy_region(const Region& source);
    // The caller's format line with its arguments, then every region.
    void print(FILE* file, const Domain& domain, const char* format, ...) const
        __attribute__((format(printf, 4, 5)));

    int count() const { return list_.count(); }
    Region& operator[](int i) { return list_.at(i); }
    const Region& operator[](int i) const { return list_.at(i); }
    bool valid(int i) const { return list_.valid(i); }

private:
    OwnedList<Region> list_;
};
