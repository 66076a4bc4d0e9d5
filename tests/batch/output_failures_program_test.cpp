// Output files that cannot be written, through the real Calydor8n. Every file a run
// writes takes its name only once it is complete: a folder in the file's place or a
// full file system stops the run with one console line that names the file and the
// system's reason, the job log holds the same line, the program ends with status 3,
// the earlier file of that name stays as it was and no temporary is left behind. A
// failed parse leaves the earlier plot file, and SIGINT, SIGTERM and SIGHUP close the
// job as the Q key does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/shell_tools.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::unit_square;
using test_support::write_file;
namespace fs = std::filesystem;

// One kind of output file: the PLOTS line that writes it ("@" where a FILE clause may
// stand), its name in the output folder, and the texts that begin its console line
// when it cannot be made and when it cannot be written.
struct Kind {
    const char* what;
    const char* plot;
    const char* file;
    const char* refusal;
    const char* failure;
};

const char* const kCantWrite = "Can't write";

const Kind kNamedKinds[] = {
    {"VTK", "VTK(u)@", "plate_01.vtk", "Can't Open VTK Output File", kCantWrite},
    {"TABLE", "TABLE(u)@", "plate_01.tbl", "Can't open Export FILE", kCantWrite},
    {"TECPLOT", "TECPLOT(u)@", "plate_01.tec", "Can't Open TecPlot Output File", kCantWrite},
    {"CDF", "CDF(u)@", "plate_01.cdf", "Can't open CDF output file", "CDF Header Error"},
    {"SUMMARY print file", "SUMMARY PRINT@ REPORT(1) AS 'one'", "plate.p01", "Can't open Export FILE", kCantWrite},
    {"EPS page", "CONTOUR(u) EPS@", "plate_01.eps", "EPS file create failed!", "EPS file write failed!"},
    {"SVG page", "CONTOUR(u) SVG@", "plate_01.svg", "SVG file create failed!", "SVG file write failed!"},
    {"TRANSFER", "TRANSFER(u)@", "plate_01.xfr", "Can't Open TRANSFER Output File", kCantWrite},
};

// The files every run writes under names of its own.
const Kind kRunFiles[] = {
    {"restart file", "", "plate_restart.xfr", "Can't Open TRANSFER Output File", kCantWrite},
    {"stored initial mesh", "", "plate_initialmesh.xfr", "Can't Open TRANSFER Output File", kCantWrite},
    {"plot file", "", "plate.pg8", "Can't create plot file", kCantWrite},
};

// The plate with the kind's plot, its FILE clause naming file when one is given.
std::string plate_with(const Kind& kind, const std::string& file = "") {
    std::string plot = kind.plot;
    const size_t at = plot.find('@');
    if (at != std::string::npos) plot.replace(at, 1, file.empty() ? "" : " FILE=\"" + file + "\"");
    return unit_square("", plot.empty() ? "" : "PLOTS\n  " + plot + "\n");
}

// The files of a folder whose names end in ".tmp".
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
}

