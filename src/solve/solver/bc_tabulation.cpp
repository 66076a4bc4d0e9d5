// The boundary-condition tables of a mesh: one walk over the boundary sides, the legs on
// domain edges (3D), the joints and the constraint cells turns the conditions of the domain's boundaries into lists
// of mesh entities with their (variable, condition) entries.
#include "solve/solver/residual.h"

#include <algorithm>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/int_pair_list.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/solution_set.h"

namespace {

using assembly::local_side;

constexpr int kSetCapacity = 100;
constexpr int kLegsPerCell = 6;

int field_count(const PDEData& run) { return run.uset ? run.uset->values.length() : 0; }

bool lives_in(const PDEData& run, int v, int region) {
    if (region < 1) return false;
    if (v > run.varactive.length()) return true;
    const BVector& codes = run.varactive[v];
    return region > codes.length() || codes[region] == 1;
}

int order_class(const CompMesh& mesh, int k) { return (mesh.ucofflags[k] >> 8) & 3; }

// The order variable v uses; without one every order class.
int variable_order(const PDEData& run, int v) {
    const int order = v <= run.vorder.length() ? run.vorder[v] : 0;
    return order > 0 ? order : 3;
}

// One table of entities with an entry list each; an entity is appended on its first
// entry, and its position is remembered so that later entries need no search.
class EntityTable {
public:
    EntityTable(LVector& entities, LVector2& entries, int entity_count)
        : entities_(entities), entries_(entries), position_(static_cast<size_t>(entity_count) + 1, 0) {
        entities_.resize(0);
        entries_.Resize(0, 0);
    }
    void add(int entity, int32_t entry) {
        int& at = position_[static_cast<size_t>(entity)];
        if (at == 0) {
            entities_.push(entity);
            at = entries_.push_empty();
            entries_[at].resize(0);
        }
        entries_[at].push(entry);
    }

private:
    LVector& entities_;
    LVector2& entries_;
    std::vector<int> position_;
};

class Tabulation {
public:
    Tabulation(PDEData& run, bool with_cofvbc)
        : run_(run),
          mesh_(*run.comp_mesh),
          domain_(*run.plain_domain),
          table_(run.parse_link->record().problem.bc_sets),
          fields_(field_count(run)),
          with_cofvbc_(with_cofvbc),
          value_tags_(static_cast<size_t>(mesh_.meshdof) + 1, std::vector<bool>(static_cast<size_t>(fields_) + 1)),
          value_sides_(run.vbcsides, run.vbcsidemap, mesh_.nsides),
          natural_sides_(run.nbcsides, run.nbcsidemap, mesh_.nsides),
          explicit_sides_(run.xbcsides, run.xbcsidemap, mesh_.nsides),
          point_nodes_(run.pointbcnodes, run.pointbcmap, mesh_.nnodes),
          value_legs_(run.vbclegs, run.vbclegmap, mesh_.nlegs),
          natural_legs_(run.nbclegs, run.nbclegmap, mesh_.nlegs) {}

    void run() {
        reset();
        for (int s = 1; s <= mesh_.nsides; ++s)
            if ((mesh_.sideflags[s] & SideFlag::LIVE) && mesh_.sbdid[s] > 0) side(s);
        if (mesh_.dim == 3 && mesh_.validlegs)
            for (int l = 1; l <= mesh_.nlegs; ++l)
                if ((mesh_.legflags[l] & LegFlag::LIVE) && mesh_.legkind[l] == NodeKind::Edge && mesh_.lbdid[l] > 0) leg(l);
        for (int n = 1; n <= mesh_.nnodes; ++n)
            if ((mesh_.nodeflags[n] & NodeFlag::LIVE) && mesh_.nodekind[n] == NodeKind::Joint) joint(n);
        constraints();
        value_coefficients();
        nonjump_coefficients();
        region_lists();
        if (run_.pbcsides.length() > 0) periodic_pairs();
    }

private:
    int kind_of(int b) const { return table_.conditions()[b].kind; }

