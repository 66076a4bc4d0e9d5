// Contact boundaries in the boundary tables and the assembly, on meshes of two unit
// squares built by the real grid stage: the coefficients the contact duplicates are
// listed with their images and the variables that stay continuous there, and the Jacobian
// is the derivative of the residual with a flux that reads the jump, the ties of a
// variable without a jump included.
#include "solve/solver/coupling.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/tied_columns.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;

class ContactJob : public AnalysisJob {
protected:
    void SetUp() override {
        AnalysisJob::SetUp();
        init_mesh_tables_once();
        run_stages().gridgen = Control::do_gridgen;
    }
};

// Two unit squares side by side, the contact condition of u on their shared side; v, when
// there is one, has conditions outside only.
std::string two_squares(const std::string& contact, bool with_v) {
    auto both = [&](const char* u, const char* v) { return std::string(u) + (with_v ? std::string(" ") + v : ""); };
    return "  REGION 1\n    START(0,0) " + both("VALUE(u)=1", "VALUE(v)=0") + " LINE TO (1,0) " + contact +
           " LINE TO (1,1) " + both("NATURAL(u)=0", "NATURAL(v)=0") + " LINE TO (0,1) " +
           both("VALUE(u)=1", "VALUE(v)=0") + " LINE TO CLOSE\n  REGION 2\n    START(1,0) " +
           both("NATURAL(u)=0", "NATURAL(v)=0") + " LINE TO (2,0) " + both("VALUE(u)=0", "VALUE(v)=1") +
           " LINE TO (2,1) " + both("NATURAL(u)=0", "NATURAL(v)=0") + " LINE TO (1,1) LINE TO CLOSE\n";
}

// Every field equation of the descriptor in the set, each variable sized to the mesh.
MasterMatrix& map_fields(PDEData& run) {
    const EquationList& equations = run.formulas->equations;
    const int fields = run.formulas->field_count();
    run.uset->size(fields, 0, false, nullptr);
    run.active_variables.resize(0);
    run.active_equations.resize(0);
    for (int v = 1; v <= fields; ++v) {
        run.uset->values[v].resize(run.comp_mesh->meshdof);
        run.uset->values[v].fill(0);
        for (int q = 1; q <= equations.count(); ++q)
            if (equations[q].variable == v) {
                run.active_variables.push(static_cast<uint16_t>(v));
                run.active_equations.push(static_cast<uint16_t>(q));
                break;
            }
    }
    run.active_count = run.active_variables.length();
    run.bcs_tabulated = run.coefficients_mapped = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    return *run.master_matrix;
}

void start_run(PDEData& run, int order) {
    if (run.uset->values.length() < 1) run.uset->size(1, 0, false, nullptr);
    run.order = order;
    Control::set_quadratures(run);
}

std::vector<double> all_rows(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    Fit::invalidate_fits(run, 1, nullptr);
    Residual::build_residual(run, *run.uset, false, true, 0);
    return std::vector<double>(&mm.rhs[1], &mm.rhs[1] + mm.n_t);
}

// A place of a coefficient: its node's position or its side's middle.
DPoint3 place_of(const CompMesh& mesh, int k) {
    const int owner = mesh.ucofindex[k];
    if ((mesh.ucofflags[k] & 7) == CofKind::Node) return mesh.pos[owner];
    int p = 0, q = 0;
    mesh.side_cell_local(owner, p, q);
    return DPoint3{(mesh.pos[p].x + mesh.pos[q].x) / 2, (mesh.pos[p].y + mesh.pos[q].y) / 2, 0};
}

