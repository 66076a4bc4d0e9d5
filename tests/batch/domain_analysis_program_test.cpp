// The grid stage's domain analysis through the real Calydor8n, as a user runs it: a
// history point outside the domain, a CONTACT condition on the outer boundary, a node
// point outside every region and a periodic map stop the run with their messages; a
// domain the analysis accepts is meshed (in 1D without contact joints and in 2D) and
// the run goes on past the mesh (to "--DONE--" or to the refusal of a later stage or
// plot kind this build does not have); DEBUG DOMAIN pauses for every ordinary region
// and then for the whole domain.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// A run past its mesh: it is solved to "--DONE--" or refused by a later stage or plot
// kind; nothing more of the output is fixed.
const char* const kMeshStop = "";

// A unit square with u = 0 on its boundary, the lines given placed after the square's
// path, and a time range and histories when given.
std::string square(const std::string& boundaries, const std::string& select = "", const std::string& tail = "") {
    return "TITLE 'job'\nSELECT\n" + select + "VARIABLES u\nEQUATIONS div(grad(u)) + 4 = " +
           (tail.empty() ? "0" : "dt(u)") +
           "\nBOUNDARIES\nREGION 1\n  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" + boundaries +
           tail + "END\n";
}

std::string history_at(const std::string& point) { return "TIME 0 TO 1\nHISTORIES\n  HISTORY(u) AT " + point + "\n"; }

TEST(DomainAnalysisProgram, WhatTheAnalysisRefusesAndWhatItPasses) {
    const std::string hint = "Click 'Controls|Domain Review' to examine domain.\n\n";
    struct Case {
        const char* what;
        std::string text;
        std::string printed;   // the start of what follows the START line
    };
    const Case cases[] = {
        {"a plain square goes on to the mesh generation", square(""), kMeshStop},
        {"a history point far outside", square("", "", history_at("(5,5)")),
         "***** Line 10 Col 3: History point is outside domain. \n(5,5)\n" + hint},
        {"a history point 0.5 % of the domain's size outside", square("", "", history_at("(1.005,0.5)")), kMeshStop},
        {"a history point on the boundary", square("", "", history_at("(1,0.5)")), kMeshStop},
        {"a history point 2 % outside", square("", "", history_at("(1.02,0.5)")),
         "***** Line 10 Col 3: History point is outside domain. \n(1.02,0.5)\n" + hint},
        {"CONTACT on the outer boundary",
         "TITLE 'job'\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\nREGION 1\n"
         "  START(0,0) CONTACT(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n",
         "***** Line 6 Col 32: JUMP condition on exterior boundary \n\n"},
        {"a node point outside every region", square("NODE POINT (2,0.5)\n"),
         "***** Line 8 Col 12: Fixed Point is Outside Domain! \n" + hint},
        {"a node point inside", square("NODE POINT (0.5,0.5)\n"), kMeshStop},
        {"a periodic map",
         "TITLE 'job'\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\nREGION 1\n"
         "  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) PERIODIC(x+1,y) LINE TO CLOSE\nEND\n",
         kMeshStop},
        {"a layered domain is meshed and solved",
         "TITLE 'job'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nEXTRUSION z = 0, 1\n"
         "BOUNDARIES\nREGION 1\n  START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n",
         kMeshStop},
        // (the value at 2 fixes the second region, which the contact without flux cuts off)
        {"a line of two regions",
         "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\n"
         "REGION 1\n  START(0) POINT VALUE(u)=0 LINE TO (1) POINT CONTACT(u)=0 LINE TO (2)\n"
         "REGION 2\n  START(1) LINE TO (2) POINT VALUE(u)=0\nEND\n",
         kMeshStop},
        {"a jump at a point inside one region of a line",
         "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\n"
         "REGION 1\n  START(0) POINT VALUE(u)=0 LINE TO (1) POINT CONTACT(u)=0 LINE TO (2)\nEND\n",
         "***** Line 7 Col 37: JUMP condition on exterior boundary \n\n"},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = run_descriptor(folder.path("run"), "job.pde", c.text, {});
        const std::string expected = "START  job\n" + c.printed;
        EXPECT_EQ(outcome.output.substr(0, expected.size()), expected) << c.what << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("Called from"), std::string::npos) << c.what << "\n" << outcome.output;
        bool done = outcome.output.find("\n--DONE-- ") != std::string::npos;
        EXPECT_EQ(outcome.status, done ? 0 : 3) << c.what;
        if (c.printed == kMeshStop) {
            EXPECT_TRUE(done || outcome.output.find("not available in this build.", expected.size()) != std::string::npos)
                << c.what << "\n" << outcome.output;
            EXPECT_EQ(outcome.output.find("esh generation", expected.size()), std::string::npos) << outcome.output;
            EXPECT_EQ(outcome.output.find("Mesh Generation Failed"), std::string::npos) << outcome.output;
        }
    }
}

// The review pauses once for every ordinary region, named when the region has a name,
// then once for the whole domain; the console's answer (none: go on) continues the run.
TEST(DomainAnalysisProgram, DebugDomainPausesForEveryRegionAndTheWholeDomain) {
    test_support::TempFolder folder;
    Outcome outcome = run_descriptor(folder.path("run"), "job.pde",
                                     square("REGION 'core'\n  START(0.2,0.2) LINE TO (0.4,0.2) TO (0.4,0.4) TO CLOSE\n"
                                            "EXCLUDE\n  START(0.6,0.6) LINE TO (0.8,0.6) TO (0.8,0.8) TO CLOSE\n",
                                            "DEBUG(DOMAIN)\n"),
                                     {});
    const std::string expected = std::string("START  job\n") +
                                 "job: Region 1:\nContinue(y/n)? \n"
                                 "job: Region 2\ncore:\nContinue(y/n)? \n"
                                 "job: Domain Boundaries:\nContinue(y/n)? \n" +
                                 kMeshStop;
    EXPECT_EQ(outcome.output.substr(0, expected.size()), expected) << outcome.output;
    EXPECT_NE(outcome.output.find("\n--DONE-- "), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