    void reset() {
        run_.pbcsides.resize(0);
        if (with_cofvbc_) {
            run_.cofvbc.resize_all(fields_, mesh_.meshdof);
            run_.cofvbc.fill_all(0);
        }
        for (int n = 1; n <= mesh_.nnodes; ++n)
            mesh_.nodeflags[n] &= ~(NodeFlag::VBC | NodeFlag::NBC | NodeFlag::JBC | NodeFlag::PBC);
        for (int s = 1; s <= mesh_.nsides; ++s)
            mesh_.sideflags[s] &= ~(SideFlag::VBC | SideFlag::NBC | SideFlag::JBC | SideFlag::PBC | SideFlag::XBC);
    }

    void flag_cells(int c1, int c2, uint16_t flag) {
        if (c1 > 0) mesh_.cellflags[c1] |= flag;
        if (c2 > 0) mesh_.cellflags[c2] |= flag;
    }

    void side(int s) {
        const int c1 = mesh_.sidecells(s, 1), c2 = mesh_.sidecells(s, 2);
        flag_cells(c1, c2, CellFlag::BOUNDING);
        mesh_.side_coefficients(coefficients_, c1, local_side(mesh_, c1, s));
        periodic_side(s);
        const int r1 = mesh_.cellreg[c1], r2 = c2 > 0 ? mesh_.cellreg[c2] : 0;
        for (int u = 1; u <= fields_; ++u) {
            if (!lives_in(run_, u, r1) && !lives_in(run_, u, r2)) continue;
            const int b = domain_.find_surf_bc(mesh_.sbdid[s], u, table_);
            if (b == 0) continue;
            flag_cells(c1, c2, CellFlag::BC);
            side_entry(s, c1, c2, u, b);
        }
    }

    void side_entry(int s, int c1, int c2, int u, int b) {
        const int kind = kind_of(b);
        switch (kind) {
            case bc_kind::value:
            case bc_kind::velocity:
            case bc_kind::normal:
            case bc_kind::tangential:
                value_sides_.add(s, Residual::bc_entry(u, b));
                if (kind == bc_kind::value) mesh_.sideflags[s] |= SideFlag::VBC;
                for (int k : coefficients_) {
                    if (order_class(mesh_, k) > variable_order(run_, u)) continue;
                    if (kind == bc_kind::value && with_cofvbc_) run_.cofvbc[u][k] = static_cast<uint16_t>(b);
                    value_tags_[static_cast<size_t>(k)][static_cast<size_t>(u)] = true;
                }
                break;
            case bc_kind::explicit_value:
                explicit_sides_.add(s, Residual::bc_entry(u, b));
                mesh_.sideflags[s] |= SideFlag::XBC;
                break;
            default:
                natural_sides_.add(s, Residual::bc_entry(u, b));
                if (kind == bc_kind::natural) mesh_.sideflags[s] |= SideFlag::NBC;
                if (kind == bc_kind::jump) {
                    mesh_.sideflags[s] |= SideFlag::JBC;
                    flag_cells(c1, c2, CellFlag::JUMP);
                    jump_coefficients(s, u);
                }
        }
    }

    // A leg on domain edge e carries the edge's own conditions: one that a face of the
    // edge carries too is in the side tables already. Value-like conditions tag every
    // coefficient of the leg.
    void leg(int l) {
        int c = 0;
        for (int cell : mesh_.legcells[l])
            if (cell > 0) {
                c = cell;
                break;
            }
        if (c == 0) return;
        const int e = mesh_.lbdid[l];
        mesh_.leg_coefficients(coefficients_, c, local_leg(c, l));
        for (int u = 1; u <= fields_; ++u) {
            const int b = domain_.find_edge_bc(e, u, table_);
            if (b == 0 || on_a_face(e, u, b)) continue;
            leg_entry(l, u, b);
        }
    }

    bool on_a_face(int e, int u, int b) const {
        for (int f : domain_.edges[e].faces)
            if (domain_.find_face_bc(f, u, table_) == b) return true;
        return false;
    }

