// Loading: the classification of the coefficients and the row mapping of the master
// system.
#include "solve/solver/loading.h"

#include <cstdio>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

// Region codes of a variable.
constexpr int kInactive = 0, kActive = 1, kExplicit = 2;
// An EXPLICIT global variable has no row.
constexpr int kExplicitGlobal = 2;

// Without a solution set the counts are 0, so the loops over fields and globals below do nothing.
int field_count(const PDEData& run) { return run.uset ? run.uset->values.length() : 0; }
int global_count(const PDEData& run) { return run.uset ? run.uset->globals.length() : 0; }
int constraint_count(const PDEData& run) { return run.kval.length(); }

// The mapping reads the boundary-condition tables of the mesh; they are built once.
void require_tables(PDEData& run) { Residual::tabulate_bcs(run, false); }

// The code of variable v in region r; a region without codes keeps every variable.
int region_code(const PDEData& run, int v, int r) {
    if (v > run.varactive.length()) return kActive;
    const BVector& codes = run.varactive[v];
    return r >= 1 && r <= codes.length() ? codes[r] : kActive;
}

// Null means that no expression is known for the pair. Callers store it as it is, so a coefficient
// can be marked explicit with a null expression.
const Tree* region_expression(const PDEData& run, int v, int r) {
    const Domain* domain = run.plain_domain;
    if (!domain || r < 1 || r > domain->regions.count()) return nullptr;
    const TreeVector& trees = domain->regions[r].explicit_trees;
    return v >= 1 && v <= trees.count() ? trees[v] : nullptr;
}

const Tree* condition_expression(PDEData& run, int b) {
    if (!run.parse_link) return nullptr;
    const BCExprList& conditions = run.parse_link->record().problem.bc_sets.conditions();
    return b >= 1 && b <= conditions.count() ? conditions[b].tree : nullptr;
}

// The flag word packs the level in bits 8 and 9 and the kind in bits 0 to 2: 0x0201 gives level 2
// and kind 1.
int order_level(const CompMesh& mesh, int k) { return (mesh.ucofflags[k] >> 8) & 3; }
int cof_kind(const CompMesh& mesh, int k) { return mesh.ucofflags[k] & 7; }

// The order variable v uses; a variable without one uses every level.
int variable_order(const PDEData& run, int v) {
    const int order = v <= run.vorder.length() ? run.vorder[v] : 0;
    // The level of a coefficient is at most 3, so this bound excludes none of them in
    // map_mesh_rows.
    return order > 0 ? order : 1 << 30;
}

// Sorts each (variable, coefficient) pair into at most one of three bit tables: explicit wins over
// active, and active over inactive. That ranking makes the bits independent of the order in which
// cells are visited. The calls have an order: size, region_pass, explicit_side_pass, then
// count_active.
class Classification {
public:
    Classification(PDEData& run, CompMesh& mesh) : run_(run), mesh_(mesh), fields_(field_count(run)) {}

    void size() {
        const int d = mesh_.meshdof;
        for (BitVector2* bits : {&run_.active_coefficients, &run_.inactive_coefficients, &run_.explicit_coefficients}) {
            bits->resize_all(fields_, d);
            bits->fill_all(0);
        }
        run_.explicit_cell.resize(mesh_.ncells, mesh_.ncells);
        run_.explicit_cell.clear_all();
        // Variables and coefficients count from 1, so both dimensions get one extra entry and
        // index 0 stays unused.
        run_.explicit_eq.assign(static_cast<size_t>(fields_) + 1,
                                std::vector<const Tree*>(static_cast<size_t>(d) + 1, nullptr));
    }

    void region_pass() {
        Element& element = mesh_.scratch_element();
        for (int c = 1; c <= mesh_.ncells; ++c) {
            if (!(mesh_.cellflags[c] & CellFlag::LIVE)) continue;
            const int region = mesh_.cellreg[c];
            mesh_.load_element(element, c);
            for (int i = 1; i <= element.ecofix.length(); ++i) {
                const int k = element.ecofix[i];
                // A coefficient shared by several cells comes here once for each of them, possibly
                // with different region codes; classify settles the conflict.
                for (int v = 1; v <= fields_; ++v) classify(c, region, v, k);
            }
        }
    }

