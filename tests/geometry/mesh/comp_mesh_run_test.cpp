/*
 * Runs the computational mesh inside a run context and checks what the run reports about it: the
 * GRID line of the job log and the group record of the plot file. Both are produced twice, before
 * and after entities are removed, because nodes and cells are counted live whereas the degrees of
 * freedom include dead numbers until the mesh is compressed.
 */
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/pde_data.h"
#include "support/temp_folder.h"

namespace {

struct RunMesh : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
};

// What the job log receives: the line goes through the thread's message buffer.
std::string grid_line(PDEData& run) {
    ThreadContext* here = find_thread_context(-1);
    mesh_messages::compose(here, "");
    run.log_gridstep();
    return here->message_buffer.get();
}

TEST_F(RunMesh, TheRunContextOwnsItsComputationalMesh) {
    ASSERT_TRUE(run.comp_mesh);
    EXPECT_EQ(run.comp_mesh->mesh_kind, 1);
    EXPECT_TRUE(run.comp_mesh->scaled);
    EXPECT_TRUE(run.comp_mesh->has_sideimages);
    EXPECT_EQ(grid_line(run), "GRID 0 Nodes=0 Cells=0 DOF=0 RMS ERR= 0.000000 MAX ERR= 0.000000 MEM(KiB)=0\n");
}

// The job log's GRID line counts the live entities and every number issued; the
// compression drops the dead numbers.
TEST_F(RunMesh, TheGridLineReportsTheMeshOfTheRun) {
    CompMesh& mesh = *run.comp_mesh;
    mesh_test::make_f2t(mesh, 3);
    run.grid = 2;
    run.rms_error = 0.5;
    // Order 3 gives 4 node, 2 cell and 5 * 2 side numbers, 16 in all.
    EXPECT_EQ(grid_line(run), "GRID 2 Nodes=4 Cells=2 DOF=16 RMS ERR= 0.500000 MAX ERR= 0.000000 MEM(KiB)=0\n");
    mesh.expunge(2);
    EXPECT_EQ(grid_line(run), "GRID 2 Nodes=3 Cells=1 DOF=16 RMS ERR= 0.500000 MAX ERR= 0.000000 MEM(KiB)=0\n");
    // One cell with 3 nodes and 3 sides is left, so the numbers shrink to 3 + 1 + 3 * 2 = 10.
    mesh.mesh_compress(0, false);
    EXPECT_EQ(grid_line(run), "GRID 2 Nodes=3 Cells=1 DOF=10 RMS ERR= 0.500000 MAX ERR= 0.000000 MEM(KiB)=0\n");
}

TEST_F(RunMesh, ThePlotGroupRecordCarriesTheMeshCounts) {
    mesh_test::make_f2t(*run.comp_mesh, 2);
    test_support::TempFolder folder;
    BFile file;
    file.create(1024, folder.path("plate.pg8").c_str());
    run.plot_file = &file;
    run.put_group(1);
    run.comp_mesh->delete_cell(2);
    run.put_group(1);
    file.close_write();
    // The fixture's run outlives the local file, so the pointer is cleared before the file goes
    // out of scope.
    run.plot_file = nullptr;
    BFile in;
    ASSERT_TRUE(in.open(1024, folder.path("plate.pg8").c_str()));
    for (int cells : {2, 1}) {
        EXPECT_EQ(in.read_int(), 4);   // nodes: deleting a cell leaves its nodes
        EXPECT_EQ(in.read_int(), cells);
        // The fields after the counts are not compared, but they must be read with their exact
        // types and number, or the second record would start at the wrong place.
        for (int i = 0; i < 2; ++i) in.read_double();
        for (int i = 0; i < 2; ++i) in.read_int();
        for (int i = 0; i < 4; ++i) in.read_ushort();
    }
}

}  // namespace
