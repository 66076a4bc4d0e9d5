// The domain selections of the integral and extremum records: which regions (bricks in
// 3D) a volume record covers, which boundary segments a 2D boundary record runs along,
// which faces a 3D surface record covers and which edges a 3D path record runs along.
// The selector names are resolved in turn against the domain's regions, layers,
// surfaces and paths (names compared without regard to case), each resolver taking the
// first name not yet used that it knows; a name that none of them takes is an error at
// the selector, so a misspelt name never widens the selection to the whole domain.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

int resolve_layer(Fit& fit, const Domain& domain) {
    return resolve(fit, [&](const BString& name) { return domain.find_layer_name(name); });
}

int resolve_surface(Fit& fit, const Domain& domain) {
    return resolve(fit, [&](const BString& name) { return domain.find_sheet_name(name); });
}

// "UPPER" gives 1 at once; "LOWER" gives -1 unless an "UPPER" follows. Both are used.
int resolve_upper_lower(Fit& fit) {
    int found = 0;
    for (int k = 1; k <= fit.names.length(); ++k) {
        if (k < static_cast<int>(fit.names_used.size()) && fit.names_used[k]) continue;
        const char* name = fit.names[k].c_str();
        if (strcasecmp(name, "UPPER") == 0) {
            fit.names_used[k] = 1;
            return 1;
        }
        if (strcasecmp(name, "LOWER") == 0) {
            fit.names_used[k] = 1;
            found = -1;
        }
    }
    return found;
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
    // In 3D the regions are bricks: a plan region within a layer.
    const bool bricks = domain.dim == 3;
    int layer = 0;
    if (bricks) layer = selector_letter == 'L' && selector != 0 ? selector : resolve_layer(*this, domain);
    check_names_used();
    bool any = false;
    for (int r = 1; r <= regions; ++r) {
        if (bricks) {
            const Region& brick = domain.regions[r];
            if ((region != 0 && brick.base != region) || (layer != 0 && brick.layer != layer)) continue;
        } else if (region != 0 && r != region) {
            continue;
        }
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

namespace {

// A brick that holds cells: a region of the 3D domain that is not void.
bool solid_brick(const Domain& domain, int b) {
    return b >= 1 && b <= domain.regions.count() && domain.regions[b].kind == includereg;
}

// The brick of plan region r in layer l, or 0.
int brick_of(const Domain& domain, int r, int l) {
    for (int b = 1; b <= domain.regions.count(); ++b)
        if (domain.regions[b].base == r && domain.regions[b].layer == l) return b;
    return 0;
}

// The loop of path p on extrusion surface s: the loop of that surface with the path's
// name (the 3D domain keeps one copy of every plan path per surface); 0 when none.
int path_on_surface(const Domain& domain, int p, int s) {
    const Loop& path = domain.loops[p];
    for (int k = 1; k <= domain.loops.count(); ++k) {
        const Loop& loop = domain.loops[k];
        if (loop.sheet == s && !loop.name.empty() && loop.name.compare_nocase(path.name) == 0) return k;
    }
    return 0;
}

// The plan edges a path's edges stand on: the bases of the sidewalls along it.
std::vector<int> path_bases(const Domain& domain, int p) {
    std::vector<int> bases;
    for (int e : domain.loops[p].edges)
        for (int b : domain.edges[std::abs(e)].bases) bases.push_back(b);
    return bases;
}

// A tangential component needs the path's direction.
bool has_tangential(const Tree* t) {
    if (!t) return false;
    if (t->op == ops::vtcomp) return true;
    if (t->nleaf == 0) return false;
    return has_tangential(t->left) || (t->nleaf >= 2 && has_tangential(t->right)) ||
           (t->nleaf >= 3 && has_tangential(t->extra));
}

// An edge with one brick around it whose faces all have that brick on both sides.
bool inside_one_brick(const Domain& domain, const Edge& edge) {
    if (edge.regions.length() != 1) return false;
    for (int f : edge.faces)
        if (domain.faces[f].lreg != domain.faces[f].rreg) return false;
    return true;
}

struct FaceChoice {
    int surface, region, layer, path, upper_lower;
};

// The brick a face of the surface selector counts with, or 0 for none.
int surface_face_brick(const Domain& domain, const Face& face, const FaceChoice& choice) {
    const int below = solid_brick(domain, face.lreg) ? face.lreg : 0;
    const int above = solid_brick(domain, face.rreg) ? face.rreg : 0;
    if (choice.layer != 0) {
        if (choice.layer == choice.surface) return above;
        if (choice.surface == choice.layer + 1) return below;
        return 0;
    }
    if (above && below) return choice.upper_lower < 0 ? below : above;
    return above ? above : below;
}

// The brick a sidewall of the path selector counts with, or 0 for none.
int path_face_brick(const Domain& domain, const Face& face, int region) {
    const int lower = solid_brick(domain, face.lreg) ? face.lreg : 0;
    const int upper = solid_brick(domain, face.rreg) ? face.rreg : 0;
    if (region != 0) {
        if (upper && domain.regions[upper].base == region) return upper;
        if (lower && domain.regions[lower].base == region) return lower;
    }
    if (!lower) return upper;
    if (upper) return std::max(upper, lower);
    return lower;
}

}  // namespace

void Fit::select_surfaces(const Domain& domain) {
    const int bricks = domain.regions.count(), faces = domain.faces.count();
    size_cleared(selected_regions, bricks);
    size_cleared(selected_faces, faces);
    clear_used(*this);
    FaceChoice choice{};
    choice.surface = selector_letter == 'S' ? selector : resolve_surface(*this, domain);
    if (selector_letter == 'S')
        choice.region = resolve_region(*this, domain);
    else
        choice.region = selector_letter == 'R' ? selector : resolve_region(*this, domain);
    choice.layer = resolve_layer(*this, domain);
    choice.path = resolve_path(*this, domain);
    choice.upper_lower = resolve_upper_lower(*this);
    std::vector<int> bases;
    if (choice.path != 0) bases = path_bases(domain, choice.path);
    for (int f = 1; f <= faces; ++f) {
        if (!domain.faces.valid(f)) continue;
        const Face& face = domain.faces[f];
        if (!face.alive) continue;
        const int below = solid_brick(domain, face.lreg) ? face.lreg : 0;
        const int above = solid_brick(domain, face.rreg) ? face.rreg : 0;
        int brick = 0;
        if (choice.surface != 0) {
            if (face.shape != face_patch || face.layer != choice.surface) continue;
            if (choice.region != 0 && face.base != choice.region) continue;
            brick = surface_face_brick(domain, face, choice);
        } else if (choice.path != 0) {
            if (face.shape != face_sidewall || std::find(bases.begin(), bases.end(), face.base) == bases.end()) continue;
            if (choice.layer != 0 && face.layer != choice.layer) continue;
            brick = path_face_brick(domain, face, choice.region);
        } else if (choice.region != 0) {
            auto of_region = [&](int b) {
                return b != 0 && domain.regions[b].base == choice.region &&
                       (choice.layer == 0 || domain.regions[b].layer == choice.layer);
            };
            if (of_region(below) == of_region(above)) continue;
            brick = of_region(below) ? below : above;
        } else {
            if (below && above) continue;
            brick = above ? above : below;
        }
        selected_faces.set(f);
        if (brick != 0) selected_regions.set(brick);
    }
    check_names_used();
    if (selected_faces.count() == 0) ask_empty(*this, "No Evaluation Faces Found for %s");
    if (selected_regions.count() == 0) ask_empty(*this, "No Evaluation Regions Found for %s");
}

void Fit::select_boundary_3d(const Domain& domain) {
    const int bricks = domain.regions.count(), edges = domain.edges.count();
    size_cleared(selected_regions, bricks);
    size_cleared(selected_boundaries, edges);
    size_cleared(inner_boundaries, edges);
    clear_used(*this);
    path = nullptr;
    int loop = resolve_path(*this, domain);
    if (loop == 0) selector_place.parse_error("No Boundary Specified for Boundary integral");
    const int surface = selector_letter == 'S' ? selector : resolve_surface(*this, domain);
    if (surface != 0) loop = path_on_surface(domain, loop, surface);
    if (resolve_layer(*this, domain) > 0)
        selector_place.parse_error("Boundary Integral does not accept a Layer specification");
    const int region = selector_letter == 'R' ? selector : resolve_region(*this, domain);
    check_names_used();
    if (loop == 0) return;
    const LVector& loop_edges = domain.loops[loop].edges;
    if (has_tangential(expression)) path = &loop_edges;
    int brick = 0;
    if (region != 0) {
        if (surface != 0) {
            brick = brick_of(domain, region, surface);
            if (!solid_brick(domain, brick)) brick = brick_of(domain, region, surface - 1);
            if (!solid_brick(domain, brick)) selector_place.parse_error("Can't find requested Region");
        } else {
            brick = region;
        }
        if (brick >= 1 && brick <= bricks) selected_regions.set(brick);
    }
    for (int signed_edge : loop_edges) {
        const int e = std::abs(signed_edge);
        if (e < 1 || e > edges || !domain.edges.valid(e)) continue;
        const Edge& edge = domain.edges[e];
        if (brick != 0) {
            if (edge.regions.find(brick)) selected_boundaries.set(e);
            continue;
        }
        selected_boundaries.set(e);
        const int first = edge.regions.length() >= 1 ? edge.regions[1] : 0;
        if (first >= 1 && first <= bricks) selected_regions.set(first);
        if (inside_one_brick(domain, edge)) inner_boundaries.set(e);
    }
}
