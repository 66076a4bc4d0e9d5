// SUMMARY pages of a solved steady run, as a batch user reads them: the print files,
// the EPS and SVG pages and the records of the plot file, decoded here on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::checked_output;
using test_support::Outcome;
using test_support::page_text;
using test_support::read_file;
using test_support::tool_present;
using test_support::unit_square;
using test_support::write_file;


// Runs small plate descriptors through the program and checks what the run leaves behind, from the
// print files and pages to the log and the binary plot file. Reader walks the plot file's bytes in
// order, decode builds groups and records from it, and the tests compare these with the descriptor
// and with the node and cell counts that last_grid takes from the log. The fixture's run has to
// come first in a test, since the files it looks at are written by that run.
const char* const kReports = "REPORT(INTEGRAL(u)) AS \"Uint\" REPORT(INTEGRAL(1)) AS \"Area\"";

// The plot file as its reader sees it: the header, then groups of records.
struct SavedList {
    int32_t id = 0;
};
struct Record {
    uint16_t words[4] = {};
    std::string title;
    std::vector<uint16_t> extra;   // the words between the title and the lists
    std::vector<SavedList> lists;
};
struct Group {
    int32_t nodes = 0, cells = 0;
    uint16_t count = 0;
    std::vector<Record> records;
    // Starts at a value the tests don't expect, so an end word that was never read can't pass for
    // the 0 they look for.
    uint16_t end = 0xffff;
};
struct PlotFile {
    uint16_t plot_count = 0;
    std::vector<Group> groups;
    // Set when the whole file was decoded; the tests assert it before they trust the groups.
    bool sound = false;
};

// Keeps a position that moves forward by what was read and never passes the end of the bytes: a
// read that would do so throws and leaves the position where it was. Callers must therefore read
// the fields in file order, with the exact width of each.
class Reader {
public:
    explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
    bool more() const { return at_ < bytes_.size(); }
    // T must be a plain value type, as its bytes are copied straight from the file in the
    // machine's own byte order. The copy goes through memcpy because a field may start at any
    // offset, for instance after a text of odd length.
    template <class T>
    T get() {
        T value{};
        if (at_ + sizeof(T) > bytes_.size()) throw std::runtime_error("short file");
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::string text() {
        // The length is a 16-bit count in front of the characters, with no terminator; a length of
        // 0 gives an empty string.
        const uint16_t length = get<uint16_t>();
        if (at_ + length > bytes_.size()) throw std::runtime_error("short text");
        std::string t = bytes_.substr(at_, length);
        at_ += length;
        return t;
    }
    // A saved display list: start word, id, records of (op | count << 16) and count
    // words (0xffff: the count follows), closed by a 0 word.
    SavedList list() {
        SavedList saved;
        // Only the low half of the start word is tested, so a word such as 0x00050000 is refused
        // although it is not zero.
        if ((get<uint32_t>() & 0xffff) == 0) throw std::runtime_error("no list start");
        saved.id = get<int32_t>();
        for (;;) {
            const uint32_t word = get<uint32_t>();
            if (word == 0) return saved;
            // The high half is the number of words to skip: 0x00030007 is op 7 followed by 3
            // words. The contents are dropped, but they must be read past to find the closing 0,
            // since a 0 among them would otherwise end the list early.
            uint32_t count = word >> 16;
            if (count == 0xffff) count = get<uint32_t>();
            for (uint32_t i = 0; i < count; ++i) get<uint32_t>();
        }
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

// Never throws for a short or malformed file: the result then has sound false and holds the groups
// completed before the failure, without the one being read. The reads whose values are dropped
// still matter, because they carry the position over fields that the tests don't use.
PlotFile decode(const std::string& path) {
    PlotFile file;
    Reader r(read_file(path));
    try {
        r.text();   // banner
        r.text();   // title
        file.plot_count = r.get<uint16_t>();
        for (int i = 0; i < 3; ++i) r.get<uint16_t>();
        // A count and then that many words; with a count of 0 the loop reads nothing more.
        for (uint16_t extra = r.get<uint16_t>(); extra > 0; --extra) r.get<uint16_t>();
        // Groups have no count in the header, so they are read until the bytes run out. A single
        // stray byte after the last group starts another one, which fails as short and leaves the
        // file unsound.
        while (r.more()) {
            Group g;
            g.nodes = r.get<int32_t>();
            g.cells = r.get<int32_t>();
            r.get<double>();
            r.get<double>();
            r.get<int32_t>();
            r.get<int32_t>();
            for (int i = 0; i < 2; ++i) r.get<uint16_t>();
            g.count = r.get<uint16_t>();
            for (uint16_t extra = r.get<uint16_t>(); extra > 0; --extra) r.get<uint16_t>();
            for (int k = 0; k < g.count; ++k) {
                Record rec;
                for (uint16_t& w : rec.words) w = r.get<uint16_t>();
                rec.title = r.text();
                for (uint16_t n = r.get<uint16_t>(); n > 0; --n) rec.extra.push_back(r.get<uint16_t>());
                // The number of lists is fixed at four and not stored in the file, so a record
                // with fewer or more would shift all the reads after it.
                for (int l = 0; l < 4; ++l) rec.lists.push_back(r.list());
                g.records.push_back(rec);
            }
            g.end = r.get<uint16_t>();
            file.groups.push_back(g);
        }
        file.sound = true;
    } catch (const std::exception&) {
    }
    return file;
}

// The node and cell counts of the job log's last GRID line.
bool last_grid(const std::string& log, int& nodes, int& cells) {
    // Each match overwrites the one before, which leaves the counts of the last grid. Without a
    // match the caller's variables stay untouched and the result is false.
    std::regex grid(R"(GRID \d+ Nodes=(\d+) Cells=(\d+))");
    bool found = false;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), grid); it != std::sregex_iterator(); ++it) {
        nodes = std::stoi((*it)[1]);
        cells = std::stoi((*it)[2]);
        found = true;
    }
    return found;
}