// A tmpfs of a few pages mounted at a folder and filled to the last byte, so that any
// file written there fails; unmounted when the object goes. Mounting needs root (CI
// runs as root); elsewhere mounted() is false with the reason.
class FullFileSystem {
public:
    explicit FullFileSystem(const std::string& folder) : folder_(folder) {
        fs::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
            reason_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullFileSystem() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    // Fills what is left with a file of zeros.
    void fill() {
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string reason_;
};

class OutputFailureProgram : public test_support::PlateProgram {
protected:
    std::string job_log() { return read_file(output("plate_log.txt")); }

    // The run failed with this line on the console and in the job log, and said nothing
    // of being done.
    void expect_failure(const Outcome& outcome, const std::string& line, const char* what) {
        EXPECT_EQ(outcome.status, 3) << what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("***** " + line + "\n"), std::string::npos) << what << "\n" << outcome.output;
        EXPECT_NE(job_log().find("***** " + line), std::string::npos) << what << "\n" << job_log();
        EXPECT_EQ(outcome.output.find("--DONE--"), std::string::npos) << what << "\n" << outcome.output;
    }
};

TEST_F(OutputFailureProgram, AFolderInTheFilesPlaceStopsTheRunWithTheFilesNameAndTheReason) {
    std::vector<Kind> kinds(std::begin(kNamedKinds), std::end(kNamedKinds));
    kinds.insert(kinds.end(), std::begin(kRunFiles), std::end(kRunFiles));
    for (const Kind& kind : kinds) {
        fs::remove_all(output(""));
        fs::create_directories(output(kind.file));
        write_file(output(kind.file) + "/kept", "earlier");
        Outcome outcome = run(plate_with(kind));
        expect_failure(outcome, std::string(kind.refusal) + " " + output(kind.file) + ": Is a directory", kind.what);
        EXPECT_EQ(read_file(output(kind.file) + "/kept"), "earlier") << kind.what;
        EXPECT_TRUE(temporaries(output("")).empty()) << kind.what;
    }
}

TEST_F(OutputFailureProgram, AFullFileSystemStopsTheRunAndKeepsTheEarlierFile) {
    for (const Kind& kind : kNamedKinds) {
        FullFileSystem full(folder_.path("full"));
        if (!full.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (" << full.reason() << ")";
        const std::string file = folder_.path("full/") + kind.file;
        write_file(file, "the earlier run's file\n");
        full.fill();
        Outcome outcome = run(plate_with(kind, file));
        expect_failure(outcome, std::string(kind.failure) + " " + file + ": No space left on device", kind.what);
        EXPECT_EQ(read_file(file), "the earlier run's file\n") << kind.what;
        EXPECT_TRUE(temporaries(folder_.path("full")).empty()) << kind.what;
    }
}

// The debug file is written as the job goes, where its reader finds it; one that misses
// a write fails the job and says which file, once.
TEST_F(OutputFailureProgram, ADebugFileThatMissesAWriteFailsTheJobAndIsNamed) {
    FullFileSystem full(output(""));
    if (!full.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (" << full.reason() << ")";
    full.fill();
    Outcome outcome = run(unit_square("", ""));
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    const std::string line = "Flush(dbf) failed: " + output("plate_debug.txt") + ": No space left on device";
    EXPECT_NE(outcome.output.find(line), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find(line), outcome.output.rfind(line)) << outcome.output;
    EXPECT_EQ(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
}

// A descriptor that does not parse leaves the earlier run's plot file as it was, and a
// run that cannot write its plot file says which file.
TEST_F(OutputFailureProgram, AFailedParseLeavesTheEarlierPlotFile) {
    Outcome first = run(unit_square("", "PLOTS\n  CONTOUR(u)\n"));
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string earlier = read_file(output("plate.pg8"));
    ASSERT_FALSE(earlier.empty());
    struct Case {
        const char* what;
        std::string text;
        const char* line;
    } cases[] = {
        {"an unknown selector", unit_square("  NOSUCHSELECTOR\n", ""), "***** Line 4 Col 3: "},
        {"a plot without its closing parenthesis", unit_square("", "PLOTS\n  CONTOUR(u\n"), "***** Line 15 Col 1: "},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(c.text);
        EXPECT_EQ(outcome.status, 3) << c.what << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.line), std::string::npos) << c.what << "\n" << outcome.output;
        EXPECT_EQ(read_file(output("plate.pg8")), earlier) << c.what;
    }
}

// ---- the stop signals ----

// A time run that writes a VTK file at every step and goes on for minutes.
const char* const kLongRun =
    "TITLE 'plate'\nSELECT\n  NGRID = 10\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = dt(u)\n"
    "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = sin(10*t) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "TIME 0 TO 1000\nPLOTS\n  FOR CYCLE = 1\n    VTK(u)\nEND\n";

// Whether a VTK file holds its last block whole: the material of each of its cells.
bool vtk_complete(const std::string& path) {
    const std::string text = read_file(path);
    const size_t cells = text.find("\nCELL_TYPES ");
    const size_t materials = text.find("\nCELL_DATA ");
    if (cells == std::string::npos || materials == std::string::npos) return false;
    const int count = std::atoi(text.c_str() + cells + 12);
    const size_t table = text.find("LOOKUP_TABLE default\n", materials);
    if (table == std::string::npos) return false;
    int values = 0;
    bool in_number = false;
    for (size_t i = table + 21; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (digit && !in_number) ++values;
        in_number = digit;
    }
    return count > 0 && values == count && text.back() == '\n';
}

TEST_F(OutputFailureProgram, AStopSignalClosesTheJobAsTheQKeyDoes) {
    struct Case {
        int signal;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const Case& c : cases) {
        fs::remove_all(output(""));
        fs::create_directories(folder_.path("home"));
        fs::create_directories(work());
        write_file(work() + "/plate.pde", kLongRun);
        // The program must not inherit a signal this test process happens to ignore.
        struct sigaction plain {}, before {};
        plain.sa_handler = SIG_DFL;
        sigaction(c.signal, &plain, &before);
        test_support::ProgramRun program({"plate.pde"}, folder_.path("home"), work());
        sigaction(c.signal, &before, nullptr);
        // Signalled once a few steps have been written.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(output("plate_01_3.vtk")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(program.pid(), c.signal);
        Outcome outcome = program.wait();
        const std::string line = std::string("Stopped by ") + c.name;
        EXPECT_EQ(outcome.status, 3) << c.name << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("***** " + line + "\n"), std::string::npos) << c.name << "\n" << outcome.output;
        const std::string log = job_log();
        const size_t stopped = log.find(line + "\n");
        EXPECT_NE(stopped, std::string::npos) << c.name << "\n" << log;
        EXPECT_NE(log.find("\n Stop Time:", stopped), std::string::npos) << c.name << "\n" << log;
        EXPECT_TRUE(temporaries(output("")).empty()) << c.name;
        int written = 0;
        for (const auto& entry : fs::directory_iterator(output("")))
            if (entry.path().extension() == ".vtk") {
                ++written;
                EXPECT_TRUE(vtk_complete(entry.path().string())) << c.name << " " << entry.path();
            }
        EXPECT_GE(written, 3) << c.name;
    }
}

}  // namespace
