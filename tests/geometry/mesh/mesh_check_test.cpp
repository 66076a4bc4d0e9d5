#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "baselib/runtime/report_flags.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

// The two triangles (1,2,3) and (3,2,4) on the unit square, linked, with sides and
// their reference nodes; the pause hook records without stopping.
void make_linked_pair(TestMesh& mesh) {
    mesh_test::make_two_triangles(mesh);
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.bounding_box();
    mesh.stop_on_pause = false;
}

struct CheckRun {
    std::string message;   // "" for null
    std::string errors;    // the thread's own file
    std::string log;
};

CheckRun run_check(TestMesh& mesh, int options) {
    mesh_test::JobLogSilence quiet;
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    const char* message = mesh.check_mesh("TEST", options);
    return {message ? message : "", errors.text(), log.text()};
}

// One fault at a time in a copy of the linked pair: the first check that sees it
// returns the message of its trap, and the located traps pass the same text to the
// pause hook.
TEST(MeshCheck, EachFaultIsReportedByItsTrap) {
    const char* const tangle_1 = "\nMesh is tangled near (0.333333,0.333333,0)!";
    const char* const tangle_origin = "\nMesh is tangled near (0,0,0)!";
    struct Case {
        const char* what;
        std::function<void(TestMesh&)> corrupt;
        int options;
        std::string message;
        bool paused;
        const char* written;   // in the thread's file
        const char* absent;
    };
    const Case cases[] = {
        {"neighbour not named back", [](TestMesh& m) { m.nabor(2, 3) = 0; }, 0x10,
         std::string("Cell 1 Nabor 2 Nonreciprocal!") + tangle_1, true, "Cell 1 Nabor 2 Nonreciprocal!\n", nullptr},
        {"boundary side with a neighbour",
         [](TestMesh& m) {
             m.nabor(1, 2) = 2;
             m.nabor(2, 1) = 1;
         },
         0x11, std::string("Cell 1 Nabor 2 Nonreciprocal!") + tangle_1, true, nullptr, nullptr},
        {"vertex 0", [](TestMesh& m) { m.nodix(1, 2) = 0; }, 9,
         std::string("Cell 1 Vertex 0 Nonreciprocal!") + tangle_origin, true, nullptr, nullptr},
        {"dead vertex", [](TestMesh& m) { m.nodeflags[2] = 0; }, 0,
         "Cell 1 Live, Vertex 2 Dead!\nMesh is tangled near (1,0,0)!", true, nullptr, nullptr},
        {"cell listed by a node it lacks", [](TestMesh& m) { m.nodecells[1].push(2); }, 0,
         std::string("Node 1 Cell 2 Nonreciprocal!\n") + tangle_origin, true, nullptr, nullptr},
        {"cell listed twice", [](TestMesh& m) { m.nodecells[1].push(1); }, 0,
         std::string("Node 1 Cell 1 Listed Twice!\n") + tangle_origin, true, nullptr, nullptr},
        {"inverted cell",
         [](TestMesh& m) {
             m.nodix(1, 2) = 3;
             m.nodix(1, 3) = 2;
         },
         9, " 1 Cells Are Inverted!\n", false, " 1 Cells Are Inverted! trapping=1 areatrap=1\n", nullptr},
        {"reference node off the side", [](TestMesh& m) { m.srefnode[1] = 4; }, 0x02,
         "1 Cells With Inconsistent Side Links!", false, "BAD SIDE REFNODES SIDE 1 REF 4 CELLS 1 NODES(2,3)\n", nullptr},
        {"side missing from its first cell", [](TestMesh& m) { m.sidix(1, 1) = 0; }, 0x02,
         "1 Cells With Inconsistent Side Links!", false, nullptr, "BAD SIDE REFNODES"},
        {"curved side of a straight cell", [](TestMesh& m) { m.sideflags[2] |= SideFlag::WARPED; }, 0x22,
         "1 Cells With Inconsistent Side Links!", false, "SIDE 2 CELL 1 WARP FLAGS DISAGREE\n", nullptr},
        {"coincident nodes", [](TestMesh& m) { m.new_node({1, 1 + 1e-7, 0}, 0); }, 0x80,
         "Node 4 Duplicates Node 5!\nMesh is tangled near (1,1,0)!", true, " DUPLICATE NODE 2D GRID REPORT(", nullptr},
        {"options 9: no neighbour, side or node checks",
         [](TestMesh& m) {
             m.nabor(2, 3) = 0;
             m.srefnode[1] = 4;
             m.new_node({1, 1, 0}, 0);
         },
         9, "", false, nullptr, nullptr},
        {"options 0x10 without resolved neighbours", [](TestMesh& m) {
             m.nabor(2, 3) = 0;
             m.validnabors = false;
         },
         0x10, "", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        make_linked_pair(mesh);
        c.corrupt(mesh);
        CheckRun result = run_check(mesh, c.options);
        EXPECT_EQ(result.message, c.message) << c.what;
        if (c.paused) {
            ASSERT_EQ(mesh.paused.size(), 1u) << c.what;
            EXPECT_EQ(mesh.paused[0], c.message) << c.what;
        } else {
            EXPECT_TRUE(mesh.paused.empty()) << c.what;
        }
        if (c.written) {
            EXPECT_NE(result.errors.find(c.written), std::string::npos) << c.what << "\n" << result.errors;
        }
        if (c.absent) {
            EXPECT_EQ(result.errors.find(c.absent), std::string::npos) << c.what << "\n" << result.errors;
        }
    }
}

// Sound meshes pass every check there is in 2D, with and without sides.
TEST(MeshCheck, SoundMeshesPass) {
    TestMesh empty;
    empty.select_basis(2, 1, 0);
    EXPECT_EQ(run_check(empty, 0xBF).message, "");
    TestMesh pair;
    make_linked_pair(pair);
    EXPECT_EQ(run_check(pair, 0xBF).message, "");
    EXPECT_TRUE(pair.trapping) << "a check that passes leaves the traps armed";
    // The square around a centre node 5, collapsed into node 2.
    TestMesh square;
    mesh_test::make_2d(square, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}},
                       {{1, 2, 5}, {2, 4, 5}, {4, 3, 5}, {3, 1, 5}});
    square.resolve_nabors2();
    LVector cells, edge;
    square.collapse_edge(2, 5, cells, edge);
    EXPECT_EQ(run_check(square, 0x19).message, "");
}

