// The TRANSFER writer on runs meshed by the grid stage and solved by the steady steps:
// the three format versions, quoted item names, the restart files of a RESTART export,
// the values in the basis's coefficient form, and the writes that must leave no file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/power_basis.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "output/transfer/data_export.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_fixture.h"
#include "support/file_text.h"

namespace {

using analysis_fixture::raised;
using steady_fixture::square_job;

const char* const kPoisson = "  div(grad(u)) = 8\n";
const char* const kQuadraticValue = "VALUE(u)=x^2+3*y^2";

void solve(PDEData& run) {
    steady_fixture::prepare(run);
    InitialVal::initial_val(run, 0);
    fit_fixture::BoundEvaluator bound(run);
    CGSolve::do_linear(run, true, bound.e, 1);
}

// The rows of the block whose header line starts with `header`, up to the next header.
std::vector<std::string> block_rows(const std::string& text, const std::string& header) {
    std::vector<std::string> rows;
    size_t at = text.find("\n" + header);
    if (at == std::string::npos) return rows;
    std::istringstream in(text.substr(text.find('\n', at + 1) + 1));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (!second.empty() && std::isalpha(static_cast<unsigned char>(second[0]))) break;
        rows.push_back(line);
    }
    return rows;
}

// Coefficient number -> value of the first item, from the COEFFICIENTS block of material 1.
std::map<int, double> coefficients(const std::string& text) {
    std::map<int, double> values;
    size_t at = text.find(" COEFFICIENTS 1\n");
    if (at == std::string::npos) return values;
    std::istringstream in(text.substr(text.rfind('\n', at) + 1));
    std::string line;
    std::getline(in, line);
    int rows = std::stoi(line);
    for (int k = 0; k < rows && std::getline(in, line); ++k) {
        std::istringstream fields(line);
        int number = 0;
        double value = 0;
        fields >> number >> value;
        values[number] = value;
    }
    return values;
}

// The coefficient number of the node at (x, y), from its NODES row; 0 when none is there.
int node_coefficient(const std::string& text, double x, double y) {
    size_t at = text.find(" NODES {");
    std::istringstream in(text.substr(text.rfind('\n', at) + 1));
    std::string line;
    std::getline(in, line);
    const int nodes = std::stoi(line);
    for (int k = 0; k < nodes && std::getline(in, line); ++k) {
        std::istringstream fields(line);
        double px = 0, py = 0;
        int number = 0, last = 0;
        fields >> number >> px >> py;
        for (int value; fields >> value;) last = value;
        if (std::fabs(px - x) < 1e-9 && std::fabs(py - y) < 1e-9) return last;
    }
    return 0;
}

class TransferWriter : public steady_fixture::SteadyJob {
protected:
    std::string output(const std::string& name) const { return folder_.path("job_output/" + name); }
};

// Version 8 writes the shape column of EDGES and the BORDERS block; version 7 neither,
// under its own first line; version 6 the version-7 body under the version-6 line.
TEST_F(TransferWriter, EachFormatVersionWritesItsFirstLineEdgesAndBorders) {
    struct Case {
        int version;
        const char* first_line;
        int edge_integers;   // a line edge
        bool borders;
    } cases[] = {
        {8, " Calydor v800 Transfer File\n", 11, true},
        {7, " Calydor v700 Transfer File\n", 10, false},
        {6, " Calydor v600 Transfer File\n", 10, false},
    };
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n  DIRECT=ON\n", "  u\n", "", kPoisson, kQuadraticValue),
                           fit_fixture::reported([&](PDEData& run) {
                               solve(run);
                               fit_fixture::BoundEvaluator bound(run);
                               for (const Case& c : cases) {
                                   DataExport out(plot_kind::transfer, &run);
                                   out.version = static_cast<uint8_t>(c.version);
                                   out.file_name.assign_text(("v" + std::to_string(c.version) + ".xfr").c_str(), 0);
                                   EXPECT_TRUE(out.transfer_export(bound.e));
                               }
                           })))
        << raised();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string text = test_support::read_file(output("v" + std::to_string(c.version) + ".xfr"));
        EXPECT_NE(text.find("}\n" + std::string(c.first_line)), std::string::npos) << text.substr(0, 400);
        std::vector<std::string> edges = block_rows(text, " 4 EDGES {");
        ASSERT_EQ(edges.size(), 4u);
        for (const std::string& row : edges) {
            std::istringstream fields(row.substr(0, row.find('(')));
            int integers = 0;
            for (int value; fields >> value;) ++integers;
            EXPECT_EQ(integers, c.edge_integers) << row;
        }
        EXPECT_EQ(text.find(" BORDERS\n") != std::string::npos, c.borders);
        EXPECT_EQ(text.substr(text.size() - 10), "0 ENDFILE\n");
    }
}