// u jumps across x = 1, v has no condition there: every duplicated coefficient lies on
// the contact with its image at the same place, and v alone stays tied at it.
TEST_F(ContactJob, TheDuplicatedCoefficientsKeepTheVariablesWithoutAJump) {
    for (int order : {1, 2}) {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::string select = "  NGRID=6\n  ORDER=" + std::to_string(order) + "\n";
        const std::string text = descriptor(select, "  u v\n", "", "  u: div(grad(u)) = 0\n  v: div(grad(v)) = 0\n",
                                            two_squares("CONTACT(u)=-JUMP(u)", true));
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                                   start_run(run, order);
                                   map_fields(run);
                                   const CompMesh& mesh = *run.comp_mesh;
                                   const int count = run.nonjumpcofs.count();
                                   // Each contact node twice on the line, once listed; P2
                                   // adds the side middles.
                                   ASSERT_GT(count, 2);
                                   for (int q = 1; q <= count; ++q) {
                                       const int a = run.nonjumpcofs.id(q), i = run.nonjumpimages[q];
                                       ASSERT_GT(i, 0);
                                       EXPECT_NE(a, i);
                                       const DPoint3 p = place_of(mesh, a), r = place_of(mesh, i);
                                       EXPECT_NEAR(p.x, 1, 1e-9) << "coefficient " << a;
                                       EXPECT_NEAR(r.x, p.x, 1e-9) << "coefficient " << a;
                                       EXPECT_NEAR(r.y, p.y, 1e-9) << "coefficient " << a;
                                       EXPECT_FALSE(run.nonjumpcofs.test(q, 1)) << "coefficient " << a;
                                       EXPECT_TRUE(run.nonjumpcofs.test(q, 2)) << "coefficient " << a;
                                   }
                                   int contact_sides = 0;
                                   for (int s : run.nbcsides) contact_sides += (mesh.sideflags[s] & SideFlag::JBC) != 0;
                                   EXPECT_EQ(contact_sides % 2, 0);
                                   EXPECT_GT(contact_sides, 2);
                               })));
    }
}

// Cell c's vertices, neighbours and sides renumbered one place on (side k lies opposite
// vertex k): the same triangle with another local number for each side.
void rotate_cell(CompMesh& mesh, int c) {
    for (LMatrix* rows : {&mesh.nodix, &mesh.nabor, &mesh.sidix}) {
        const int first = (*rows)(c, 1);
        (*rows)(c, 1) = (*rows)(c, 2);
        (*rows)(c, 2) = (*rows)(c, 3);
        (*rows)(c, 3) = first;
    }
}

// u = x + y held exactly (every dof of the run's basis at its place): the flux JUMP(u)
// integrates to 0 over every contact side, from whichever side and whatever local side
// number each of the two cells gives the contact, so every side point reads the partner's
// value at its own place. The cells of region 2 are renumbered by 0, 1 and 2 places, so
// that the two cells of a contact side give it the same local number in some runs and
// different ones in others.
TEST_F(ContactJob, TheJumpOfAContinuousFieldIsZeroAtEverySidePoint) {
    int same_class = 0, other_class = 0;
    for (int order : {1, 2})
        for (int turns : {0, 1, 2}) {
            SCOPED_TRACE("order " + std::to_string(order) + " turns " + std::to_string(turns));
            const std::string select = "  NGRID=6\n  ORDER=" + std::to_string(order) + "\n";
            const std::string text =
                descriptor(select, "  u\n", "", "  div(grad(u)) = 0\n", two_squares("CONTACT(u)=JUMP(u)", false));
            ASSERT_TRUE(run_script(
                text, fit_fixture::reported([&](PDEData& run) {
                    start_run(run, order);
                    map_fields(run);
                    CompMesh& mesh = *run.comp_mesh;
                    for (int c = 1; c <= mesh.ncells; ++c)
                        if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.cellreg[c] == 2)
                            for (int t = 0; t < turns; ++t) rotate_cell(mesh, c);
                    DVector& u = run.uset->values[1];
                    Element& element = mesh.scratch_element();
                    for (int c = 1; c <= mesh.ncells; ++c) {
                        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
                        mesh.load_element(element, c);
                        for (int d = 1; d <= element.ndof; ++d) {
                            element.locator.at_reference(mesh.dof_coefficient(d, c).coord);
                            u[element.ecofix[d]] = element.locator.point.x + element.locator.point.y;
                        }
                    }
                    EvaluatorScope taken(run.slot_index);
                    Evaluator& e = taken.get();
                    e.attach(&run);
                    e.attach_mesh(mesh);
                    e.set_solution(run.uset.get(), 0);
                    const BCSetTable& table = run.formulas->bc_tables;
                    int sides = 0;
                    DVector cr;
                    assembly::for_each_natural_entry(
                        run, e, [&](int k, int r, int m, int entry, assembly::ContactPartner* partner) {
                            const BoundaryCondition& bc = table.conditions()[Residual::entry_condition(entry)];
                            if (bc.kind != bc_kind::jump) return;
                            ASSERT_NE(partner, nullptr);
                            ++sides;
                            (mesh.nabor_slot(-m, -e.element.cell) == k ? same_class : other_class) += 1;
                            partner->galerkin(cr, assembly::region_tree(bc.residuals, bc.region_slot(r)), k);
                            for (int i = 1; i <= cr.length(); ++i)
                                EXPECT_NEAR(cr[i], 0, 1e-12) << "cell " << e.element.cell;
                        });
                    EXPECT_GT(sides, 2);
                })));
        }
    EXPECT_GT(same_class, 0);
    EXPECT_GT(other_class, 0);
}

