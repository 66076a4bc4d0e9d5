// The number of workers a run asks for (THREADS) changes how fast it runs, not what it
// finds: the real Calydor8n runs each descriptor of a table with THREADS 1, 2 and 8, and
// every run gives the same grid and step lines, the same solver iterations, the same
// SUMMARY values to 17 digits and the same exported files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::read_file;

// A steady run on a grid the error measure refines: integrals over the domain and its
// border, an extremum and where it lies, VAL, a FIT, the contour and vector plot data and
// the mesh exports.
const char* const kRegriddedPoisson =
    "VARIABLES\n  u\nDEFINITIONS\n  exact = sin(pi*x)*sin(pi*y)\n  bump = 10*exp(-50*((x-0.3)^2 + (y-0.6)^2))\n"
    "  fitted = FIT(u*u, 0.05)\nEQUATIONS\n  -div(grad(u)) = 2*pi^2*exact + bump\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) NATURAL(u) = x LINE TO (0,1) VALUE(u) = 0 LINE TO CLOSE\n"
    "PLOTS\n  SUMMARY PRINT REPORT(INTEGRAL(u)) AS \"volume\" REPORT(BINTEGRAL(normal(grad(u)))) AS \"flux\"\n"
    "    REPORT(GLOBALMAX(u)) AS \"top\" REPORT(GLOBALMAX_X(u)) AS \"top_x\" REPORT(VAL(u, 0.3, 0.6)) AS \"val\"\n"
    "    REPORT(INTEGRAL(fitted)) AS \"fit\" REPORT(SQRT(INTEGRAL((u - exact)^2))) AS \"l2\"\n"
    "  CONTOUR(u)\n  VECTOR(grad(u))\n  VTK(u, grad(u))\n  TECPLOT(u, dx(u))\nEND\n";

// Newton steps on two variables over two regions, from initial values of which one
// refers to the other (so that they are projected twice), with a SAVE record.
const char* const kCoupledRegions =
    "VARIABLES\n  u\n  v\nDEFINITIONS\n  kappa = 1 + u^2\n  kept = SAVE(u*v)\nINITIAL VALUES\n  u = x*y\n"
    "  v = u + 1\nEQUATIONS\n  u: div(kappa*grad(u)) + 4 = 0\n  v: -div(grad(v)) + v = u\nBOUNDARIES\n"
    "  REGION 1\n    START(0,0) VALUE(u) = 0 VALUE(v) = 1 LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    kappa = 5 + u^2\n    START(0.5,0.3) LINE TO (1.2,0.3) TO (1.2,0.7) TO (0.5,0.7) TO CLOSE\n"
    "PLOTS\n  SUMMARY PRINT REPORT(INTEGRAL(u, 2)) AS \"inner\" REPORT(INTEGRAL(kept)) AS \"kept\"\n"
    "    REPORT(GLOBALMIN(v)) AS \"low\" REPORT(GLOBALMIN_Y(v)) AS \"low_y\"\n"
    "    REPORT(BINTEGRAL(normal(kappa*grad(u)))) AS \"flux\"\n  CONTOUR(v)\n  VTK(u, v)\nEND\n";

// A time run whose initial values the first mesh misses (refined before the first
// step), with an initial rate, regridding as it goes, with values printed and exported
// at three times.
const char* const kRefinedHeat =
    "VARIABLES\n  u\nINITIAL VALUES\n  u = exp(-40*((x-0.4)^2 + (y-0.5)^2)) + 0.2*x*y\n  dt(u) = 0.5*x*y\nEQUATIONS\n"
    "  dt(u) = div(grad(u)) + u*(1 - u)\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) VALUE(u) = 0.2*x*y LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nTIME 0 TO 0.02\nPLOTS\n"
    "  FOR T = 0 BY 0.01 TO 0.02\n    SUMMARY PRINT MERGE REPORT(INTEGRAL(u)) AS \"mass\"\n"
    "    REPORT(GLOBALMIN(u)) AS \"low\" REPORT(BINTEGRAL(u)) AS \"rim\"\n    VTK(u)\nEND\n";

// The modes of a drum, with the values of each mode on its summary page and exported.
const char* const kDrumModes =
    "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "PLOTS\n  SUMMARY PRINT REPORT(lambda) AS \"lambda\" REPORT(INTEGRAL(u^2)) AS \"norm\"\n"
    "    REPORT(GLOBALMAX(abs(u))) AS \"peak\"\n  CONTOUR(u)\n  VTK(u)\nEND\n";