class SummaryProgram : public test_support::PlateProgram {
protected:
    std::string job_log() { return read_file(output("plate_log.txt")); }
};

TEST_F(SummaryProgram, ASteadyRunWritesItsSummaryPrintFilesPagesAndRecords) {
    Outcome outcome = run(unit_square("", std::string("PLOTS\n  SUMMARY PRINT EPS SVG ") + kReports +
                                              "\n  SUMMARY PRINT REPORT(VAL(u, 0.5, 0.5)) AS \"mid\"\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    int nodes = 0, cells = 0;
    ASSERT_TRUE(last_grid(job_log(), nodes, cells)) << job_log();

    // The print files: steady and unstaged, so without a suffix.
    std::string print = read_file(output("plate.p01"));
    // The time and date change from run to run, so they are masked before the header is compared
    // as a whole.
    std::string masked = std::regex_replace(print, std::regex(R"(\d+:\d+:\d+ \w+ \d+ \d+)"), "<date>");
    // The cut falls just before the blank that leads the SUMMARY line, so the expected text ends
    // with the closing brace and its newline.
    EXPECT_EQ(masked.substr(0, masked.find(" SUMMARY")),
              "{\nCalydor Version 8.00/L64  <date>\nFile: " + work() + "/plate.pde\nTitle: plate\nOutput: \n}\n")
        << print;
    EXPECT_NE(print.find("\n SUMMARY\n Uint=  "), std::string::npos) << print;
    EXPECT_NE(print.find("\n Area=  1.000000\n"), std::string::npos) << print;
    const size_t uint_at = print.find("Uint=");
    ASSERT_NE(uint_at, std::string::npos);
    // The offset 5 skips "Uint=", and strtod skips the blanks after it. The tolerance is half a
    // unit of the sixth decimal: a printed 1.333333 is about 3.3e-7 away from 4/3.
    EXPECT_NEAR(std::strtod(print.c_str() + uint_at + 5, nullptr), 4.0 / 3, 5e-7) << print;
    std::string second = read_file(output("plate.p02"));
    const size_t mid_at = second.find(" mid=  ");
    ASSERT_NE(mid_at, std::string::npos) << second;
    EXPECT_NEAR(std::strtod(second.c_str() + mid_at + 6, nullptr), 1.0, 1e-6) << second;

    // The pages of the first summary.
    ASSERT_TRUE(std::filesystem::exists(output("plate_01.eps")));
    ASSERT_TRUE(std::filesystem::exists(output("plate_01.svg")));
    // The second summary asks for PRINT alone, so it must not leave a page.
    EXPECT_FALSE(std::filesystem::exists(output("plate_02.eps")));
    const std::string footer = "plate:  Grid#1  P3  Nodes=" + std::to_string(nodes) + " Cells=" + std::to_string(cells) +
                               " RMS Err=";
    if (tool_present("gs")) {
        std::string page = page_text(output("plate_01.eps"));
        EXPECT_NE(page.find("Uint=  1.333333"), std::string::npos) << page;
        EXPECT_NE(page.find("Area=  1.000000"), std::string::npos) << page;
        EXPECT_NE(page.find(footer), std::string::npos) << page;
    } else {
        // Without ghostscript the page can't be rendered to text, so the footer is looked for in
        // the EPS source itself.
        EXPECT_NE(read_file(output("plate_01.eps")).find(footer), std::string::npos);
    }
    if (tool_present("xmllint")) {
        // With --noout xmllint prints nothing for a well-formed page; 2>&1 brings its complaints
        // into the compared output.
        EXPECT_EQ(checked_output("xmllint --noout " + output("plate_01.svg") + " 2>&1"), "");
    }

    // The plot file: one group of the two records.
    PlotFile file = decode(output("plate.pg8"));
    ASSERT_TRUE(file.sound);
    EXPECT_EQ(file.plot_count, 2);
    ASSERT_EQ(file.groups.size(), 1u);
    const Group& group = file.groups[0];
    EXPECT_EQ(group.nodes, nodes);
    EXPECT_EQ(group.cells, cells);
    ASSERT_EQ(group.records.size(), 2u);
    for (size_t k = 0; k < group.records.size(); ++k) {
        const Record& rec = group.records[k];
        const int n = rec.words[0];
        // The first word numbers the records from 1. It runs on across groups, as the next test
        // shows with 1 for the monitor and 2 and 3 for the plots.
        EXPECT_EQ(n, static_cast<int>(k + 1));
        EXPECT_EQ(rec.words[1], k + 1);   // the plot's number
        EXPECT_EQ(rec.words[2], 0);       // no mode
        EXPECT_EQ(rec.words[3], 1);       // drawn once
        EXPECT_EQ(rec.title, "SUMMARY");
        EXPECT_EQ(rec.extra, std::vector<uint16_t>{11});
        ASSERT_EQ(rec.lists.size(), 4u);
        // List ids follow from the record number, four to a record: record 1 has 4 to 7, record 2
        // has 8 to 11.
        for (int l = 0; l < 4; ++l) EXPECT_EQ(rec.lists[l].id, 4 * n + l);
    }
    EXPECT_EQ(group.end, 0);
}

// MONITORS and PLOTS count their entries apart: monitor 1 has files of its own, and
// with HARDMONITOR its group stands in the plot file before the plots'.
TEST_F(SummaryProgram, HardMonitorsWriteTheirOwnGroupAndFiles) {
    Outcome outcome = run(unit_square("  HARDMONITOR\n", "MONITORS\n  SUMMARY PRINT EPS REPORT(INTEGRAL(1)) AS \"seen\"\n"
                                                         "PLOTS\n  SUMMARY PRINT EPS " + std::string(kReports) +
                                                         "\n  SUMMARY REPORT(2) AS \"two\"\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(read_file(output("plate.pm01")).find(" seen=  1.000000"), std::string::npos);
    // The first plot is still p01 although a monitor was written before it; the monitor's files
    // are set apart by an m in front of the number.
    EXPECT_NE(read_file(output("plate.p01")).find(" Area=  1.000000"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(output("plate_m01.eps")));
    EXPECT_TRUE(std::filesystem::exists(output("plate_01.eps")));
    PlotFile file = decode(output("plate.pg8"));
    ASSERT_TRUE(file.sound);
    // The header counts monitors and plots together: one monitor and two plots.
    EXPECT_EQ(file.plot_count, 3);
    ASSERT_EQ(file.groups.size(), 2u);
    ASSERT_EQ(file.groups[0].records.size(), 1u);
    EXPECT_EQ(file.groups[0].records[0].words[0], 1);   // the monitor's record
    ASSERT_EQ(file.groups[1].records.size(), 2u);
    EXPECT_EQ(file.groups[1].records[0].words[0], 2);
    EXPECT_EQ(file.groups[1].records[1].words[0], 3);
}

// A plain FILE lands in the job's output folder; a batch run says once per plot why its
// PNG or JPEG is missing.
TEST_F(SummaryProgram, PrintFileNamesAndBitmapNotes) {
    Outcome outcome = run(unit_square("", std::string("PLOTS\n  SUMMARY PRINT FILE \"temps.txt\" PNG ") + kReports +
                                              "\n  SUMMARY JPG REPORT(1) AS \"one\"\n  SUMMARY EPS REPORT(2) AS \"two\"\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(read_file(output("temps.txt")).find(" Uint=  "), std::string::npos);
    const std::string note = "PNG and JPEG graphics are written by the desktop program; EPS and SVG are written here.";
    // Counts the places where the note occurs; the search resumes one character after each hit, so
    // it moves on and ends at npos.
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = text.find(note); at != std::string::npos; at = text.find(note, at + 1)) ++n;
        return n;
    };
    // One note for the PNG summary and one for the JPG summary; the third asks for EPS and adds
    // none.
    EXPECT_EQ(count(outcome.output), 2) << outcome.output;
    EXPECT_EQ(count(job_log()), 2);
    EXPECT_FALSE(std::filesystem::exists(output("plate_01.png")));
    // Pages are numbered by the plot's place in the section, so the third plot gets 03 even though
    // the first two left no page.
    EXPECT_TRUE(std::filesystem::exists(output("plate_03.eps")));
}

// A print file that cannot be opened stops the run, once, with the file's name and the
// system's reason; the plot file keeps the groups drawn until then.
TEST_F(SummaryProgram, AnUnopenablePrintFileStopsTheRunOnce) {
    Outcome outcome = run(unit_square("  ORDER = 1\n  NGRID = 3\n  ERRLIM = 1e-4\n  HARDMONITOR\n",
                                      "MONITORS\n  SUMMARY PRINT FILE \"missing/x.txt\" REPORT(1) AS \"one\"\n"));
    ASSERT_EQ(outcome.status, 3) << outcome.output;
    const std::string log = job_log();
    // A FILE name with a folder in it is taken from the descriptor's folder, not from the output
    // folder where a plain name lands. The folder "missing" is never created, which makes the open
    // fail.
    const std::string message = "***** Can't open Export FILE " + work() + "/missing/x.txt: No such file or directory";
    // Equal first and last positions mean at most one occurrence. They are also equal when the
    // message is absent, as both are npos, so the next check is needed to show that it is there.
    EXPECT_EQ(log.find(message), log.rfind(message)) << log;
    EXPECT_NE(log.find(message), std::string::npos) << log;
    EXPECT_NE(outcome.output.find(message), std::string::npos) << outcome.output;
    PlotFile file = decode(output("plate.pg8"));
    // A stopped run must still leave a plot file that decodes to its last byte, with no group cut
    // off halfway.
    EXPECT_TRUE(file.sound);
}

TEST_F(SummaryProgram, TheTimingSwitchTimesThePlotPass) {
    Outcome outcome = run(unit_square("", "PLOTS\n  SUMMARY REPORT(1) AS \"one\"\n"), {"-TM"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string debug = read_file(output("plate_debug.txt"));
    // The time differs between runs, so the pattern accepts any whole number of milliseconds and
    // fixes the rest of the line.
    EXPECT_TRUE(std::regex_search(debug, std::regex(R"(Timing: SHOW_PLOTS TIME=\d+ MS\n)"))) << debug;
}

}  // namespace
