// The materials of the domain: two ordinary regions are one material when they
// activate the same variables and every parameter has the same definition in both,
// so that the assembly and the exports can treat their cells alike.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"

namespace {

bool same_variables(const Region& a, const Region& b) {
    if (a.bytes.length() != b.bytes.length()) exec_error("unequal lengths");
    for (int v = 1; v <= a.bytes.length(); ++v)
        if (a.bytes[v] != b.bytes[v]) return false;
    return true;
}

// A parameter with the no-expand flag is never replaced by its definitions, so its
// definitions take no part in the comparison.
bool same_definitions(const Region& a, const Region& b, const ParameterList& parameters) {
    for (int k = 1; k <= parameters.count(); ++k) {
        if (parameters[k].no_expand) continue;
        if (!Tree::same_tree(parameters.get_at(k, a.base, a.layer), parameters.get_at(k, b.base, b.layer)))
            return false;
    }
    return true;
}

}  // namespace

void Domain::sort_materials(const ParameterList& parameters) {
    TRACE_OWNED("Domain::sort_materials", owner);
    const int n = regions.count();
    const int old = matmap.length();
    matmap.resize(n, 0);
    for (int r = old + 1; r <= n; ++r) matmap[r] = 0;
    matmap.set_name("matmap");
    int materials = 0;
    for (int j = 1; j <= n; ++j) {
        Region& region = regions[j];
        if (region.kind != includereg) continue;
        int material = 0;
        for (int i = 1; i < j && material == 0; ++i) {
            const Region& earlier = regions[i];
            if (earlier.kind != includereg) continue;
            if (same_variables(earlier, region) && same_definitions(earlier, region, parameters))
                material = earlier.material;
        }
        region.material = material ? material : ++materials;
        matmap[j] = region.material;
    }
    nmaterials = materials;
}
