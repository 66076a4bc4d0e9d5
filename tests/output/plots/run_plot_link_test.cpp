// A job's PLOTS and MONITORS sections read by the parser into the run context itself:
// the plots in the run's lists with the SELECT defaults in force when they were made,
// the ON names looked up in the run's domain, and the plot file's header written for
// the plots the descriptor listed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "baselib/runtime/bfile.h"
#include "geometry/domain/layered_domain.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_fixture.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/control_parse.h"
#include "run/pde_data.h"
#include "run/plot_file_header.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "support/capture.h"
#include "support/temp_folder.h"

namespace {

// The plots of the check: 2 monitors, 3 plots and 1 TABLE export.
constexpr const char* kPlots =
    "MONITORS\n"
    "  CONTOUR(1)\n"
    "  ELEVATION(2) ON \"rim\"\n"
    "PLOTS\n"
    "  CONTOUR(3) ON \"rim\"\n"
    "  TABLE(4)\n"
    "  SURFACE(5) ON \"core\"\n"
    "  CONTOUR(6) ON REGION 1\n"
    "END\n";

// One job's run context and the parse of its descriptor.
struct Job {
    explicit Job(const test_support::TempFolder& where)
        : folder(where), run(nullptr, BString("plate"), BString(where.path("").c_str()), 1, false) {}

    // A domain with the boundary path "rim" and the region "core".
    void give_domain() {
        run.domain = make_stage<DomainSpec>(&run);
        int loop = run.domain->loops.new_loop();
        run.domain->loops[loop].name = "rim";
        run.domain->regions.new_region(includereg, 0, 1);
        run.domain->regionnames.push(BString("core"));
    }
    // Parses the descriptor the way the parse stage does; the message of the error
    // that ends it, "(no error)" when none does. END's closing checks are not asked.
    std::string parse(const std::string& text) {
        std::string path = folder.write("plate.pde", text);
        Control::preset(run);
        run.parse_link = make_stage<RunParseLink>(run);
        run.parser_data = make_stage<PDEParserData>(run.parse_link.get());
        PDEParserData& data = *run.parser_data;
        if (!data.initialize(path.c_str())) return "cannot open";
        run.parse_link->symbol_nest().nest();
        data.files->reset(nullptr);
        data.token.set_file(data.files->current_file());
        data.boundaries = true;
        PDEParser parser(data);
        std::string message = "(no error)";
        try {
            pde_test::parse_freeing(parser, data);
        } catch (const RTException& e) {
            message = e.message() ? e.message() : "(no text)";
        }
        return message;
    }
    Plot& plot(int n) { return run.plots->at(n); }

