/*
 * Checks the rows of the status pad and the small rules around it. Reports append or rewrite rows
 * numbered from 1, clearing cuts the list from a given row on, and a change flag records whether
 * anything was altered. Calls pass a thread number and say whether the caller already holds the
 * rows' lock. The remaining tests cover row height, number text, the status windows chosen by a
 * mask, and the state image.
 */
#include "WxW/rules/status_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kThread = 0;

// The label and value strings are temporaries that end with each report call, so the rows must
// keep copies for the later checks to read.
void fill(StatusRows& rows, int count) {
    for (int i = 1; i <= count; ++i)
        rows.report(0, ("label " + std::to_string(i)).c_str(), ("value " + std::to_string(i)).c_str(), false, kThread);
}

TEST(StatusRows, ReportAppendsRewritesOrRefusesByRowNumber) {
    StatusRows empty;
    EXPECT_EQ(empty.report(0, "Nodes", "12", false, kThread), 1);
    EXPECT_EQ(empty.label(1), "Nodes");

    StatusRows rows;
    fill(rows, 3);
    // Taking the flag also clears it. Without this call the changes made by fill would still show
    // after the refused row.
    rows.take_changed();
    EXPECT_EQ(rows.report(5, "past", "the end", false, kThread), 0);
    EXPECT_EQ(rows.count(), 3);
    EXPECT_FALSE(rows.take_changed()) << "a refused row changes nothing";

    EXPECT_EQ(rows.report(2, nullptr, "new value", false, kThread), 2);
    EXPECT_EQ(rows.label(2), "label 2") << "no label keeps the row's label";
    EXPECT_EQ(rows.value(2), "new value");
    EXPECT_EQ(rows.report(3, "new label", nullptr, false, kThread), 3);
    EXPECT_EQ(rows.value(3), "value 3") << "no value keeps the row's value";
    EXPECT_TRUE(rows.take_changed());

    // Row 0 appends, and with no earlier text to keep, null label and value become empty strings.
    EXPECT_EQ(rows.report(0, nullptr, nullptr, false, kThread), 4);
    EXPECT_EQ(rows.label(4), "");
    EXPECT_EQ(rows.value(4), "");
}

TEST(StatusRows, ClearreportRemovesFromItsRowOn) {
    struct Case {
        int from;
        int left;
    };
    // Row 1, 0 or a negative number clears everything; a row past the end, such as 4 or 9 of 3,
    // removes nothing.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {9, 3}, {-4, 0}};
    for (const Case& c : cases) {
        StatusRows rows;
        fill(rows, 3);
        rows.clearreport(c.from, false, kThread);
        EXPECT_EQ(rows.count(), c.left) << c.from;
        // the next appended row follows the ones kept, with texts of its own
        EXPECT_EQ(rows.report(0, "next", nullptr, false, kThread), c.left + 1) << c.from;
        // An empty value shows that the new row does not pick up the text of a removed row with
        // the same number.
        EXPECT_EQ(rows.value(c.left + 1), "") << c.from;
    }
}

TEST(StatusRows, CallerHoldingTheLockWritesABlock) {
    StatusRows rows;
    {
        // The inner block ends the hold on the lock before the last report, which passes false for
        // a lock not held.
        Locker hold(rows.lock(), "PDEData::ss_status", kThread);
        rows.clearreport(1, true, kThread);
        EXPECT_EQ(rows.report(0, "Grid", "1", true, kThread), 1);
        EXPECT_EQ(rows.report(0, "Nodes", "301", true, kThread), 2);
    }
    EXPECT_EQ(rows.report(2, nullptr, "455", false, kThread), 2);
    EXPECT_EQ(rows.value(2), "455");
}

// The height is (pad height - 10) / (rows + 1), with rows counted as at least 10 and at most 18,
// and the result held between 4 and 18.
TEST(StatusRows, RowHeightIsSizedForTheLongestListingSoFar) {
    struct Case {
        int rows;
        int height;
        int row_height;
    };
    const Case cases[] = {
        {0, 220, 18},    // 210 / 11 = 19, clamped to 18
        {10, 220, 18},
        {12, 220, 16},   // 210 / 13
        {25, 220, 11},   // sized for 18 rows: 210 / 19
        {3, 40, 4},      // 30 / 11 = 2, clamped to 4
    };
    for (const Case& c : cases) {
        StatusRows rows;
        fill(rows, c.rows);
        EXPECT_EQ(rows.fit_row_height(c.height), c.row_height) << c.rows << " rows";
    }
    StatusRows rows;
    fill(rows, 25);
    rows.fit_row_height(220);
    rows.clearreport(1, false, kThread);
    // A fresh empty pad of this height would give 18; 11 shows that the 25 rows still count.
    EXPECT_EQ(rows.fit_row_height(220), 11) << "a cleared pad keeps the font of its longest listing";
}

// Zero and positive numbers get a leading space where a negative one has its minus sign, so the
// digits line up.
TEST(StatusRows, RealTextHasASignColumn) {
    const std::pair<double, const char*> cases[] = {
        {2.5, " 2.5"}, {-2.5, "-2.5"}, {0, " 0"}, {1234.5, " 1234.5"}, {-0.125, "-0.125"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(status_real_text(value), text) << value;
    EXPECT_EQ(status_real_text(1e-12).front(), ' ');
    EXPECT_NE(status_real_text(1e-12).find('e'), std::string::npos) << "small magnitudes take the exponent form";
}

TEST(StatusRows, MaskChoosesTheStatusWindows) {
    struct Case {
        unsigned mask;
        bool gauge, convergence, nodes, error, timestep;
    };
    // Bit 1 turns on the gauge and 16 the time step; 2, 4 and 8 together turn on the three between
    // them.
    const Case cases[] = {
        {0, false, false, false, false, false},
        {31, true, true, true, true, true},
        {1, true, false, false, false, false},
        {2 | 4 | 8, false, true, true, true, false},
        {16, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        StatusShown shown = status_shown(c.mask);
        EXPECT_EQ(shown.gauge, c.gauge) << c.mask;
        EXPECT_EQ(shown.convergence, c.convergence) << c.mask;
        EXPECT_EQ(shown.nodes, c.nodes) << c.mask;
        EXPECT_EQ(shown.error, c.error) << c.mask;
        EXPECT_EQ(shown.timestep, c.timestep) << c.mask;
    }
}

TEST(StatusRows, JobStatePicksTheStateImage) {
    // States are clamped to images 0 to 9, so -1 gives 0 and 12 gives 9.
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}, {8, 8}, {9, 9}, {12, 9}};
    for (auto [state, image] : cases) EXPECT_EQ(state_image(state), image) << state;
}

}  // namespace
