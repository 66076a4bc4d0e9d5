/*
 * Damages small meshes in known ways and checks what the mesh reports about its coefficient
 * numbers and periodic images. Most numbering tests link a value vector to the mesh, break one
 * thing, run check_mesh and compare both the returned message and the text captured from the error
 * file. A fault ends in one of three ways: a returned message, a log entry alone when trapping is
 * off, or an exception when a silent run is attached. Compression is tested for closing gaps in
 * the numbering and for refusing a broken side pairing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "run/pde_data.h"
#include "support/capture.h"

namespace {

using mesh_test::list_of;
using mesh_test::make_f2t;
using Ints = std::vector<int>;
using Values = std::vector<double>;

struct CompMeshCheck : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// Makes u the mesh's only value vector, with one entry per coefficient. The mesh keeps its
// address, so checks and compression work on the caller's vector, which must be alive when they
// run. Each value equals its number, so after a compression the values tell which old coefficient
// went where.
void link(CompMesh& mesh, DVector& u) {
    u.resize(mesh.meshdof);
    for (int i = 1; i <= mesh.meshdof; ++i) u[i] = i;
    mesh.ucoflist = {&u};
    // Emptied first so that ucofnum ends with a single entry, matching the single vector in
    // ucoflist.
    mesh.ucofnum.resize(0);
    mesh.ucofnum.push(mesh.ubasis_ndof);
}

Values values_of(const DVector& u) { return Values(u.begin(), u.end()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Cell 2 of cubic F2T goes with node 4 and sides 4 and 5: their numbers die, and the
// compression closes the gaps in the old order.
TEST_F(CompMeshCheck, DeletedEntitiesPassTheCheckAndCompressionRemovesTheirNumbers) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 3);
    DVector u;
    link(mesh, u);
    mesh.expunge(2);
    test_support::ErrorFileCapture errors;
    EXPECT_EQ(mesh.check_mesh("after deletion", CompMesh::kCheckCoefficients), nullptr) << errors.text();
    // Deleting only marks numbers dead, so meshdof stays at 4 for nodes, 2 for cells and 10 for
    // the five sides, 16 in all. Node 4, cell 2 and two sides hold 1 + 1 + 4 of them, which leaves
    // 10 after compression.
    EXPECT_EQ(mesh.meshdof, 16);
    mesh.mesh_compress(0, true);
    EXPECT_EQ(mesh.meshdof, 10);
    // The missing values are 4 for node 4, 6 for cell 2 and 13 to 16 for sides 4 and 5. The
    // survivors keep their order, so old number 5 of cell 1 becomes 4 and old 7 of side 1 becomes
    // 5.
    EXPECT_EQ(values_of(u), (Values{1, 2, 3, 5, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(list_of(mesh.nodecoflist[1]), (Ints{1, 2, 3}));
    EXPECT_EQ(list_of(mesh.cellcoflist[1]), (Ints{4}));
    EXPECT_EQ(list_of(mesh.sidecoflist[1]), (Ints{5, 7, 9}));
    EXPECT_EQ(list_of(mesh.sidecoflist[2]), (Ints{6, 8, 10}));
    // Entry i names the entity that owns coefficient i: nodes 1 to 3, cell 1, then each side
    // twice.
    EXPECT_EQ(list_of(mesh.ucofindex), (Ints{1, 2, 3, 1, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(mesh.ucofflags.length(), 10);
    EXPECT_EQ(mesh.check_mesh("after compression", CompMesh::kCheckCoefficients, 1), nullptr) << errors.text();
    EXPECT_TRUE(contains(errors.text(), "MESH COMPRESS\n")) << errors.text();
    EXPECT_TRUE(contains(errors.text(), "DEAD(Cells 0,")) << errors.text();
    mesh.load_element(mesh.scratch_element(), 1);
    // The element lists the node numbers first, then the first number of each side, then the
    // second ones, and the cell's own number last.
    EXPECT_EQ(list_of(mesh.scratch_element().ecofix), (Ints{1, 2, 3, 5, 7, 9, 6, 8, 10, 4}));
}

// Faults of the numbering on linear F2T (numbers 1 to 4, one per node), each made as a
// faulty operation would leave it.
TEST_F(CompMeshCheck, TheCheckFindsEveryFaultOfTheNumbering) {
    struct Case {
        const char* fault;
        // The vector is passed along with the mesh because the last fault lies in its length and
        // not in the lists.
        std::function<void(CompMesh&, DVector&)> make;
        const char* message;
        const char* logged;
    };
    const Case cases[] = {
        {"node 4 given coefficient 1 after its own died",
         [](CompMesh& m, DVector&) {
             // The lists now hold 1, 2, 3 and 1. Counting entries, repeated or not, gives 4, and
             // the one dead number makes 5 against a meshdof of 4.
             m.free_coeff(4);
             m.nodecoflist[1][4] = 1;
         },
         "MESHDOF MISMATCH (4+1)5:4!", "MULTIPLE REFERENCES TO COEFFICIENT 1\n"},
        {"a dead coefficient still listed", [](CompMesh& m, DVector&) { m.free_coeff(4); },
         "MESHDOF MISMATCH (4+1)5:4!", "DEAD COEFFICIENT 4 REFERENCED \n"},
        {"a number issued that no entity lists", [](CompMesh& m, DVector&) { m.new_coeff(CofKind::Node, 1, 4); },
         "MESHDOF MISMATCH (4+0)4:5!", "UNREFERENCED LIVE COEFFICIENT 5\n"},
        {"a number beyond meshdof", [](CompMesh& m, DVector&) { m.nodecoflist[1][2] = 7; },
         "BAD Node[1][2] COEFFICIENT REFERENCE 7!", "BAD Node[1][2] COEFFICIENT REFERENCE 7!\n"},
        {"a value vector shorter than the numbering", [](CompMesh&, DVector& u) { u.resize(3); },
         "ULIST MISMATCH (1,%p) 3::4!", "ULIST MISMATCH (1,%p) 3::4!\n"},
    };
    // Each case gets a fresh mesh and vector, so one fault cannot hide or add to another.
    for (const Case& k : cases) {
        CompMesh mesh(nullptr, false, false);
        make_f2t(mesh, 1);
        DVector u;
        link(mesh, u);
        k.make(mesh, u);
        test_support::ErrorFileCapture errors;
        const char* message = mesh.check_mesh("check", CompMesh::kCheckCoefficients);
        ASSERT_NE(message, nullptr) << k.fault;
        // The vector mismatch message contains an address that changes between runs, so addresses
        // are masked before comparing.
        EXPECT_EQ(test_support::mask_addresses(message), k.message) << k.fault;
        EXPECT_TRUE(contains(test_support::mask_addresses(errors.text()), k.logged)) << k.fault << "\n" << errors.text();
        EXPECT_EQ(mesh.check_mesh("check", 0), nullptr) << k.fault << ": only option 0x100 checks the numbering";
    }
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    DVector u;
    link(mesh, u);
    // The first fault of the table again, this time for the summary line that the check logs
    // besides the repeated reference.
    mesh.free_coeff(4);
    mesh.nodecoflist[1][4] = 1;
    test_support::ErrorFileCapture errors;
    mesh.check_mesh("check", CompMesh::kCheckCoefficients);
    EXPECT_TRUE(contains(errors.text(), "MISMATCH: Live coefficients(4) + dead coefficients(1) != meshdof(4)\n"))
        << errors.text();
}

TEST_F(CompMeshCheck, WithTrappingClearATrapOnlyLogs) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    DVector u;
    link(mesh, u);
    u.resize(2);
    // With trapping off both traps return null, so the log is the only trace of a fault.
    mesh.trapping = false;
    test_support::ErrorFileCapture errors;
    EXPECT_EQ(mesh.trap_ulist(1), nullptr);
    // The trap is handed its counts, 3 live and 0 dead, and compares their sum with meshdof 4. The
    // numbering itself is intact here.
    EXPECT_EQ(mesh.trap_meshdof(3, 0), nullptr);
    EXPECT_TRUE(contains(test_support::mask_addresses(errors.text()), "ULIST MISMATCH (1,%p) 2::4!\n")) << errors.text();
    EXPECT_TRUE(contains(errors.text(), "MESHDOF MISMATCH (3+0)3:4!\n")) << errors.text();
}

// A silent run stops at the fault (its pause allows no continue); the check logs that
// the stop passed through it.
TEST_F(CompMeshCheck, AFaultStopsASilentRunThroughTheCheck) {
    // The mesh is given the address of this owning pointer, so run is declared first and is
    // destroyed after the mesh.
    auto run = std::make_unique<PDEData>(nullptr, BString("plate"), BString("/tmp/"), 1, true);
    CompMesh mesh(&run, false, false);
    make_f2t(mesh, 1);
    DVector u;
    link(mesh, u);
    // This is the table's second fault, a dead number still listed. Without a run the same message
    // is returned; here it arrives as an exception.
    mesh.free_coeff(4);
    test_support::ErrorFileCapture errors;
    test_support::LogCapture log;
    std::string stopped;
    try {
        mesh.check_mesh("check", CompMesh::kCheckCoefficients);
    } catch (const RTException& e) {
        stopped = e.message();
    }
    EXPECT_EQ(stopped, "MESHDOF MISMATCH (4+1)5:4!");
    // The log entry together with the caught exception shows that the check notes the stop and
    // lets it travel on to the caller.
    EXPECT_TRUE(contains(errors.text(), "CHECK_MESH CATCHES EXCEPTION\n")) << errors.text();
}

TEST_F(CompMeshCheck, TheImageTrapsNameThePlace) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    mesh.trapping = true;
    struct Case {
        std::function<const char*()> trap;
        const char* message;
        const char* logged;
    };
    // Each trap is called directly with a made-up pair, so the mesh needs no periodic images. The
    // place is the node's position or the centre of a cell: side 1 is also reported at (1/3, 1/3),
    // which is the centre of cell 1 and not a point on the side.
    const Case cases[] = {
        {[&] { return mesh.trap_node_image(2, 3); },
         "Garbled Periodic Image at Node 2\n(1,0,0)\nThe Mesh Generator is confused.", "BAD PERIODIC IMAGE FOR NODE 2(3)!\n"},
        {[&] { return mesh.trap_cell_image(1, 2); },
         "Garbled Periodic Image 2 at Cell 1\n(0.333333,0.333333,0)\nThe Mesh Generator is confused.",
         "BAD PERIODIC IMAGE FOR CELL 1(2)!\n"},
        {[&] { return mesh.trap_side_image(1, 4); },
         "Garbled Periodic Image 4 at Side 1 (0.333333,0.333333,0)\nThe Mesh Generator is confused.",
         "BAD PERIODIC IMAGE FOR SIDE 1(4)!\n"},
    };
    for (const Case& k : cases) {
        test_support::ErrorFileCapture errors;
        const char* message = k.trap();
        ASSERT_NE(message, nullptr) << k.logged;
        EXPECT_STREQ(message, k.message);
        EXPECT_TRUE(contains(errors.text(), k.logged)) << errors.text();
    }
}

TEST_F(CompMeshCheck, ADeadCellReferenceIsFatal) {
    CompMesh mesh(nullptr, false, false);
    make_f2t(mesh, 1);
    test_support::ErrorFileCapture errors;
    // The image traps return their message when the mesh has no run, but this report raises even
    // then.
    std::string message = test_support::raised_by([&] { mesh.report_dead_cell_reference("Side", 3, 2); });
    EXPECT_TRUE(contains(message, "Side 3 References DEAD Cell 2")) << message;
}

// Side 2 is paired with side 4, which went: the pairing can no longer be renumbered.
TEST_F(CompMeshCheck, ASideWhoseImageWentStopsTheCompression) {
    CompMesh mesh(nullptr, false, true);
    make_f2t(mesh, 1);
    // A pairing is stored from both ends, and side 5 is its own image.
    mesh.sideimage[2] = 4;
    mesh.sideimage[4] = 2;
    mesh.sideimage[5] = 5;
    // Side 2 still names side 4 after this. Compression looks up the new number of each image,
    // finds 0 for the deleted side and stops instead of storing it.
    mesh.delete_side(4);
    test_support::ErrorFileCapture errors;
    test_support::LogCapture log;
    std::string message;
    try {
        mesh.mesh_compress(0, false);
    } catch (const RTException& e) {
        message = e.message();
    }
    EXPECT_TRUE(contains(message, "Corrupt Periodic Image  Map")) << message;
    EXPECT_TRUE(contains(errors.text(), "COMPRESSED SIDE 2 IMAGE WAS 4 IS 0\n")) << errors.text();

    // The counterpart: the deleted side 4 has no partner, so compression succeeds. Sides 1 and 2
    // have no image and keep 0, while the pair 3 and 5 becomes 3 and 4 from both ends.
    CompMesh kept(nullptr, false, true);
    make_f2t(kept, 1);
    kept.sideimage[3] = 5;
    kept.sideimage[5] = 3;
    kept.delete_side(4);
    kept.mesh_compress(0, false);
    EXPECT_EQ(kept.nsides, 4);
    EXPECT_EQ(list_of(kept.sideimage), (Ints{0, 0, 4, 3})) << "side 5 is side 4 now";
}

}  // namespace