    const test_support::TempFolder& folder;
    PDEData run;
};

struct JobParse : testing::Test {
    test_support::TempFolder folder;
    Job job{folder};
    PDEData& run = job.run;
    Plot& plot(int n) { return job.plot(n); }
};

TEST_F(JobParse, PlotsJoinTheRunsListsWithTheSelectDefaultsInForce) {
    job.give_domain();
    std::string text = std::string("SELECT\n  CONTOURGRID = 51\n  PAINTED\n") + kPlots;
    text.insert(text.find("PLOTS\n") + 6, "  EXPORT RESTART\n");
    ASSERT_EQ(job.parse(text), "(no error)");
    ASSERT_NE(run.plots, nullptr);
    ASSERT_EQ(run.plots->count(), 7);
    EXPECT_EQ(run.monitor_list.length(), 2);
    EXPECT_EQ(run.plot_list.length(), 3);
    ASSERT_EQ(run.export_list.length(), 2);
    EXPECT_EQ(run.export_list[2], 5);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(plot(n).run, &run) << n;
    // The selectors came before the plots: the plots and their bases take them.
    EXPECT_EQ(plot(1).plot_base->npointx, 51);
    EXPECT_EQ(plot(4).plot_base->npointx, 51);
    EXPECT_TRUE(plot(4).painted);
    // ON names found in the run's domain.
    EXPECT_EQ(plot(2).plot_base->onloop, 1);
    EXPECT_EQ(plot(4).plot_base->onloop, 1);
    ASSERT_EQ(plot(6).plot_base->OnRegion.length(), 1);
    EXPECT_EQ(plot(6).plot_base->OnRegion[1], 1);
    ASSERT_EQ(plot(7).plot_base->OnRegion.length(), 1);
    EXPECT_EQ(plot(3).kind, plot_kind::restart);
    EXPECT_EQ(plot(3).file_name, BString("plate_restart.xfr"));
}

// ELEVATION(A) of an array of three variables draws three curves, A(1) to A(3); an
// array definition draws over its VS grid; an EDGE_DISTANCE of no boundary of its own
// measures from the boundary the plot is on.
TEST_F(JobParse, ArrayArgumentsAndEdgeDistances) {
    job.give_domain();
    ASSERT_EQ(job.parse("VARIABLES\n  A = ARRAY[3]\nDEFINITIONS\n  B = ARRAY(1, 2, 3)\n"
                        "PLOTS\n  ELEVATION(A) ON \"rim\"\n  ELEVATION(B)\n  ELEVATION(EDGE_DISTANCE()) ON \"rim\"\nEND\n"),
              "(no error)");
    Plot& curves = plot(1);
    ASSERT_EQ(curves.functions.count(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(curves.functions[i]->op, ops::varble) << i;
        EXPECT_EQ(curves.function_labels[i], BString(("A(" + std::to_string(i) + ")").c_str()));
    }
    EXPECT_NE(curves.functions[1]->index, curves.functions[3]->index);
    // The array definition is its own path: no ON or FROM ... TO is asked for.
    EXPECT_TRUE(plot(2).array_form);
    EXPECT_TRUE(plot(2).plot_base->arraygrid);
    const Tree* distance = plot(3).functions[1];
    ASSERT_EQ(distance->op, ops::Edgedistop);
    const Fit& record = run.parse_link->definitions()->fits[distance->index];
    ASSERT_EQ(record.names.length(), 1);
    EXPECT_EQ(record.names[1], BString("rim"));
}

// The surfaces and layers of a 3D descriptor's EXTRUSION, by name and by number.
TEST_F(JobParse, OnSurfacesAndLayersOfTheExtrusion) {
    struct Case {
        const char* plot;
        const char* message;
    };
    const Case cases[] = {
        {"CONTOUR(1) ON \"lid\"", "(no error)"},
        {"CONTOUR(1) ON SURFACE \"lid\"", "(no error)"},
        {"CONTOUR(1) ON SURFACE 3", "(no error)"},
        {"CONTOUR(1) ON SURFACE 4", "Bad SURFACE number."},
        {"CONTOUR(1) ON \"slab\" ON SURFACE 1", "(no error)"},
        {"CONTOUR(1) ON LAYER 2 ON SURFACE 1", "(no error)"},
        {"CONTOUR(1) ON LAYER 3 ON SURFACE 1", "Bad LAYER number."},
        {"CONTOUR(1) ON \"deep\"", "Unknown Name: deep"},
    };
    for (const Case& c : cases) {
        Job fresh(folder);
        std::string text = std::string("COORDINATES cartesian3\nEXTRUSION SURFACE z = 0 LAYER 'slab' SURFACE z = 1 ") +
                           "SURFACE 'lid' z = 2\nPLOTS\n  " + c.plot + "\nEND\n";
        EXPECT_EQ(fresh.parse(text), c.message) << c.plot;
    }
    ASSERT_EQ(job.parse("COORDINATES cartesian3\nEXTRUSION SURFACE z = 0 SURFACE z = 1 SURFACE 'lid' z = 2\n"
                        "PLOTS\n  CONTOUR(1) ON \"lid\"\nEND\n"),
              "(no error)");
    EXPECT_EQ(plot(1).plot_base->onsurface, 3);
}

// The descriptor's own BOUNDARIES: its path and region names, and the box of a
// region that the PLOTS head bounds from its edges.
TEST_F(JobParse, TheDescriptorsBoundariesNameThePathsAndRegions) {
    ASSERT_EQ(job.parse("VARIABLES u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nBOUNDARIES\n  REGION 'core'\n"
                        "    START 'rim' (0,0) VALUE(u) = 0 LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
                        "PLOTS\n  ELEVATION(u) ON 'rim'\n  CONTOUR(u) ON REGION 1\n  CONTOUR(u) ON 'core'\nEND\n"),
              "(no error)");
    EXPECT_EQ(plot(1).plot_base->onloop, 1);
    const DRect3& box = plot(2).plot_base->zoombox;
    EXPECT_NEAR(box.x0, 0, 0.01);
    EXPECT_NEAR(box.x1, 2, 0.01);
    EXPECT_NEAR(box.y1, 1, 0.01);
    ASSERT_EQ(plot(3).plot_base->OnRegion.length(), 1);
    EXPECT_EQ(plot(3).plot_base->OnRegion[1], 1);
}

// Before the domain exists no name or region number is known to the ON clauses.
TEST_F(JobParse, WithoutADomainOnNamesAreUnknown) {
    struct Case {
        const char* plot;
        const char* message;
    };
    const Case cases[] = {
        {"CONTOUR(1) ON \"rim\"", "Unknown Name: rim"},
        {"CONTOUR(1) ON REGION 1", "Bad REGION number."},
        {"CONTOUR(1) ON REGION \"core\"", "Unknown REGION name."},
    };
    for (const Case& c : cases) {
        Job fresh(folder);
        EXPECT_EQ(fresh.parse(std::string("PLOTS\n  ") + c.plot + "\nEND\n"), c.message) << c.plot;
    }
}

// The header counts the plots the file records: the plots, and the monitors too with
// HARDMONITOR; the TABLE export has no record.
TEST_F(JobParse, ThePlotFileHeaderCountsTheListedPlots) {
    struct Case {
        const char* select;
        int count;
    };
    const Case cases[] = {{"", 3}, {"SELECT\n  HARDMONITOR\n", 5}};
    for (const Case& c : cases) {
        Job fresh(folder);
        fresh.give_domain();
        ASSERT_EQ(fresh.parse(std::string(c.select) + kPlots), "(no error)") << c.select;
        PDEData& run = fresh.run;
        BFile file;
        file.create(4096, folder.path("plate.pg8").c_str());
        run.plot_file = &file;
        run.run_header = "plate.pde  10:20:30 12/21/26";
        Control::copy_plot_selectors(run);
        Control::initialize_plots(run);
        file.close_write();
        BFile in;
        in.open(4096, folder.path("plate.pg8").c_str());
        PlotFileHeader header;
        ASSERT_TRUE(header.read(in));
        EXPECT_EQ(header.banner, BString("Calydor 8.00"));
        EXPECT_EQ(header.title, BString("plate.pde  10:20:30 12/21/26"));
        EXPECT_EQ(header.plot_count, c.count) << c.select;
        EXPECT_EQ(header.time_flag, 0);
        run.plot_file = nullptr;
    }
}

}  // namespace