// A curved cell is measured by its geometry: a bulge of side 1 deep enough turns the
// triangle inside out although its vertices are in order.
TEST(MeshCheck, CurvedCellsAreMeasuredWithTheirBulges) {
    init_mesh_tables_once();
    struct Case {
        DPoint3 bulge;
        std::string message;
    };
    const Case cases[] = {
        {{0.1, 0.1, 0}, ""},
        {{-0.3, -0.3, 0}, ""},
        {{-0.4, -0.4, 0}, " 1 Cells Are Inverted!\n"},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh_test::make_curved_triangle(mesh, c.bulge);
        EXPECT_EQ(run_check(mesh, 9).message, c.message) << c.bulge.x;
    }
}

// A located trap reaches the run's pause, which stops a silent run with its message.
TEST(MeshCheck, LocatedTrapStopsThroughThePauseHook) {
    TestMesh mesh;
    make_linked_pair(mesh);
    mesh.stop_on_pause = true;
    mesh.nabor(2, 3) = 0;
    mesh_test::JobLogSilence quiet;
    EXPECT_EQ(test_support::raised_by([&] { mesh.check_mesh("TEST", 0x10); }),
              "Cell 1 Nabor 2 Nonreciprocal!\nMesh is tangled near (0.333333,0.333333,0)!");
    EXPECT_EQ(mesh.paused.size(), 1u);
}

