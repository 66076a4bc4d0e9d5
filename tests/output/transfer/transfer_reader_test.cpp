// The TRANSFER reader on files the writer wrote: what it reads back, and a table of
// damaged copies, each refused with its reason inside the reader's message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/finder.h"
#include "output/plots/plot_kinds.h"
#include "output/transfer/data_export.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/steady_fixture.h"
#include "support/file_text.h"

namespace {

using analysis_fixture::raised;
using steady_fixture::square_job;

// The value of field item `item` of the reader at a point, through its own mesh.
double value_at(const Transfer& reader, int item, double x, double y) {
    Element element;
    element.attach(*reader.mesh);
    const DPoint3 point{x, y, 0};
    const int c = reader.mesh->finder().find_cell(element.locator, point, true, 0, 0, 1e-3);
    if (c <= 0) return NAN;
    reader.mesh->load_element(element, c);
    element.locator.localize(point);
    reader.load_tslice(element, item, c);
    return element.locator.interpolate_derivative(0, 0, 0, element.tslice);
}

// The text with field `field` (0 the row number) of row `row` (1 the first) of the block
// whose header line holds " KEYWORD" replaced.
std::string edit_row(const std::string& text, const std::string& keyword, int row, int field,
                     const std::string& value) {
    size_t at = text.find(" " + keyword);
    at = text.find('\n', at) + 1;
    for (int r = 1; r < row; ++r) at = text.find('\n', at) + 1;
    const size_t end = text.find('\n', at);
    std::istringstream fields(text.substr(at, end - at));
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    words[static_cast<size_t>(field)] = value;
    std::string line;
    for (const std::string& word : words) line += " " + word;
    return text.substr(0, at) + line + text.substr(end);
}

std::string replace_first(const std::string& text, const std::string& pattern, const std::string& by) {
    return std::regex_replace(text, std::regex(pattern), by, std::regex_constants::format_first_only);
}

// Opens the file: "" when it was read, else the reader's message ("not opened" when
// the file cannot be opened).
std::string read(Transfer& reader, const std::string& path) {
    try {
        return reader.open(path) ? "" : "not opened";
    } catch (...) {
        return reader.message();
    }
}

class TransferReader : public steady_fixture::SteadyJob {
protected:
    // Solves u = x^2 + 3y^2 on the unit square at order 2 and writes it as `name`.
    std::string write_solution(const std::string& name, int version) {
        const std::string script = square_job("  NGRID=3\n  ORDER=2\n  DIRECT=ON\n", "  u\n", "",
                                              "  div(grad(u)) = 8\n", "VALUE(u)=x^2+3*y^2");
        EXPECT_TRUE(run_script(script, fit_fixture::reported([&](PDEData& run) {
                                   steady_fixture::prepare(run);
                                   InitialVal::initial_val(run, 0);
                                   fit_fixture::BoundEvaluator bound(run);
                                   CGSolve::do_linear(run, true, bound.e, 1);
                                   DataExport out(plot_kind::restart, &run);
                                   out.version = static_cast<uint8_t>(version);
                                   out.file_name.assign_text(name.c_str(), 0);
                                   out.do_plot(true, bound.e, bound.e);
                               })))
            << raised();
        return test_support::read_file(folder_.path("job_output/job_restart_1.xfr"));
    }

