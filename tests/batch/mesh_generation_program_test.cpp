// The 1D mesh generation through the real Calydor8n, as a user runs it: a rod meshes,
// the job log says so, and the run goes on to the next stages, which solve it.
#include <gtest/gtest.h>

#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

TEST(MeshGenerationProgram, ARodMeshesAndGoesOnToTheNextStage) {
    test_support::TempFolder folder;
    const std::string rod =
        "TITLE 'rod'\nCOORDINATES cartesian1\nSELECT\n  NGRID = 10\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0) POINT VALUE(u) = 0\n    LINE TO (1) POINT VALUE(u) = 1\nEND\n";
    Outcome outcome = run_descriptor(folder.path("run"), "rod.pde", rod, {});
    std::string log = test_support::read_file(test_support::descriptor_folder(folder.path("run")) + "/rod_output/rod_log.txt");
    EXPECT_NE(log.find("Mesh Generation Complete"), std::string::npos) << log;
    // The next stages solve the rod and end the run.
    EXPECT_EQ(outcome.output.rfind("START  rod\n", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("\n--DONE-- "), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