// Moving a coefficient moves the images tied to it (v's across the contact); every other
// coefficient moves alone. The flux reads u across the contact through JUMP(u) alone: the
// partner's columns take the own block, negated. The residual then changes as the sum of
// the moved columns of the matrix says, in every row.
void expect_jacobian_of_residual(PDEData& run) {
    map_fields(run);
    const int fields = run.uset->values.length();
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> value(-1, 1);
    for (int v = 1; v <= fields; ++v)
        for (double& x : run.uset->values[v]) x = value(generator);
    Fit::invalidate_fits(run, 1, nullptr);
    Coupling::build_matrix(run, *run.uset, 0);
    const std::vector<double> base = all_rows(run);
    for (int v = 1; v <= fields; ++v) {
        std::vector<std::vector<int>> tied(static_cast<size_t>(run.uset->values[v].length()) + 1);
        for (int q = 1; q <= run.nonjumpcofs.count(); ++q)
            if (run.nonjumpcofs.test(q, v))
                tied[static_cast<size_t>(run.nonjumpcofs.id(q))].push_back(run.nonjumpimages[q]);
        ASSERT_NO_FATAL_FAILURE(tied_columns::expect_tied_columns(run, v, tied, base, all_rows));
    }
}

TEST_F(ContactJob, TheJacobianIsTheDerivativeOfTheResidualWithAJump) {
    struct Case {
        const char* name;
        const char* variables;
        const char* equations;
        const char* contact;
    } cases[] = {
        {"a linear contact", "  u\n", "  div(grad(u)) = 0\n", "CONTACT(u)=-JUMP(u)"},
        {"a nonlinear contact", "  u\n", "  div((1+u^2)*grad(u)) + x = 0\n", "CONTACT(u)=-JUMP(u)-0.3*JUMP(u)^3"},
        {"a variable without a jump tied across", "  u v\n",
         "  u: div(grad(u)) - u*v = 0\n  v: div((1+u^2)*grad(v)) + u = 0\n", "CONTACT(u)=-JUMP(u)-0.3*JUMP(u)^2"},
    };
    for (const Case& c : cases)
        for (int order : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " order " + std::to_string(order));
            const std::string select = "  SCALING=0\n  FULLBMATRIX\n  NGRID=2\n  ORDER=" + std::to_string(order) + "\n";
            const std::string text = descriptor(select, c.variables, "", c.equations,
                                                two_squares(c.contact, std::string(c.variables) != "  u\n"));
            ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
                                       start_run(run, order);
                                       expect_jacobian_of_residual(run);
                                   })));
        }
}

}  // namespace
