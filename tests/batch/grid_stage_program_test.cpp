// The grid stage's selector overrides through the real Calydor8n: error limits that
// depend on the stage parse and mesh, and staged orders that are not whole numbers
// from 1 to 3 stop the run at the value's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

std::string plate(const std::string& select) {
    return "TITLE 'plate'\nSELECT\n  NGRID = 6\n" + select +
           "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

TEST(GridStageProgram, StagedOverridesParseAndMeshOrStopAtTheirPlace) {
    struct Case {
        const char* select;
        std::vector<std::string> switches;
        int status;            // -1: not checked (how a meshed run ends is the solver's)
        const char* console;   // a text the console shows, "" for none
        bool meshed;           // the job log notes the finished mesh
    } cases[] = {
        {"  STAGES = 2  ERRLIM = 1e-3/stage\n", {"-P"}, 0, "", false},
        {"  STAGES = 2  ERRLIM = 1e-3/stage\n", {}, -1, "", true},
        {"  STAGES = 2  ORDER = STAGED(1.5, 2)\n", {}, 3, "Line 4 Col 30: Illegal Polynomial Order \n", false},
        {"  STAGES = 2  ORDER = STAGED(4, 2)\n", {}, 3, "Line 4 Col 30: Illegal Polynomial Order \n", false},
    };
    for (const auto& c : cases) {
        test_support::TempFolder folder;
        const std::string root = folder.path("run");
        test_support::Outcome outcome = test_support::run_descriptor(root, "plate.pde", plate(c.select), c.switches);
        const std::string log =
            test_support::read_file(test_support::descriptor_folder(root) + "/plate_output/plate_log.txt");
        if (c.status >= 0) { EXPECT_EQ(outcome.status, c.status) << c.select << outcome.output; }
        EXPECT_NE(outcome.output.find(c.console), std::string::npos) << c.select << outcome.output;
        EXPECT_EQ(outcome.output.find("not constant"), std::string::npos) << c.select << outcome.output;
        EXPECT_EQ(log.find("Mesh Generation Complete") != std::string::npos, c.meshed) << c.select << log;
    }
}

}  // namespace