    std::string save(const std::string& name, const std::string& text) {
        std::string path = folder_.path(name);
        test_support::write_file(path, text);
        return path;
    }
};

TEST_F(TransferReader, ReadsBackTheWrittenMeshItemsAndValues) {
    const std::string text = write_solution("v8.xfr", 8);
    ASSERT_FALSE(text.empty());
    Transfer reader(nullptr, nullptr);
    ASSERT_EQ(read(reader, save("plain.xfr", text)), "") << text.substr(0, 600);
    EXPECT_EQ(reader.version, 8);
    EXPECT_EQ(reader.ndim, 2);
    ASSERT_EQ(reader.nitems, 1);
    EXPECT_EQ(reader.varnames[0], "U");
    EXPECT_EQ(reader.isfieldvar[0], 1);
    EXPECT_GT(reader.mesh->ncells, 0);
    EXPECT_EQ(reader.mesh->meshdof, reader.meshdof);
    EXPECT_EQ(reader.mesh->ubasis->ord, 2);
    EXPECT_EQ(reader.edgedata.size(), 4u);
    EXPECT_NEAR(value_at(reader, 1, 0.3, 0.6), 1.17, 1e-8);
    EXPECT_NEAR(value_at(reader, 1, 1.0, 1.0), 4.0, 1e-8);
    EXPECT_TRUE(std::isnan(value_at(reader, 1, 1.5, 0.5)));
    // Every border list is read whole, its last value too (the writer always writes
    // the final run of equal values, even a single one).
    ASSERT_GT(reader.mesh->borders.length(), 0);
    for (int i = 1; i <= reader.mesh->borders.length(); ++i)
        for (int k = 1; k <= reader.mesh->borders[i].count(); ++k) EXPECT_GT(reader.mesh->borders[i].second(k), 0) << k;
}

// Files that read although they differ from what the writer writes.
TEST_F(TransferReader, AcceptsCommentsLowerCaseKeywordsAndStopsAtAnUnknownBlock) {
    const std::string text = write_solution("v8.xfr", 8);
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> edit;
    } cases[] = {
        {"comments and lower case",
         [](const std::string& t) {
             return "! a note\n/* a block */\n{ nested { braces } }\n" +
                    replace_first(replace_first(t, " DIMENSIONS", " dimensions"), " NODES", " nodes");
         }},
        {"unknown block", [](const std::string& t) { return replace_first(t, " BORDERS", " EXTRAS"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transfer reader(nullptr, nullptr);
        ASSERT_EQ(read(reader, save("edited.xfr", c.edit(text))), "");
        EXPECT_NEAR(value_at(reader, 1, 0.3, 0.6), 1.17, 1e-8);
    }
    // A version-7 file has no shape column: every edge reads as a line.
    Transfer old(nullptr, nullptr);
    ASSERT_EQ(read(old, save("v7.xfr", write_solution("v7.xfr", 7))), "");
    EXPECT_EQ(old.version, 7);
    ASSERT_EQ(old.edgedata.size(), 4u);
    for (const std::vector<int>& edge : old.edgedata) EXPECT_EQ(edge.back(), 0);
    EXPECT_NEAR(value_at(old, 1, 0.3, 0.6), 1.17, 1e-8);
}

// Each damaged copy is refused, with its reason inside "Invalid Transfer File".
TEST_F(TransferReader, RefusesDamagedFilesNamingTheFault) {
    const std::string text = write_solution("v8.xfr", 8);
    struct Case {
        const char* reason;
        std::function<std::string(const std::string&)> edit;
    } cases[] = {
        {"Old file format no longer supported", [](const std::string& t) { return replace_first(t, "v800", "v400"); }},
        {"Version Error", [](const std::string& t) { return replace_first(t, "v800", "v900"); }},
        {"Version Error", [](const std::string& t) { return replace_first(t, "Calydor v800", "calydor v800"); }},
        {"BASIS Tag mismatch", [](const std::string& t) { return replace_first(t, "( \\d+ BASIS )\\w+", "$1line2"); }},
        {"BASIS number -1", [](const std::string& t) { return replace_first(t, " \\d+ BASIS ", " -1 BASIS "); }},
        {"Node Misnumbered", [](const std::string& t) { return edit_row(t, "NODES", 2, 0, "7"); }},
        {"Illegal Zero node link", [](const std::string& t) { return edit_row(t, "CELLS", 1, 2, "0"); }},
        {"CELLS node link 99999", [](const std::string& t) { return edit_row(t, "CELLS", 1, 2, "99999"); }},
        {"CELLS side link 99999", [](const std::string& t) { return edit_row(t, "CELLS", 1, 5, "99999"); }},
        {"CELLS neighbour 99999", [](const std::string& t) { return edit_row(t, "CELLS", 1, 8, "99999"); }},
        {"CELLS material 9", [](const std::string& t) { return edit_row(t, "CELLS", 1, 12, "9"); }},
        {"NODES coefficient 99999", [](const std::string& t) { return edit_row(t, "NODES", 1, 5, "99999"); }},
        {"NODES joint 77", [](const std::string& t) { return edit_row(edit_row(t, "NODES", 1, 3, "1"), "NODES", 1, 4, "77"); }},
        {"COEFFICIENTS coefficient -3", [](const std::string& t) { return edit_row(t, "COEFFICIENTS", 1, 0, "-3"); }},
        {"COEFFICIENTS material 5", [](const std::string& t) { return replace_first(t, "COEFFICIENTS 1", "COEFFICIENTS 5"); }},
        {"BNODES node 99999", [](const std::string& t) { return replace_first(t, "(BNODES 1\n) \\d+", "$1 99999"); }},
        {"Integer expected", [](const std::string& t) { return t.substr(0, t.find(" CELLS") + 200); }},
        {"Parenthesized List expected", [](const std::string& t) { return replace_first(t, "JOINTS (\\{.*\\}\n.*)\\(", "JOINTS $1["); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Transfer reader(nullptr, nullptr);
        const std::string path = save("damaged.xfr", c.edit(text));
        EXPECT_NE(read(reader, path), "");
        EXPECT_EQ(reader.message().rfind("Invalid Transfer File\n '" + path + "':\n ", 0), 0u) << reader.message();
        EXPECT_NE(reader.message().find(c.reason), std::string::npos) << reader.message();
    }
}

// The text with the names of row `row` of the block whose header holds " KEYWORD"
// replaced: the row keeps its first `fields` numbers and its space list.
std::string with_names(const std::string& text, const std::string& keyword, int fields, const std::string& names) {
    size_t at = text.find('\n', text.find(" " + keyword)) + 1;
    const size_t end = text.find('\n', at);
    std::istringstream row(text.substr(at, end - at));
    std::string line;
    for (std::string word; fields > 0 && row >> word; --fields) line += " " + word;
    return text.substr(0, at) + line + " " + names + " ()" + text.substr(end);
}

// A double quote inside a name is written twice; every other byte, a backslash too,
// stands for itself, as files written before the escape hold it.
TEST_F(TransferReader, NamesReadBackWithTheirQuotesAndBackslashes) {
    const std::string text = write_solution("v8.xfr", 8);
    struct Case {
        const char* written;
        std::vector<std::string> names;
    } cases[] = {
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"\"\"\"", {"\""}},
        {"\"ab\"\"\"", {"ab\""}},
        {"\"\"", {""}},
        {"\"c:\\dir\\\"", {"c:\\dir\\"}},
        {"\"a\" \"b\"", {"a", "b"}},
        {"'a''b'", {"a", "b"}},
        {"'a'\"b\"", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::string edited = with_names(text, "EDGES", 11, c.written);
        if (c.names.size() == 1) edited = with_names(edited, "REGIONS", 5, c.written);
        Transfer reader(nullptr, nullptr);
        ASSERT_EQ(read(reader, save("named.xfr", edited)), "");
        ASSERT_EQ(reader.edgenames.size(), 4u);
        EXPECT_EQ(reader.edgenames[0], c.names);
        ASSERT_EQ(reader.regionnames.size(), 1u);
        if (c.names.size() == 1) { EXPECT_EQ(reader.regionnames[0], c.names[0]); }
        EXPECT_NEAR(value_at(reader, 1, 0.3, 0.6), 1.17, 1e-8);
    }
}

TEST_F(TransferReader, AMissingFileIsNotOpened) {
    Transfer reader(nullptr, nullptr);
    EXPECT_EQ(read(reader, folder_.path("none.xfr")), "not opened");
}

}  // namespace
