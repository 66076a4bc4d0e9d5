// The plot file reader of the viewer, on files written with the run's own writers: the
// header, the group index, the labels, the other byte order, the refusals and damage.
#include "WxW/view_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/number_text.h"
#include "drawing/draw_list.h"
#include "run/plot_file_header.h"
#include "support/plot_file_fixture.h"
#include "support/temp_folder.h"

namespace {

using test_support::GroupSpec;
using test_support::Layout;
using test_support::PlotFile;

// Each entry is a stage, a time and the plot slots the group holds. Group 2 lacks slot 2, so a
// reader that took the header's plot count for the record count would fail on it; group 3 holds
// two records, which gives the damage cases a last group with something behind its first record.
const std::vector<GroupSpec> kStaged = {{1, 0, {1, 2}}, {2, 0, {1}}, {3, 0, {1, 2}}};

std::string damage_at(const std::string& path, int64_t offset) {
    return "Damaged plot file " + path + " at byte " + std::to_string(offset) + ".";
}

// index_next() returns false at the end of the file and also at damage, so a caller that cares
// which it was has to look at damage() afterwards.
void index_all(PlotFileReader& reader) {
    while (reader.index_next()) {
    }
}

TEST(PlotFileReader, IndexesEveryGroupWithItsValuesAndSlots) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "other byte order" : "this byte order");
        // The numbers expected below are the fixture's own, derived from the group number: group 1
        // has cycle 10, 110 nodes, 60 cells and an RMS error of 0.01. Both byte orders must give
        // the same values.
        PlotFile file(0, 3, kStaged, swapped);
        PlotFileReader reader;
        ASSERT_EQ(reader.open(file.path().c_str(), 8), "");
        index_all(reader);
        EXPECT_EQ(reader.damage(), "");
        ASSERT_EQ(reader.group_count(), 3);
        EXPECT_EQ(reader.header().plot_count, 2);
        for (int g = 1; g <= 3; ++g) {
            const PlotGroup& group = reader.group(g);
            // The reader counts groups from 1, the layout and kStaged from 0, hence g - 1.
            EXPECT_EQ(group.offset, file.layout().group_offsets[g - 1]);
            EXPECT_EQ(group.cycle, 9 + g);
            EXPECT_EQ(group.nodes, 109 + g);
            EXPECT_EQ(group.cells, 59 + g);
            EXPECT_DOUBLE_EQ(group.rms_error, 1e-3 * (9 + g));
            EXPECT_EQ(group.stage, g);
            EXPECT_EQ(group.stage_value, 7);
            EXPECT_EQ(group.slots, kStaged[g - 1].slots);
            EXPECT_EQ(group.label, "Stage " + std::to_string(g));
        }
        EXPECT_TRUE(reader.group(1).holds(2));
        EXPECT_FALSE(reader.group(2).holds(2));
    }
}

// A group read again hands each record to the sink, which must take its four lists.
TEST(PlotFileReader, ReadsAGroupAgainRecordByRecord) {
    PlotFile file(0, 3, kStaged);
    PlotFileReader reader;
    ASSERT_EQ(reader.open(file.path().c_str(), 8), "");
    index_all(reader);
    struct Titles : PlotRecordSink {
        std::vector<std::string> seen;
        void take(const PlotRecord& record, BFile& stream) override {
            seen.push_back(record.title + "/" + std::to_string(record.kind));
            for (int k = 0; k < 4; ++k) {
                // A record's lists are numbered from four times its slot: slot 1 has ids 4 to 7,
                // slot 2 has 8 to 11. read_list is given the id it has to find in the stream.
                DrawList list;
                DrawList::read_list(&list, stream, 4 * record.slot + k);
            }
        }
    } sink;
    // Group 3 is read before group 2 to show that groups can be fetched in any order once indexed.
    // Its two records come first in the sink, then the single one of group 2; group 4 lies past
    // the index and is refused.
    ASSERT_TRUE(reader.read_group(3, sink));
    ASSERT_TRUE(reader.read_group(2, sink));
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"plot 1/1", "plot 2/1", "plot 1/1"}));
    EXPECT_FALSE(reader.read_group(4, sink));
}

TEST(PlotFileReader, LabelsFollowTheRunsKind) {
    struct Case {
        uint16_t time_flag, stages;
        std::string label;
    };
    const std::string time = number_text_default(0.25);   // the program's default number format
    // The group has stage 2 but is the first in its file, so "Stage 2" and "1" tell the stage
    // number from the group number. A stage count of 0 leaves the stage out of the label even
    // though the group carries one.
    for (const Case& c : {Case{1, 3, "2: " + time}, Case{1, 0, time}, Case{0, 3, "Stage 2"}, Case{0, 0, "1"}}) {
        PlotFile file(c.time_flag, c.stages, {{2, 0.25, {1}}});
        PlotFileReader reader;
        ASSERT_EQ(reader.open(file.path().c_str(), 8), "");
        ASSERT_TRUE(reader.index_next());
        EXPECT_EQ(reader.group(1).label, c.label) << c.time_flag << " " << c.stages;
    }
}

