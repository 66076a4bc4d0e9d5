/*
 * Checks, character by character, the text that the mesh's report methods print for small meshes
 * whose rows can be worked out by hand. Each test builds a mesh, sets kinds, flags or numbers
 * straight into its tables, and hands one print call to a helper that returns the stream text and
 * the text sent to the thread's own file as two strings. Tables changed in a test stay changed for
 * its later prints, so the order of the statements matters. Tests that look at neighbours or sides
 * start from one pair of triangles with links and side lists already built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

// What a report writes to its stream, and to the thread's own file meanwhile.
struct Printed {
    std::string stream;
    std::string own;
};

// The capture of the thread's own file is set up before the call and lives until the function
// returns, so text sent there during the print lands in `own` and not in `stream`. Both texts are
// copied into the result before the two local objects are destroyed.
Printed printed(const std::function<void(FILE*)>& print) {
    test_support::TempFile file;
    test_support::ErrorFileCapture own;
    print(file.get());
    return {file.text(), own.text()};
}

// The newline that ends the text adds no empty line, and a last line without a newline is kept:
// "a\nb\n" and "a\nb" both give two lines. Empty text gives an empty list, so callers assert the
// size before they index.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The triangles are (1, 2, 3) and (3, 2, 4). They share side 1, between nodes 2 and 3, so the six
// cell sides make five mesh sides.
void make_linked_pair(TestMesh& mesh) {
    mesh_test::make_two_triangles(mesh);
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
}

// The grid report of the linked pair with its sides, one joint node, one boundary side
// and one BOUNDING cell: the rows to the stream, the dead counts (the cell count without
// a newline) and the area line to the thread's own file.
TEST(GridReports, GridReportOfTwoTriangles) {
    TestMesh mesh;
    make_linked_pair(mesh);
    mesh.nodekind[1] = NodeKind::Joint;
    mesh.nbdid[1] = 1;
    // Sides 3 to 5 also have 0 as second cell but print no b, so the letter does not come from a
    // missing neighbour; side 2 gets it with the kind and number set here.
    mesh.sidekind[2] = NodeKind::Edge;
    mesh.sbdid[2] = 4;
    // The flag is or-ed in because a plain assignment would clear LIVE and turn the row into a
    // dead one.
    mesh.cellflags[1] |= CellFlag::BOUNDING;
    Printed report = printed([&](FILE* f) { mesh.print_mesh(f, "PAIR", 0); });
    // The %p is literal: mask_addresses puts it where the mesh's address was printed, which
    // differs from run to run. The blanks that end the side rows are part of the comparison, so an
    // editor that trims them breaks the test.
    const char* const expected = R"( PAIR 2D GRID REPORT(%p)   utri3 xtri3 Linear Cycle=0
 4 NODES   2 CELLS   5 SIDES   0 LEGS
 node  |     X          Y      | bdry | ( #)  cells
----------------------------------------------------------------------------------------------------
     1 |   0.000000   0.000000 | j  1 | ( 1)      1
     2 |   1.000000   0.000000 | i  0 | ( 2)      1      2
     3 |   0.000000   1.000000 | i  0 | ( 2)      1      2
     4 |   1.000000   1.000000 | i  0 | ( 1)      2
----------------------------------------------------------------------------------------------------


 2 xtri3 CELLS  (b=boundary, w=warped, c=constraint, j=jump)

 cell  | *bwcj |      nodes            |    neighbors         |     sides            | reg mat | xo | area
----------------------------------------------------------------------------------------------------------
     1 |  b    |       1      2      3 |      2      0      0 |      1      2      3 |   1   0 | x1 |   0.500000 (S* 0.000000)
     2 |       |       3      2      4 |      0      0      1 |      4      5      1 |   1   0 | x1 |   0.500000 (S* 0.000000)
----------------------------------------------------------------------------------------------------------
                                                                                    |   1.000000


 5 SIDES  (b=boundary, w=warped, v=value, n=natural, p=periodic, j=jump, *=dead)
  side | bwvnpj | bdry |     cells     | refnode 
-------------------------------------------------
     1 |        | i  0 |      1      2 |      2  
     2 | b      | e  4 |      1      0 |      3  
     3 |        | i  0 |      1      0 |      1  
     4 |        | i  0 |      2      0 |      2  
     5 |        | i  0 |      2      0 |      4  
-------------------------------------------------
)";
    EXPECT_EQ(test_support::mask_addresses(report.stream), expected);
    // The number after MIN and MAX is a cell, the one after RMS is how many cells were measured.
    // Both areas are 0.5, and on this tie cell 1, the first, is named for both.
    EXPECT_EQ(report.own, "     0 DEAD NODES\n     0 DEAD CELLSAREA MIN(1)=0.5 MAX(1)=0.5 RMS(2)=0.5\n     0 DEAD SIDES\n");
}

// 25 cells around one node: three lines of 10, 10 and 5, the later ones indented to
// the first cell's column.
TEST(GridReports, ManyCellsOfANodeWrapByTen) {
    TestMesh mesh;
    mesh.select_basis(2, 1, 0);
    mesh.new_node({0, 0, 0}, 0);
    // The ring nodes get numbers 2 to 26. The last angle is 24 * 0.25 = 6, short of a full turn of
    // about 6.283, so the ring does not overlap itself.
    for (int i = 0; i < 25; ++i) mesh.new_node({std::cos(0.25 * i), std::sin(0.25 * i), 0}, 0);
    // The remainder closes the ring: for i = 24 the cell is (1, 26, 2). Node 1 is in all 25 cells.
    for (int i = 0; i < 25; ++i) mesh.new_cell2d(1, 2 + i, 2 + (i + 1) % 25, 1);
    std::vector<std::string> lines = lines_of(printed([&](FILE* f) { mesh.print_node_ref(f, 1); }).stream);
    ASSERT_EQ(lines.size(), 3u);
    const std::string head = "     1 |   0.000000   0.000000 | i  0 | (25)";
    EXPECT_EQ(lines[0], head + "      1      2      3      4      5      6      7      8      9     10");
    EXPECT_EQ(lines[1], std::string(head.size(), ' ') + "     11     12     13     14     15     16     17     18     19     20");
    EXPECT_EQ(lines[2], std::string(head.size(), ' ') + "     21     22     23     24     25");
}

// The letters of the flag and kind columns.
TEST(GridReports, FlagAndKindLetters) {
    TestMesh mesh;
    make_linked_pair(mesh);
    struct NodeCase {
        int kind;
        const char* column;
    };
    // The boundary number 7 is printed beside each kind, interior included. External takes x
    // because e already stands for Edge.
    const NodeCase kinds[] = {{0, "| i  7 |"}, {1, "| j  7 |"}, {2, "| e  7 |"},
                              {3, "| f  7 |"}, {4, "| x  7 |"}, {5, "| p  7 |"}};
    for (const NodeCase& c : kinds) {
        mesh.nodekind[2] = static_cast<uint8_t>(c.kind);
        mesh.nbdid[2] = 7;
        std::string row = printed([&](FILE* f) { mesh.print_node_ref(f, 2); }).stream;
        EXPECT_NE(row.find(c.column), std::string::npos) << row;
    }
    // Plain assignment drops LIVE, which is what brings the star in front of the four letters.
    mesh.cellflags[2] = CellFlag::BOUNDING | CellFlag::WARPED | CellFlag::CONST | CellFlag::JUMP;
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_cell(f, 2, -1); }).stream.substr(0, 16), "     2 | *bwcj |");
    // No flag in this list stands for b. Side 3 prints it along with boundary number 2, although
    // its kind is still Interior, as the print_side_kind check below shows.
    mesh.sideflags[3] = SideFlag::LIVE | SideFlag::WARPED | SideFlag::VBC | SideFlag::NBC | SideFlag::PBC | SideFlag::JBC;
    mesh.sbdid[3] = 2;
    // With no flags the side is dead, and a single star in the middle of the column replaces the
    // letters.
    mesh.sideflags[4] = 0;
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_side(f, 3); }).stream.substr(0, 16), "     3 | bwvnpj ");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_side(f, 4); }).stream.substr(0, 16), "     4 |   *    ");
    struct NameCase {
        int kind;
        const char* name;
    };
    // Kind 6 lies past the last named kind and prints nothing at all.
    const NameCase names[] = {{0, " Interior "}, {1, " Joint "},    {2, " Edge "}, {3, " Face "},
                              {4, " External "}, {5, " Pboundary "}, {6, ""}};
    for (const NameCase& c : names)
        EXPECT_EQ(printed([&](FILE* f) { CoreMesh::print_kind_name(f, c.kind); }).stream, c.name) << c.kind;
    mesh.nodekind[2] = NodeKind::Edge;
    mesh.nbdid[2] = 3;
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_node_kind(f, 2); }).stream, " Edge 3 ");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_node_kind(f, 0); }).stream, " =0= ");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_side_kind(f, 3); }).stream, " Interior 2 ");
    mesh.cellflags[1] |= CellFlag::BOUNDING | CellFlag::SVAR;
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_cellflags(f, 1); }).stream, " LIVE BOUNDING SVAR");
    // The names come in a different order from the letters bwvnpj: WARPED is last and JBC stands
    // before PBC.
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_sideflags(f, 3); }).stream, " LIVE VBC NBC JBC PBC WARPED");
    mesh.nodeflags[1] |= NodeFlag::FROZEN;
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_nodeflags(f, 1); }).stream, " LIVE FROZEN");
}

// A tetrahedron with its six legs made by hand: the leg rows with their flags, the end
// vertices marked at the reference node, and the dead row.
TEST(GridReports, LegRows) {
    TestMesh mesh;
    mesh.select_basis(3, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh.new_cell3d(1, 2, 3, 4, 1);
    mesh.validlegs = mesh.validlegrefs = true;
    mesh.legix.Resize(1, 6, 1);
    for (int k = 1; k <= 6; ++k) mesh.legix(1, k) = mesh.new_leg(1, 0);
    // Leg 1 runs between nodes 2 and 3, so its reference node 2 is an end and is marked with r.
    // Leg 2 runs between 3 and 1, so its reference node 4 is neither end and is printed in
    // brackets ahead of them.
    mesh.lrefnode[1] = 2;
    mesh.lrefnode[2] = 4;
    mesh.legflags[1] |= LegFlag::WARPED | LegFlag::VBC | LegFlag::NBC | LegFlag::JBC;
    mesh.legkind[1] = NodeKind::Edge;
    mesh.lbdid[1] = 3;
    mesh.legkind[6] = NodeKind::Face;
    mesh.lbdid[6] = 2;
    // A dead leg still shows its kind and boundary number, but its row stops there, without
    // vertices.
    mesh.legflags[6] = 0;
    struct Case {
        int leg;
        const char* row;
    };
    const Case cases[] = {
        {1, "     1 | bwvnj | e  3 |      2r      3  |     1 \n"},
        {2, "     2 |       | i  0 | (4)     3       1  |     1 \n"},
        {6, "     6 |   *   | f  2 | \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed([&](FILE* f) { mesh.print_leg(f, c.leg, 0); }).stream, c.row);
    // A boundary number of 0 is left out after the kind name; leg 1 below has 3 and prints it.
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_leg_kind(f, 2); }).stream, " Interior ");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_leg_kind(f, 1); }).stream, " Edge 3 ");
}

// The mesh has two cells, so 0 and 3 are the nearest numbers outside the range. A negative number
// is not rejected, since neighbour tables hold the negated cell number across a periodic face.
// Node 0 ends without a newline, whereas cell 0 and side 0 end with one.
TEST(GridReports, IllegalNumbers) {
    TestMesh mesh;
    make_linked_pair(mesh);
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_cell(f, 0, -1); }).stream, "     0 | ILLEGAL\n");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_cell(f, 3, -1); }).stream, "     3 | ILLEGAL\n");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_cell(f, -2, -1); }).stream.substr(0, 9), "    -2 | ");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_node_ref(f, 0); }).stream, "     0 |");
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_side(f, 0); }).stream, "     0 | \n");
}

// The links of a cell: its row, its nodes, its neighbours (a boundary entry 0 prints
// the ILLEGAL row) and its sides.
TEST(GridReports, CellLinks) {
    TestMesh mesh;
    make_linked_pair(mesh);
    std::vector<std::string> lines = lines_of(printed([&](FILE* f) { mesh.print_cell_links(f, 1); }).stream);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "=========================================");
    EXPECT_EQ(lines[1].substr(0, 14), "CELL      1 | ");
    EXPECT_EQ(lines[2].substr(0, 13), "Node      1 |");
    EXPECT_EQ(lines[5].substr(0, 15), "Nabor      2 | ");
    EXPECT_EQ(lines[6], "Nabor      0 | ILLEGAL");
    EXPECT_EQ(lines[8].substr(0, 14), "Side      1 | ");
}

// The patch of a cell: with resolved neighbours the cells across its sides join it;
// without, only the listed cells.
TEST(GridReports, CellPatch) {
    TestMesh mesh;
    make_linked_pair(mesh);
    LVector list;
    list.push(2);
    // Counts cell rows by their x1 column, which node and side rows lack.
    auto cell_rows = [&] {
        std::string text = printed([&](FILE* f) { mesh.print_cell_patch(f, list); }).stream;
        int rows = 0;
        for (const std::string& line : lines_of(text))
            if (line.size() > 20 && line.find(" | x1 |") != std::string::npos) ++rows;
        return rows;
    };
    EXPECT_EQ(cell_rows(), 2);
    // The neighbour table itself still links cell 2 to cell 1; clearing the flag alone keeps cell
    // 1 out. The count of 1 also shows that the first print did not add cell 1 to the caller's
    // list.
    mesh.validnabors = false;
    EXPECT_EQ(cell_rows(), 1);
}

// A listing counts the dead cells it prints, and their measures stay out of the
// statistics; a region filter lists only the cells of that region.
TEST(GridReports, CellListingStatistics) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}},
                       {{1, 2, 3}, {3, 2, 4}, {2, 5, 4}});
    // Region 0 in the print calls below means no filter, so cell 3 appears in both listings and
    // cell 2 only in the first.
    mesh.cellreg[3] = 2;
    mesh.delete_cell(1);
    Printed all = printed([&](FILE* f) { mesh.print_cells(f, 0); });
    EXPECT_EQ(mesh.deadcells, 1);
    EXPECT_EQ(mesh.report_live, 2);
    EXPECT_EQ(all.own, "     1 DEAD CELLSAREA MIN(2)=0.5 MAX(2)=0.5 RMS(2)=0.5\n");
    EXPECT_NE(all.stream.find("     1 | *     |       0      0      0 |"), std::string::npos) << all.stream;
    Printed second = printed([&](FILE* f) { mesh.print_cells(f, 2); });
    // Each listing starts its counts afresh: the dead cell 1 is not in region 2, so the count
    // falls from 1 back to 0.
    EXPECT_EQ(mesh.deadcells, 0);
    EXPECT_EQ(mesh.report_live, 1);
    EXPECT_EQ(second.own, "     0 DEAD CELLSAREA MIN(3)=0.5 MAX(3)=0.5 RMS(1)=0.5\n");
}

// With history kept, a node or cell shows its former numbers but the last.
TEST(GridReports, HistoryColumns) {
    TestMesh mesh;
    make_linked_pair(mesh);
    mesh.keep_history = true;
    mesh.node_history.Resize(mesh.nnodes, mesh.maxnodes);
    mesh.cell_history.Resize(mesh.ncells, mesh.maxcells);
    // A single former number is also the last one, so node 1 shows an empty history column. Node 2
    // with 9, 8 shows 9, and cell 2 with 7, 6, 5 shows 7 and 6.
    mesh.node_history[1].push(9);
    mesh.node_history[2].push2(9, 8);
    mesh.cell_history[2].push3(7, 6, 5);
    // The 63 blanks fill the nine unused places of the ten-cell line, seven characters each, so
    // that the history column stays aligned.
    EXPECT_EQ(printed([&](FILE* f) { mesh.print_node_ref(f, 1); }).stream,
              "     1 |   0.000000   0.000000 | i  0 | ( 1)      1" + std::string(63, ' ') + " |\n");
    std::string two = printed([&](FILE* f) { mesh.print_node_ref(f, 2); }).stream;
    EXPECT_EQ(two.substr(two.size() - 10), " |      9\n");
    std::string cell = printed([&](FILE* f) { mesh.print_cell(f, 2, -1); }).stream;
    EXPECT_EQ(cell.substr(cell.size() - 17), " |      7      6\n");
}

// An axisymmetric mesh says so in its title and adds the radius and the angle about
// its axis to the node rows.
TEST(GridReports, AxisymmetricColumns) {
    TestMesh mesh;
    make_linked_pair(mesh);
    // With x as the axis the radius is the distance from the x axis: node 3 at (0, 1) gets R = 1
    // and angle 0.
    mesh.axis = 'x';
    std::string report = printed([&](FILE* f) { mesh.print_mesh(f, "AXIAL", 0); }).stream;
    EXPECT_NE(report.find(" AXIAL 2D GRID REPORT("), std::string::npos);
    EXPECT_NE(report.find(" Axial Cycle=0\n"), std::string::npos);
    EXPECT_NE(report.find(" node  |     X          Y      |     R           PHI   | bdry "), std::string::npos) << report;
    EXPECT_NE(report.find("     3 |   0.000000   1.000000 |   1.000000   0.000000 | i  0 "), std::string::npos)
        << report;
}

}  // namespace