// Item names with an operator are quoted; an item that is not a field value is written
// with its value in VARIABLES and gets no coefficient column.
TEST_F(TransferWriter, ItemNamesAreQuotedAndGlobalItemsCarryTheirValue) {
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n  DIRECT=ON\n", "  u\n  v\n", "",
                                      "  u: div(grad(u)) = 8\n  v: div(grad(v)) = 0\n",
                                      "VALUE(u)=x^2+3*y^2 VALUE(v)=1"),
                           fit_fixture::reported([&](PDEData& run) {
                               solve(run);
                               fit_fixture::BoundEvaluator bound(run);
                               DataExport out(plot_kind::transfer, &run);
                               out.file_name.assign_text("items.xfr", 0);
                               Tree* sum = Tree::allocate();
                               Tree* u = Tree::allocate();
                               Tree* v = Tree::allocate();
                               Tree* two = Tree::allocate();
                               BString un("U"), vn("V");
                               u->init_index_name(ops::varble, 1, &un);
                               v->init_index_name(ops::varble, 2, &vn);
                               sum->init(ops::addop);
                               sum->left = u;
                               sum->right = v;
                               two->init_real(2);
                               out.function_labels.push_text("u+v");
                               out.functions.push(sum);
                               out.function_labels.push_text("two");
                               out.functions.push(two);
                               EXPECT_TRUE(out.transfer_export(bound.e));
                           })))
        << raised();
    const std::string text = test_support::read_file(output("items.xfr"));
    EXPECT_NE(text.find("\nOutput: \"u+v\", two\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("\n 2 VARIABLES\n \"u+v\"\n two =  2 \n"), std::string::npos) << text.substr(0, 600);
    // u + v = x^2 + 3y^2 + 1 is 5 at (1, 1).
    std::map<int, double> values = coefficients(text);
    const int corner = node_coefficient(text, 1, 1);
    ASSERT_EQ(values.count(corner), 1u) << corner;
    EXPECT_NEAR(values[corner], 5, 1e-9);
}

// A RESTART export numbers its files by its writes; each file holds the solution
// in the coefficient form of the basis, so that values at the dof points converted back
// give the solution's own coefficients, sides and cell interiors of the cubic basis too.
TEST_F(TransferWriter, RestartFilesAreNumberedAndHoldTheSolutionsCoefficients) {
    std::vector<double> solution;
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n  ORDER=3\n", "  u\n", "", kPoisson, kQuadraticValue),
                           fit_fixture::reported([&](PDEData& run) {
                               steady_fixture::prepare(run);
                               DVector& u = run.uset->values[1];
                               std::mt19937 random(57);
                               std::uniform_real_distribution<double> any(-1, 1);
                               for (int k = 1; k <= u.length(); ++k) u[k] = any(random);
                               solution.assign(u.begin(), u.end());
                               fit_fixture::BoundEvaluator bound(run);
                               DataExport restart(plot_kind::restart, &run);
                               for (int write = 1; write <= 3; ++write) restart.do_plot(true, bound.e, bound.e);
                           })))
        << raised();
    for (int write = 1; write <= 3; ++write) {
        const std::string text = test_support::read_file(output("job_restart_" + std::to_string(write) + ".xfr"));
        std::map<int, double> values = coefficients(text);
        ASSERT_EQ(values.size(), solution.size()) << write;
        for (const auto& [number, value] : values) EXPECT_NEAR(value, solution[number - 1], 1e-9) << number;
    }
}

// A value that is not finite refuses the write with a log line, and the file written
// before stays as it was; a border list whose last scale value differs from the one
// before it keeps that value.
TEST_F(TransferWriter, AFailedWriteLeavesTheEarlierFileAndTheLastScaleValueIsKept) {
    std::string good;
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n  DIRECT=ON\n", "  u\n", "", kPoisson, kQuadraticValue),
                           fit_fixture::reported([&](PDEData& run) {
                               solve(run);
                               LDVector& border = run.comp_mesh->borders[1];
                               border.second(border.count()) = 0.5;
                               fit_fixture::BoundEvaluator bound(run);
                               DataExport restart(plot_kind::restart, &run);
                               restart.file_name.assign_text("job_restart.xfr", 0);
                               EXPECT_TRUE(restart.restart_export(bound.e));
                               good = test_support::read_file(output("job_restart.xfr"));
                               run.uset->values[1][2] = std::numeric_limits<double>::quiet_NaN();
                               EXPECT_FALSE(restart.restart_export(bound.e));
                           })))
        << raised();
    EXPECT_EQ(test_support::read_file(output("job_restart.xfr")), good);
    EXPECT_FALSE(std::filesystem::exists(output("job_restart.xfr.tmp")));
    EXPECT_NE(job_log().find("TRANSFER file " + output("job_restart.xfr") + " not written: an exported value is not finite"),
              std::string::npos)
        << job_log();
    size_t scale = good.find(" BSCALE 1\n");
    ASSERT_NE(scale, std::string::npos);
    const std::string entries = good.substr(scale, good.find(" ENDFILE") - scale);
    EXPECT_NE(entries.find("\n -1 "), std::string::npos) << entries;
    EXPECT_NE(entries.find(" 0.50000\n0"), std::string::npos) << entries;
}
}  // namespace