    void leg_entry(int l, int u, int b) {
        const int kind = kind_of(b);
        switch (kind) {
            case bc_kind::value:
            case bc_kind::velocity:
            case bc_kind::normal:
            case bc_kind::tangential:
                value_legs_.add(l, Residual::bc_entry(u, b));
                mesh_.legflags[l] |= kind == bc_kind::value ? LegFlag::VBC : LegFlag::DBC;
                for (int k : coefficients_) {
                    if (k <= 0) continue;
                    if (kind == bc_kind::value && with_cofvbc_) run_.cofvbc[u][k] = static_cast<uint16_t>(b);
                    value_tags_[static_cast<size_t>(k)][static_cast<size_t>(u)] = true;
                }
                return;
            case bc_kind::natural:
            case bc_kind::jump:
                natural_legs_.add(l, Residual::bc_entry(u, b));
                mesh_.legflags[l] |= kind == bc_kind::natural ? LegFlag::NBC : LegFlag::JBC;
                return;
            default: return;
        }
    }

    int local_leg(int c, int l) const {
        for (int k = 1; k <= kLegsPerCell; ++k)
            if (mesh_.legix(c, k) == l) return k;
        return 0;
    }

    void joint(int n) {
        const int j = mesh_.nbdid[n];
        for (int u = 1; u <= fields_; ++u) {
            const int b = domain_.find_joint_bc(j, u, table_);
            if (b == 0) continue;
            const int kind = kind_of(b);
            if (kind != bc_kind::point_value && kind != bc_kind::point_load && kind != bc_kind::point_velocity &&
                kind != bc_kind::jump)
                continue;
            point_nodes_.add(n, Residual::bc_entry(u, b));
            if (kind == bc_kind::jump) mesh_.nodeflags[n] |= NodeFlag::JBC;
            if (kind == bc_kind::point_value || kind == bc_kind::point_velocity) {
                const int k = mesh_.nodecoflist[1][n];
                value_tags_[static_cast<size_t>(k)][static_cast<size_t>(u)] = true;
                if (with_cofvbc_) run_.cofvbc[u][k] = static_cast<uint16_t>(b);
            }
        }
    }

    // The coefficients of a contact side pair with those of its image across (each pair
    // once, from the lower side number): u jumps at them. A coefficient the two sides
    // share (where a contact ends inside a region) is not duplicated.
    void jump_coefficients(int s, int u) {
        const int t = mesh_.has_sideimages && s <= mesh_.sideimage.length() ? mesh_.sideimage[s] : 0;
        if (t <= s) return;
        if (jump_tags_.empty()) {
            jump_tags_.assign(static_cast<size_t>(mesh_.meshdof) + 1, std::vector<bool>(static_cast<size_t>(fields_) + 1));
            cofimage_.assign(static_cast<size_t>(mesh_.meshdof) + 1, 0);
        }
        mesh_.find_images(pairs_, s, t, 0);
        for (int i = 1; i <= pairs_.count(); ++i) {
            const int a = pairs_[i].key, image = pairs_[i].value;
            if (a == image) continue;
            jump_tags_[static_cast<size_t>(a)][static_cast<size_t>(u)] = true;
            cofimage_[static_cast<size_t>(a)] = image;
        }
    }

    // Per duplicated coefficient, the field variables that do not jump there: the
    // assembly keeps them continuous by tying the image to the coefficient.
    void nonjump_coefficients() {
        run_.nonjumpcofs.resize(0, fields_, kSetCapacity);
        run_.nonjumpimages.resize(0);
        run_.nonjumpwate.Resize(0, 0);
        for (size_t a = 1; a < jump_tags_.size(); ++a) {
            const std::vector<bool>& tags = jump_tags_[a];
            if (std::none_of(tags.begin(), tags.end(), [](bool b) { return b; })) continue;
            const int set = run_.nonjumpcofs.push(static_cast<int>(a));
            for (int u = 1; u <= fields_; ++u)
                if (!tags[static_cast<size_t>(u)]) run_.nonjumpcofs.set(set, u);
            run_.nonjumpimages.push(cofimage_[a]);
        }
    }

    // A side with an image across a periodic boundary of the domain is a periodic side;
    // its image is flagged with it.
    void periodic_side(int s) {
        if (!mesh_.has_sideimages || s > mesh_.sideimage.length()) return;
        const int t = mesh_.sideimage[s];
        if (t <= 0 || periodic_map(mesh_.sbdid[s]) == 0) return;
        run_.pbcsides.push(s);
        mesh_.sideflags[s] |= SideFlag::PBC;
        mesh_.sideflags[t] |= SideFlag::PBC;
    }