struct Case {
    const char* name;
    const char* select;   // besides THREADS and DIGITS
    const char* body;
};
const Case kCases[] = {
    {"poisson", "  ORDER = 3\n  NGRID = 8\n  ERRLIM = 1e-4\n", kRegriddedPoisson},
    {"coupled", "  ORDER = 2\n  NGRID = 6\n", kCoupledRegions},
    {"heat", "  ORDER = 2\n  NGRID = 4\n  ERRLIM = 1e-3\n", kRefinedHeat},
    {"drum", "  MODES = 3\n  ORDER = 2\n  NGRID = 8\n", kDrumModes},
};
const int kWorkerCounts[] = {1, 2, 8};

// What a run shows, its clock readings, dates, memory and own folder left out, by part:
// the grid, step, Newton and solver lines of the job log, then every print, plot and
// export file by name.
std::map<std::string, std::string> results(const std::string& folder, const std::string& name) {
    const std::string output = folder + "/" + name + "_output";
    std::map<std::string, std::string> parts;
    const std::regex kept_line(R"(GRID \d|Step \d|CG it=)");
    std::string& lines = parts["job log"];
    std::string log = read_file(output + "/" + name + "_log.txt");
    for (size_t at = 0, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (!std::regex_search(line, kept_line)) continue;
        line = std::regex_replace(line, std::regex(R"(^ \+ +[0-9:]+\| +[0-9:.]+\| )"), "");
        lines += std::regex_replace(line, std::regex(R"( MEM\(KiB\)=\d+)"), "") + "\n";
    }
    // The plot file holds the contour and vector plots' data.
    const std::regex exported(R"(\.(p\d\d|pg8|vtk|tec|xfr)$)");
    const std::regex date(R"(\d+:\d+:\d+ \w+ \d+ \d+|\d\d:\d\d:\d\d \d\d/\d\d/\d\d)");
    for (const auto& entry : std::filesystem::directory_iterator(output)) {
        const std::string file = entry.path().string();
        if (!std::regex_search(file, exported)) continue;
        std::string text = read_file(file);
        for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<folder>");
        parts[entry.path().filename().string()] = std::regex_replace(text, date, "<date>");
    }
    return parts;
}

// The first line where two texts differ, both ways, or "" when they are the same.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t line = 1, at = 0;
    for (; at < a.size() && at < b.size() && a[at] == b[at]; ++at)
        if (a[at] == '\n') ++line;
    if (at == a.size() && at == b.size()) return "";
    auto line_at = [&](const std::string& text) {
        const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
        return text.substr(from, text.find('\n', from) - from);
    };
    return "line " + std::to_string(line) + ": \"" + line_at(a) + "\" against \"" + line_at(b) + "\"";
}

TEST(WorkerCountProgram, RunsGiveTheSameResultsWithOneTwoOrEightWorkers) {
    test_support::TempFolder folder;
    for (const Case& c : kCases) {
        std::vector<std::map<std::string, std::string>> seen;
        for (int workers : kWorkerCounts) {
            const std::string work = folder.path(std::string(c.name) + std::to_string(workers));
            const std::string text = std::string("TITLE 'same'\nSELECT\n  THREADS = ") + std::to_string(workers) +
                                     "\n  DIGITS = 17\n" + c.select + c.body;
            const test_support::Outcome outcome =
                test_support::run_in(folder.path("home"), work, std::string(c.name) + ".pde", text);
            ASSERT_EQ(outcome.status, 0) << c.name << " THREADS " << workers << "\n" << outcome.output;
            seen.push_back(results(work, c.name));
        }
        // The lines and files compared are there.
        const std::map<std::string, std::string>& one = seen[0];
        ASSERT_NE(one.at("job log").find("CG it="), std::string::npos) << c.name << "\n" << one.at("job log");
        ASSERT_TRUE(one.count(std::string(c.name) + ".pg8")) << c.name;
        for (const std::regex kind : {std::regex(R"(\.p\d\d$)"), std::regex(R"(\.vtk$)")})
            ASSERT_TRUE(std::any_of(one.begin(), one.end(), [&](const auto& part) {
                return std::regex_search(part.first, kind);
            })) << c.name;
        for (size_t k = 1; k < seen.size(); ++k) {
            ASSERT_EQ(seen[k].size(), one.size()) << c.name << ": THREADS " << kWorkerCounts[k] << " wrote other files";
            for (const auto& [part, text] : one)
                EXPECT_EQ(first_difference(text, seen[k][part]), "")
                    << c.name << ", " << part << ": THREADS " << kWorkerCounts[k] << " against THREADS 1";
        }
    }
}

}  // namespace