    void explicit_side_pass() {
        LVector nodes;
        for (int i = 1; i <= run_.xbcsides.length(); ++i) {
            const int s = run_.xbcsides[i];
            // A side on the outer boundary has a cell in one slot only, hence the test for a
            // positive number.
            for (int slot = 1; slot <= 2; ++slot)
                if (const int c = mesh_.sidecells(s, slot); c > 0) run_.explicit_cell.set(c);
            // The nodes depend on the side alone, so they are gathered once for the entries that
            // follow.
            side_nodes(s, nodes);
            const LVector& entries = run_.xbcsidemap[i];
            for (int e = 1; e <= entries.length(); ++e) {
                const int v = Residual::entry_variable(entries[e]);
                const Tree* expression = condition_expression(run_, Residual::entry_condition(entries[e]));
                // Both the side's own coefficients and those at its nodes become explicit, since
                // the nodes carry part of the values on the side. Numbers outside the mesh's range
                // are dropped in make_explicit.
                for (int j = 1; j <= mesh_.sidecoflist.length(); ++j)
                    make_explicit(v, mesh_.sidecoflist[j][s], expression);
                for (int n : nodes)
                    for (int j = 1; j <= mesh_.nodecoflist.length(); ++j)
                        make_explicit(v, mesh_.nodecoflist[j][n], expression);
            }
        }
    }

    // Has to follow both passes: the side pass takes active bits away again that the region pass
    // had set.
    void count_active() {
        run_.cofcount.resize(fields_);
        for (int v = 1; v <= fields_; ++v) {
            int n = 0;
            for (int k = 1; k <= mesh_.meshdof; ++k) n += run_.active_coefficients[v].test(k);
            run_.cofcount[v] = n;
        }
    }

private:
    void classify(int c, int region, int v, int k) {
        BitVector& active = run_.active_coefficients[v];
        BitVector& inactive = run_.inactive_coefficients[v];
        const bool is_explicit = run_.explicit_coefficients[v].test(k);
        switch (const int code = region_code(run_, v, region)) {
            case kActive:
                // Suppose coefficient 7 lies on a cell of an inactive region and on one of an
                // active region. If the inactive cell comes first, its bit is cleared here; if it
                // comes second, the test for an active bit below keeps it from being set. Either
                // way 7 ends up active.
                if (!is_explicit) active.set(k);
                inactive.clear(k);
                break;
            case kInactive:
                if (!active.test(k) && !is_explicit) inactive.set(k);
                break;
            case kExplicit:
                run_.explicit_cell.set(c);
                make_explicit(v, k, region_expression(run_, v, region));
                break;
            default:
                // An unknown code is only reported; the pair keeps whatever bits other cells give
                // it.
                if (FILE* file = find_thread_context(-1)->error_file)
                    std::fprintf(file, "Cell %d Var %d Cof %d %s MISLABELED %d\n", c, v, k,
                                 kCofKindNames[cof_kind(mesh_, k)], code);
        }
    }

    void make_explicit(int v, int k, const Tree* expression) {
        // Callers pass numbers straight from the mesh lists and condition entries, so this test
        // also keeps the tables from being indexed out of range.
        if (v < 1 || v > fields_ || k < 1 || k > mesh_.meshdof) return;
        run_.explicit_coefficients[v].set(k);
        run_.active_coefficients[v].clear(k);
        run_.inactive_coefficients[v].clear(k);
        // The last call wins: a side condition's expression replaces that of a region, because the
        // side pass runs second.
        run_.explicit_eq[static_cast<size_t>(v)][static_cast<size_t>(k)] = expression;
    }

    // Every node of side s, as the side's first cell sees it.
    void side_nodes(int s, LVector& nodes) const {
        // The list is reused between sides, so it is emptied first; a side without a first cell
        // then yields no nodes.
        nodes.resize(0);
        const int c = mesh_.sidecells(s, 1);
        if (c < 1) return;
        // A simplex cell has dim + 1 sides: 3 for a triangle, 4 for a tetrahedron. The search
        // finds which local side s is.
        for (int k = 1; k <= mesh_.dim + 1; ++k)
            if (mesh_.sidix(c, k) == s) return mesh_.side_nodes(nodes, c, k);
    }

    PDEData& run_;
    CompMesh& mesh_;
    const int fields_;
};