    // The periodic map that pairs domain edge e (in 1D joint e) as master or image, else 0.
    int periodic_map(int e) const { return periodic_map(e, false); }
    int periodic_map(int e, bool image_only) const {
        for (int m = 1; m <= domain_.plist.count(); ++m) {
            const Periodic& map = domain_.plist[m];
            const IntPairList& pairs = mesh_.dim == 1 ? map.jointpairs : mesh_.dim == 2 ? map.edgepairs : map.facepairs;
            for (int i = 1; i <= pairs.count(); ++i)
                if (pairs[i].value == e || (!image_only && pairs[i].key == e)) return m;
        }
        return 0;
    }

    // The coefficient pairs of every map, from the periodic sides on its image edges,
    // then the current values made periodic so that the first step starts tied.
    void periodic_pairs() {
        if (domain_.periodic_count() == 0) return;
        for (int m = 1; m <= domain_.plist.count(); ++m) domain_.plist[m].coefficientpairs.release();
        run_.moverwate.clear();
        for (int s : run_.pbcsides) {
            const int m = periodic_map(mesh_.sbdid[s], true);
            if (m == 0) continue;
            mesh_.find_images(pairs_, s, mesh_.sideimage[s], m);
            IntPairList& into = domain_.plist[m].coefficientpairs;
            for (int i = 1; i <= pairs_.count(); ++i) into.add(pairs_[i].key, pairs_[i].value);
        }
        if (run_.uset) make_periodic(run_.uset->values);
    }

    void make_periodic(DVector2& values) {
        const std::vector<int> movers = assembly::mesh_movers(run_);
        for (int m = 1; m <= domain_.plist.count(); ++m) {
            const Periodic& map = domain_.plist[m];
            for (int u = 1; u <= fields_ && u <= values.length(); ++u) {
                const double x = u <= map.perwate.length() ? map.perwate[u] : 0.0;
                if (x == 0 || std::find(movers.begin(), movers.end(), u) != movers.end()) continue;
                DVector& v = values[u];
                for (int q = 1; q <= map.coefficientpairs.count(); ++q) {
                    // A negative image is tied with the opposite sign.
                    const int a = map.coefficientpairs[q].key, i = std::abs(map.coefficientpairs[q].value);
                    const double w = map.coefficientpairs[q].value < 0 ? -x : x;
                    const double mean = (v[i] * w + v[a]) / 2;
                    v[a] = mean;
                    v[i] = mean * w;
                }
            }
        }
    }

    // The first live cell of each region, and the value sides (point nodes in 1D) of
    // each region that have one cell: what the equation signs examine at every build
    // while a sign is undetermined.
    void region_lists() {
        const int regions = run_.formulas ? run_.formulas->region_count() : 0;
        run_.region_first_cells.resize(regions);
        run_.region_first_cells.fill(0);
        run_.region_value_entities.resize_all(regions, 0);
        for (int c = 1; c <= mesh_.ncells; ++c) {
            const int r = mesh_.cellreg[c];
            if ((mesh_.cellflags[c] & CellFlag::LIVE) && r >= 1 && r <= regions && run_.region_first_cells[r] == 0)
                run_.region_first_cells[r] = c;
        }
        const LVector& entities = mesh_.dim == 1 ? run_.pointbcnodes : run_.vbcsides;
        for (int i = 1; i <= entities.length(); ++i) {
            int cell = 0;
            if (mesh_.dim == 1) {
                mesh_.get_nodecells(cells_, entities[i]);
                if (cells_.length() >= 2 || cells_.length() == 0) continue;
                cell = cells_[1];
            } else {
                if (mesh_.sidecells(entities[i], 2) > 0) continue;
                cell = mesh_.sidecells(entities[i], 1);
            }
            const int r = cell > 0 ? mesh_.cellreg[cell] : 0;
            if (r >= 1 && r <= regions) run_.region_value_entities[r].push(i);
        }
    }

