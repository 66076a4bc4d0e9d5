// The 1D mesh generation through the real Calydor8n, as a user runs it: a rod meshes,
// the job log says so, and the run goes on to the next stage, which this build does not
// have yet.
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
    const std::string stop = "START  rod\n***** Error: \n";
    EXPECT_EQ(outcome.output.rfind(stop, 0), 0u) << outcome.output;
    // The next stage's own refusal, not the mesh generation's.
    size_t end = outcome.output.find('\n', stop.size());
    std::string refusal = outcome.output.substr(stop.size(), end - stop.size());
    EXPECT_NE(refusal.find("is not available in this build."), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("esh generation"), std::string::npos) << refusal;
    EXPECT_EQ(outcome.status, 3);
}

}  // namespace