// Every (variable, coefficient) pair that carries a value-like condition.
void tag_value_conditions(const PDEData& run, int fields, int coefficients, BitVector2& tags) {
    tags.resize_all(fields, coefficients);
    tags.fill_all(0);
    const VariableSetList& sets = run.vbccofs;
    for (int s = 1; s <= sets.count(); ++s) {
        const int k = sets.id(s);
        if (k < 1 || k > coefficients) continue;
        // Starting from 0, next_member steps through the set's variables and returns 0 after the
        // last.
        for (int v = sets.next_member(s, 0); v != 0; v = sets.next_member(s, v))
            if (v <= fields) tags[v].set(k);
    }
}

// Variables are numbered through, fields first and globals after them: with 3 fields, global 2 is
// variable 5.
bool in_equation_set(const PDEData& run, int var) {
    for (int i = 1; i <= run.active_count; ++i)
        if (run.active_variables[i] == var) return true;
    return false;
}

// One pass over the coefficients: the rows of block kind ('I' untagged, 'B' tagged).
void map_mesh_rows(PDEData& run, MasterMatrix& mm, const BitVector2& tags, char kind) {
    const CompMesh& mesh = *run.comp_mesh;
    const int fields = field_count(run);
    for (int k = 1; k <= mesh.meshdof; ++k) {
        if (cof_kind(mesh, k) == CofKind::Dead) continue;
        for (int i = 1; i <= run.active_count; ++i) {
            const int v = run.active_variables[i];
            if (v < 1 || v > fields) continue;
            // An unrestricted run skips this test because map_active_coefficients returns early
            // for it and leaves the bit tables unbuilt.
            if (!run.unrestricted && !run.active_coefficients[v].test(k)) continue;
            // The two passes split the pairs between them by tag, so a pair gets a row in one pass
            // at most. A level 3 coefficient of a variable of order 2 gets none in either.
            if (tags[v].test(k) != (kind == 'B') || order_level(mesh, k) > variable_order(run, v)) continue;
            mm.map_entry(kind, v, k);
        }
    }
}

}  // namespace

void Loading::map_active_coefficients(PDEData& run) {
    TRACE_OWNED("Loading::map_active_coefficients", run.slot_index);
    // The classification is kept while coefficients_mapped is set; a change to the mesh or the
    // region codes shows up here only once that flag is cleared.
    if (run.unrestricted || run.coefficients_mapped) return;
    require_tables(run);
    Classification classes(run, *run.comp_mesh);
    classes.size();
    classes.region_pass();
    classes.explicit_side_pass();
    run.coefficients_mapped = true;
    classes.count_active();
}

// Rows are requested block by block, untagged coefficients, tagged ones, globals, then
// constraints, between size_map and the closing map_matrix. For a restricted run the active bits
// must already be in place, as map_mesh_rows reads them.
void Loading::map_master(PDEData& run) {
    TRACE_OWNED("Loading::map_master", run.slot_index);
    const int64_t start = clock_ms();
    MasterMatrix& mm = *run.master_matrix;
    mm.clear_map();
    const int fields = field_count(run), globals = global_count(run), constraints = constraint_count(run);
    const int coefficients = run.comp_mesh->meshdof;
    mm.size_map(fields, coefficients, globals, constraints);
    require_tables(run);
    BitVector2 tags;
    tag_value_conditions(run, fields, coefficients, tags);
    map_mesh_rows(run, mm, tags, 'I');
    map_mesh_rows(run, mm, tags, 'B');
    for (int g = 1; g <= globals; ++g) {
        const bool explicit_global = g <= run.gvaractive.length() && run.gvaractive[g] == kExplicitGlobal;
        if (in_equation_set(run, fields + g) && !explicit_global) mm.map_entry('G', fields + g, g);
    }
    // An analysed constraint has a row only in a set that holds a variable it involves.
    const std::vector<int> equations = assembly::constraint_equations(run);
    // Constraints count from 1 but the equations vector from 0. One beyond the vector's end has no
    // equation to examine and gets its row unconditionally. With 3 fields and 2 globals,
    // constraint 1 is entered as number 6.
    for (int c = 1; c <= constraints; ++c) {
        const bool analysed = c <= static_cast<int>(equations.size());
        if (!analysed || assembly::constraint_in_set(run, run.formulas->equations[equations[c - 1U]]))
            mm.map_entry('K', fields + globals + c, c);
    }
    mm.map_matrix();
    if (report_flags::timing())
        if (FILE* file = find_thread_context(run.slot_index)->error_file)
            std::fprintf(file, "Timing: Matrix Mapping=%d\n", static_cast<int>(clock_ms() - start));
}
