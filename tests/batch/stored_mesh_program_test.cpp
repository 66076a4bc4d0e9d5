// The stored initial mesh through the real Calydor8n: every generated mesh is written to
// the output folder and the job log says so; a stored one that cannot be read is passed
// over with a line in the debug file, and the mesh is generated. AUTOMESH OFF and
// STAGEGRID give NO AUTOREAD.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kNotRead = "Abort Transfer: Invalid Transfer File\n";
constexpr const char* kNoAutoread = "NO AUTOREAD\n";

TEST(StoredMeshProgram, TheDebugFileNamesTheStepsPassedOver) {
    struct Case {
        const char* what;
        const char* select;
        bool stored_file;   // an initial-mesh file lies beside the descriptor
        bool no_autoread, not_read;   // not_read: the stored file was refused
    } cases[] = {
        {"AUTOMESH OFF", "  AUTOMESH OFF\n", false, true, false},
        {"STAGEGRID", "  AUTOMESH ON\n  STAGEGRID\n", true, true, false},
        {"AUTOMESH ON with a stored mesh", "  AUTOMESH ON\n", true, false, true},
        {"AUTOMESH ON without one", "  AUTOMESH ON\n", false, false, false},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        const std::string root = folder.path("run");
        const std::string scripts = test_support::descriptor_folder(root);
        std::filesystem::create_directories(scripts);
        const std::string stored = scripts + "/plate_output/plate_initialmesh.xfr";
        std::filesystem::create_directories(scripts + "/plate_output");
        if (c.stored_file) test_support::write_file(stored, "not a mesh\n");
        const std::string plate = std::string("TITLE 'plate'\nSELECT\n  NGRID = 6\n") + c.select +
                                  "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n"
                                  "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
        test_support::Outcome outcome = test_support::run_descriptor(root, "plate.pde", plate, {});
        std::string debug = test_support::read_file(scripts + "/plate_output/plate_debug.txt");
        std::string log = test_support::read_file(scripts + "/plate_output/plate_log.txt");
        const std::string dump = scripts + "/plate_output/plate_initialmesh.xfr";
        EXPECT_NE(log.find("Mesh dump written to " + dump), std::string::npos) << c.what << "\n" << log;
        EXPECT_TRUE(std::filesystem::exists(dump)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dump + ".tmp")) << c.what;
        EXPECT_EQ(debug.find(kNoAutoread) != std::string::npos, c.no_autoread) << c.what;
        EXPECT_EQ(debug.find(kNotRead) != std::string::npos, c.not_read) << c.what;
        int initial_meshes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            initial_meshes += entry.path().filename().string().find("_initialmesh.xfr") != std::string::npos;
        EXPECT_EQ(initial_meshes, 1) << c.what;
        EXPECT_NE(log.find("Mesh Generation Complete"), std::string::npos) << c.what;
        EXPECT_EQ(outcome.status, 0) << c.what << "\n" << outcome.output;
    }
}

}  // namespace
