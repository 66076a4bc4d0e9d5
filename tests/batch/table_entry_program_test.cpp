// Calydor8n parsing unit-square descriptors whose definitions index a TABLE (t[2]) or
// ask for volume and boundary integrals: each job ends normally, where indexing a table
// used to be refused and the integrals used to stop the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::ProgramRun;
using test_support::write_file;

std::string unit_square(const std::string& definitions) {
    return "TITLE 'square'\nVARIABLES u\nDEFINITIONS\n  t = TABLE(\"t.tbl\", x)\n" + definitions +
           "\nEQUATIONS\n  div(grad(u)) + q = 0\nBOUNDARIES\n  REGION 'left'\n"
           "    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

TEST(TableEntryProgram, DescriptorsWithIndexedTablesAndIntegralsParse) {
    test_support::TempFolder folder;
    std::string home = folder.path("home");
    std::string work = folder.path("work");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    write_file(work + "/t.tbl", "x 3 0 0.5 1\nDATA 5 7 9\n");
    const char* definitions[] = {
        "  v = t[2]\n  q = v",
        "  q = INTEGRAL(1)",
        "  q = INTEGRAL(2, 'left')",
        "  q = BINTEGRAL(1, 'left')",
    };
    for (const char* d : definitions) {
        write_file(work + "/square.pde", unit_square(d));
        Outcome outcome = ProgramRun({"-P", "square.pde"}, home, work).wait();
        EXPECT_EQ(outcome.status, 0) << d << "\n" << outcome.output;
        EXPECT_EQ(outcome.output, "START  square\n") << d;
        EXPECT_EQ(outcome.errors, "") << d;
    }
}

}  // namespace