TEST(PlotFileReader, RefusesFilesItCannotShow) {
    test_support::TempFolder folder;
    PlotFile seven(0, 0, kStaged, false, "Calydor 7.00");
    struct Case {
        std::string path;
        int extension_version;
        std::string message;
    };
    // The extension's version is judged before the header's tag: the same version 7 file gets the
    // first message under extension 7 and the mismatch under extension 8. A file of no bytes and
    // one too short for a header are told apart.
    const std::vector<Case> cases = {
        {seven.path(), 7,
         "Calydor version 8 cannot display graphic files from other versions.\nUse Calydor version 7 to view this file.\n"},
        {seven.path(), 8, "Internal version tag (7) does not match file extension (8)."},
        {folder.write("empty.pg8", ""), 8, "Empty Plot File"},
        {folder.write("byte.pg8", "x"), 8, "Empty View File."},
        {folder.path("missing.pg8"), 8, "Can't open file " + folder.path("missing.pg8")},
    };
    for (const Case& c : cases) {
        PlotFileReader reader;
        EXPECT_EQ(reader.open(c.path.c_str(), c.extension_version), c.message);
        // A refused file still counts as opened; opened() is false just for the missing one.
        EXPECT_EQ(reader.empty_file(), c.message == "Empty Plot File");
        EXPECT_EQ(reader.opened(), c.path != folder.path("missing.pg8"));
    }
}

// Damage anywhere in the last group stops the index there with the warning, and the
// groups before it stay.
TEST(PlotFileReader, DamageKeepsTheGroupsBeforeIt) {
    PlotFile file(0, 3, kStaged);
    const Layout layout = file.layout();
    const std::string whole = file.bytes();
    const int64_t last = layout.group_offsets[2];
    // Overwrites two bytes in a copy, low byte first, which matches the unswapped file on a
    // little-endian machine. The length is unchanged, so the layout's other offsets stay valid.
    auto with_short = [&](int64_t at, uint16_t value) {
        std::string bytes = whole;
        bytes[static_cast<size_t>(at)] = static_cast<char>(value & 0xFF);
        bytes[static_cast<size_t>(at) + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    std::string oversized = whole;
    // The first list's first record: a line of 2^31 words, far beyond the file.
    const size_t record = static_cast<size_t>(layout.last_list) + 8;
    // The low half of the first word is the operation; 0xFFFF in the high half says that the
    // length follows in the next word. 0x7FFFFFF0 words are 8589934528 bytes, a size that no
    // longer fits in 32 bits.
    const uint32_t words[] = {static_cast<uint32_t>(DLline) | 0xFFFF0000u, 0x7FFFFFF0u};
    oversized.replace(record, 8, reinterpret_cast<const char*>(words), 8);
    struct Case {
        const char* what;
        std::string bytes;
        int64_t offset;   // -1: the list reader's own place
    };
    // The offset names the start of the piece that failed: the group for its values and record
    // count, the record for its slot, the list for its id. With two plots in the header, slot 3
    // and a count of 3 are each one too many. The skip count sits at 38 in the group, and its
    // damage is reported at 40, just behind it.
    const std::vector<Case> cases = {
        {"cut in the group values", whole.substr(0, static_cast<size_t>(last) + 10), last},
        {"cut in a record", whole.substr(0, static_cast<size_t>(layout.last_record) + 6), layout.last_record},
        {"cut in a list", whole.substr(0, static_cast<size_t>(layout.last_list) + 12), -1},
        {"cut before the end word", whole.substr(0, static_cast<size_t>(layout.last_end)), layout.last_end},
        {"slot beyond the plot count", with_short(layout.last_record, 3), layout.last_record},
        {"slot 0", with_short(layout.last_record, 0), layout.last_record},
        {"more records than plots", with_short(last + 36, 3), last},
        {"skip count beyond the file", with_short(last + 38, 60000), last + 40},
        {"list id not the slot's", with_short(layout.last_list + 4, 99), layout.last_list},
        {"oversized list", oversized, -1},
        {"end word not 0", with_short(layout.last_end, 5), layout.last_end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file.rewrite(c.bytes);
        PlotFileReader reader;
        // The header is intact in each case, so open() succeeds and the damage shows up during
        // indexing.
        ASSERT_EQ(reader.open(file.path().c_str(), 8), "");
        index_all(reader);
        EXPECT_EQ(reader.group_count(), 2);
        // For -1 the check stops at the message's prefix, as the place is the list reader's to
        // choose.
        if (c.offset >= 0) EXPECT_EQ(reader.damage(), damage_at(file.path(), c.offset));
        else EXPECT_EQ(reader.damage().rfind("Damaged plot file " + file.path() + " at byte ", 0), 0u) << reader.damage();
    }
}

}  // namespace
