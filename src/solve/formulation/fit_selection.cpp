// The domain selections of the integral and extremum records in 1D and 2D: which
// regions a volume record covers and which boundary segments a boundary record runs
// along. The selector names are resolved in turn against the domain's regions, layers,
// surfaces and paths (names compared without regard to case), each resolver taking the
// first name not yet used that it knows; a name that none of them takes is an error at
// the selector, so a misspelt name never widens the selection to the whole domain.
#include <strings.h>

#include <cstdlib>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/domain.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "run/front_end.h"
#include "solve/formulation/fit_list.h"

namespace {

// The first unused name the look-up knows (a positive number), marked used; 0 when
// none. "ALL" ends a region search at once with 0.
template <class LookUp>
int resolve(Fit& fit, LookUp look_up, bool all_words = false) {
    for (int k = 1; k <= fit.names.length(); ++k) {
        if (k < static_cast<int>(fit.names_used.size()) && fit.names_used[k]) continue;
        const BString& name = fit.names[k];
        if (all_words && strcasecmp(name.c_str(), "ALL") == 0) {
            fit.names_used[k] = 1;
            return 0;
        }
        int found = look_up(name);
        if (found > 0) {
            fit.names_used[k] = 1;
            return found;
        }
    }
    return 0;
}

int resolve_region(Fit& fit, const Domain& domain) {
    return resolve(fit, [&](const BString& name) { return domain.find_region_name(name); }, true);
}

// A path, or the path of a feature: both are named boundary paths of the domain.
int resolve_path(Fit& fit, const Domain& domain) {
    return resolve(fit, [&](const BString& name) { return domain.loops.find_loop(name); });
}

void clear_used(Fit& fit) {
    fit.names_used.assign(fit.names.length() + 1, 0);
}

void size_cleared(BitVector& set, int count) {
    set.resize(count, count);
    set.clear_all();
}

// Asks whether to go on with an empty selection; "Abort" is the question raised as an
// error at the record's expression.
void ask_empty(const Fit& fit, const char* format) {
    std::string question = format_text(format, trap_name(fit.kind));
    int answer = Dialog::yesnodlg("Error", question.c_str(), "Continue", "Abort", nullptr);
    if (answer == 2) tree_node_error(fit.expression, question.c_str());
}

}  // namespace

void Fit::check_names_used() const {
    for (int k = 1; k <= names.length(); ++k) {
        if (k < static_cast<int>(names_used.size()) && names_used[k]) continue;
        std::string message = format_text("The Selector \"%s\" is Undefined", names[k].c_str());
        selector_place.parse_error(message.c_str());
    }
}

void Fit::select_volume_regions(const Domain& domain) {
    int regions = domain.regions.count();
    size_cleared(selected_regions, regions);
    clear_used(*this);
    int region = selector_letter == 'R' && selector != 0 ? selector : resolve_region(*this, domain);
    check_names_used();
    bool any = false;
    for (int r = 1; r <= regions; ++r) {
        if (region != 0 && r != region) continue;
        selected_regions.set(r);
        any = true;
    }
    if (!any) ask_empty(*this, "No Evaluation Regions Found for %s");
}

void Fit::select_boundary_2d(const Domain& domain) {
    int regions = domain.regions.count();
    int edges = domain.edges.count();
    size_cleared(selected_regions, regions);
    size_cleared(selected_boundaries, edges);
    size_cleared(inner_boundaries, edges);
    clear_used(*this);
    path = nullptr;
    if (resolve(*this, [&](const BString& name) { return domain.find_sheet_name(name); }) > 0)
        selector_place.parse_error("Surface specification is legal only in 3D");
    if (resolve(*this, [&](const BString& name) { return domain.find_layer_name(name); }) > 0)
        selector_place.parse_error("Layer specification is legal only in 3D");
    int region = selector_letter == 'R' ? selector : resolve_region(*this, domain);
    int loop = resolve_path(*this, domain);
    check_names_used();
    if (loop > 0) path = &domain.loops[loop].edges;
    if (region > 0 && region <= regions) selected_regions.set(region);
    auto take = [&](int e) {
        if (e < 1 || e > edges || !domain.edges.valid(e)) return;
        const Edge& edge = domain.edges[e];
        if (!(edge.flags & edge_alive)) return;
        if (region > 0) {
            if (edge.leftregion == region || edge.rightregion == region) selected_boundaries.set(e);
            return;
        }
        selected_boundaries.set(e);
        int side = edge.leftregion != 0 ? edge.leftregion : edge.rightregion;
        if (side >= 1 && side <= regions) selected_regions.set(side);
        if (edge.leftregion == edge.rightregion) inner_boundaries.set(e);
    };
    if (path) {
        for (int k = 1; k <= path->length(); ++k) take(std::abs((*path)[k]));
    } else {
        for (int e = 1; e <= edges; ++e) take(e);
    }
}