// Once a trap has fired the traps stay silent until the next check arms them again;
// only the count line of traparea is written.
TEST(MeshCheck, ClearTrappingSilencesEveryTrap) {
    TestMesh mesh;
    make_linked_pair(mesh);
    mesh.trapping = false;
    LVector list;
    list.push2(1, 2);
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    const char* results[] = {
        mesh.trapnabor(1, 2, "x"),     mesh.trapnodix(1, 2, true, "x"),  mesh.trapnodecell(1, 2, "x"),
        mesh.trapdupnodecell(1, 1, "x"), mesh.trapmidnode(1, true, "x"), mesh.trapskewnode(1, 2, 3, "x"),
        mesh.trapdupnode(1, 2),        mesh.traparea(list, "x"),         mesh.trapbadside(list, "x"),
        mesh.trapbowtie(list, "x"),    mesh.trapbdid(list, "x"),         mesh.trapbadleg(list, "LEGS", "x"),
    };
    for (const char* r : results) EXPECT_EQ(r, nullptr);
    EXPECT_EQ(errors.text(), " 2 Cells Are Inverted! trapping=0 areatrap=1\n");
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(mesh.paused.empty());
}

// The report of a trap: the message, the rows of the entities, the optional text; the
// list traps keep trapping armed, traparea and the located traps clear it.
TEST(MeshCheck, TrapReportsAndTheirEffectOnTrapping) {
    struct Case {
        const char* what;
        std::function<const char*(TestMesh&, const LVector&)> trap;
        const char* message;
        bool still_trapping;
        const char* row;   // a row the report holds
    };
    const Case cases[] = {
        {"midnode", [](TestMesh& m, const LVector&) { return m.trapmidnode(3, true, "after"); },
         "Node 3 is mislabeled as midnode!\nMesh is tangled near (0,1,0)!", false, "     3 |"},
        {"vertex", [](TestMesh& m, const LVector&) { return m.trapmidnode(3, false, "after"); },
         "Node 3 is mislabeled as vertex!\nMesh is tangled near (0,1,0)!", false, "     3 |"},
        {"skew", [](TestMesh& m, const LVector&) { return m.trapskewnode(2, 4, 3, "after"); },
         "Cell 2 Node (4,3) Segment is Unbalanced!\nMesh is tangled near (1,1,0)!", false,
         "=========================================\nCELL      2 |"},
        {"bowtie", [](TestMesh& m, const LVector& l) { return m.trapbowtie(l, "after"); }, "2 BOWTIE LEG LINK CELLS!",
         true, "      1      2\n"},
        {"boundary ids", [](TestMesh& m, const LVector& l) { return m.trapbdid(l, "after"); },
         "2 Cells have Inconsistent Boundary Identifiers!\nBoundary Conditions may be mis-applied.", true,
         "      1      2\n"},
        {"area", [](TestMesh& m, const LVector& l) { return m.traparea(l, "after"); }, " 2 Cells Are Inverted!\n", false,
         "      1      2\n"},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        make_linked_pair(mesh);
        mesh.trapping = true;
        LVector list;
        list.push2(1, 2);
        mesh_test::JobLogSilence quiet;
        test_support::LogCapture log;
        test_support::ErrorFileCapture errors;
        const char* message = c.trap(mesh, list);
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(std::string(message), c.message) << c.what;
        EXPECT_EQ(mesh.trapping, c.still_trapping) << c.what;
        std::string report = errors.text();
        EXPECT_NE(report.find(c.row), std::string::npos) << c.what << "\n" << report;
        EXPECT_NE(report.find("after\n"), std::string::npos) << c.what;
    }
}

// With TIMING on the check writes one line per stage, in milliseconds.
TEST(MeshCheck, TimingLinesFollowTheTimingSwitch) {
    TestMesh mesh;
    make_linked_pair(mesh);
    report_flags::set_timing(true);
    CheckRun timed = run_check(mesh, 0x1F);
    report_flags::set_timing(false);
    CheckRun untimed = run_check(mesh, 0x1F);
    for (const char* stage :
         {"Nabor reciprocity", "Nodix:Nodecell reciprocity", "Nodecell:Nodix reciprocity", "Check Coremesh"}) {
        std::regex line(std::string("Timing: ") + stage + " ms=[0-9]+\n");
        EXPECT_TRUE(std::regex_search(timed.log, line)) << stage << "\n" << timed.log;
    }
    EXPECT_EQ(untimed.log.find("Timing:"), std::string::npos);
}

}  // namespace