    // A constraint touches the cells of the regions it integrates over, and the cells
    // with a side on the faces or edges of its boundary integrals.
    void constraints() {
        if (!run_.formulas) return;
        const EquationList& equations = run_.formulas->equations;
        for (int e = 1; e <= equations.count(); ++e) {
            const Equation& k = equations[e];
            if (k.kind != equation_kind::constraint) continue;
            for (int c = 1; c <= mesh_.ncells; ++c)
                if ((mesh_.cellflags[c] & CellFlag::LIVE) && touches(k, c)) mesh_.cellflags[c] |= CellFlag::CONST;
        }
    }

    bool touches(const Equation& k, int c) const {
        const int r = mesh_.cellreg[c];
        if (r <= k.flag_vregions.length() && k.flag_vregions.test(r)) return true;
        if (r > k.flag_sregions.length() || !k.flag_sregions.test(r)) return false;
        for (int side = 1; side <= mesh_.dim + 1; ++side) {
            const int s = mesh_.sidix(c, side);
            const int id = s > 0 ? mesh_.sbdid[s] : 0;
            if (id <= 0) continue;
            if (id <= k.flag_faces.length() && k.flag_faces.test(id)) return true;
            if (id <= k.flag_edges.length() && k.flag_edges.test(id)) return true;
        }
        return false;
    }

    void value_coefficients() {
        VariableSetList& sets = run_.vbccofs;
        sets.resize(0, run_.uset ? fields_ + run_.uset->globals.length() + run_.kval.length() : fields_, kSetCapacity);
        for (int k = 1; k <= mesh_.meshdof; ++k) {
            const std::vector<bool>& tags = value_tags_[static_cast<size_t>(k)];
            int set = 0;
            for (int u = 1; u <= fields_; ++u) {
                if (!tags[static_cast<size_t>(u)]) continue;
                if (set == 0) set = sets.push(k);
                sets.set(set, u);
            }
        }
    }

    PDEData& run_;
    CompMesh& mesh_;
    Domain& domain_;
    const BCSetTable& table_;
    const int fields_;
    const bool with_cofvbc_;
    std::vector<std::vector<bool>> value_tags_;   // [coefficient][variable]
    std::vector<std::vector<bool>> jump_tags_;    // [coefficient][variable], with contacts
    std::vector<int> cofimage_;                   // [coefficient], with contacts
    EntityTable value_sides_, natural_sides_, explicit_sides_, point_nodes_, value_legs_, natural_legs_;
    LVector coefficients_;
    LVector cells_;
    IntPairList pairs_;
};

// A coefficient of the second order class is rigid unless it sits on a curved side (2D)
// or a curved leg (3D), where the mover shapes the boundary.
bool rigid(const CompMesh& mesh, int k) {
    switch (order_class(mesh, k)) {
        case 3: return true;
        case 2: {
            if (mesh.dim == 1) return true;
            const int kind = mesh.ucofflags[k] & 7, owner = mesh.ucofindex[k];
            if (kind == CofKind::Cell) return true;
            if (mesh.dim == 2) return kind == CofKind::Side && !(mesh.sideflags[owner] & SideFlag::WARPED);
            return kind == CofKind::Side || (kind == CofKind::Leg && !(mesh.legflags[owner] & LegFlag::WARPED));
        }
        default: return false;
    }
}

}  // namespace

namespace Residual {

void tabulate_bcs(PDEData& run, bool with_cofvbc) {
    if (run.bcs_tabulated) return;
    Tabulation(run, with_cofvbc).run();
    if (run.moving) tabulate_rigid_coefs(run);
    run.bcs_tabulated = true;
}

void tabulate_rigid_coefs(PDEData& run) {
    const CompMesh& mesh = *run.comp_mesh;
    VariableSetList& sets = run.rigid_coefficients;
    sets.resize(0, field_count(run), kSetCapacity);
    const std::vector<int> movers = assembly::mesh_movers(run);
    if (movers.empty()) return;
    for (int k = 1; k <= mesh.meshdof; ++k) {
        if (!rigid(mesh, k)) continue;
        const int set = sets.push(k);
        for (int v : movers) sets.set(set, v);
    }
}

}  // namespace Residual
