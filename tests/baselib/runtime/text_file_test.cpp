/*
 * Drives a text reader that holds a limited window of lines, a group of nested include files, and
 * a vector of text places. Characters arrive one at a time with 0 as the end mark, and lines and
 * columns count from 1. Several tests use files far longer than the window, because seeking,
 * holding and saving only become difficult once early lines have been dropped. Where a call is
 * expected to raise, a log capture is set up before it.
 */
#include "baselib/runtime/text_file.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/capture.h"
#include "support/temp_folder.h"

using test_support::LogCapture;
using test_support::ErrorFileCapture;
using test_support::TempFile;
using test_support::TempFolder;

namespace {

std::string read_all(TextFile& file) {
    // Reads on from the current position, not from the start of the file, and stops at the first
    // 0.
    std::string text;
    for (int c = file.get_char(); c != 0; c = file.get_char()) text.push_back(static_cast<char>(c));
    return text;
}

std::string numbered_lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

BStringVector lines_of(std::initializer_list<const char*> texts) {
    BStringVector v;
    for (const char* t : texts) v.push_text(t);
    return v;
}

}  // namespace

TEST(TextFile, DeliversCharactersLineByLineAndListsEveryLine) {
    TempFolder folder;
    std::string path = folder.write("job.pde", "a\n\nb\n");
    TempFile listing;
    TextFile file;
    file.set_listing(listing.get());
    ASSERT_TRUE(file.open_start(path.c_str(), TextFile::kWindowLines));
    // The blank second line delivers no character at all, though the listing below still shows it
    // under its number.
    EXPECT_EQ(read_all(file), "a\nb\n");
    // Reading past the end keeps answering 0.
    EXPECT_EQ(file.get_char(), 0);
    EXPECT_EQ(listing.text(), "    1| a\n    2| \n    3| b\n");
}

TEST(TextFile, PutBackCharactersComeOutInReverseBeforeTheLine) {
    TextFile file;
    file.load_text("xyz");
    EXPECT_EQ(file.get_char(), 'x');
    EXPECT_EQ(file.get_char(), 'y');
    // Characters go back last one first: y then x, so that x comes out before y again.
    file.unget_char('y');
    file.unget_char('x');
    // The place is taken while both characters are still put back; reading them again would move
    // it on.
    TextLoc here = file.here();
    EXPECT_EQ(here.start_column, 1);   // the first character put back
    EXPECT_EQ(here.start_line, 1);
    EXPECT_EQ(file.get_char(), 'x');
    EXPECT_EQ(file.get_char(), 'y');
    EXPECT_EQ(file.get_char(), 'z');
}

TEST(TextFile, PlaceTextsComeFromTheHeldLines) {
    TextFile file;
    file.load_text("abcdef\nsecond");
    struct Case { int line, first, last; const char* text; };
    const Case cases[] = {
        {1, 3, 5, "cde"}, {1, 5, 8, "ef "}, {2, 1, 6, "second"}, {3, 1, 2, ""}, {0, 1, 2, ""},
    };
    for (const auto& c : cases) {
        TextLoc place;
        place.set(&file, c.line, c.first, c.line, c.last);
        EXPECT_STREQ(place.text().c_str(), c.text) << c.line << ":" << c.first;
    }
}

TEST(TextFile, AWindowMovesThroughALongFile) {
    LogCapture quiet;
    TempFolder folder;
    std::string path = folder.write("long.dat", numbered_lines(450));
    TextFile file;
    ASSERT_TRUE(file.open_start(path.c_str(), 100));
    EXPECT_TRUE(file.more_to_read());
    EXPECT_EQ(read_all(file), numbered_lines(450));
    EXPECT_GT(file.base(), 0);
    EXPECT_STREQ(file.extract(file.last()).c_str(), "");   // the file's last line end
    try {
        file.seek(1, 1);
        FAIL() << "a line before the window must be refused";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "SEEK outside buffer.");
    }
}

TEST(TextFile, AHeldLineStaysSeekableWhileTheWindowMovesOn) {
    LogCapture quiet;
    TempFolder folder;
    std::string path = folder.write("long.dat", numbered_lines(450));
    TextFile file;
    ASSERT_TRUE(file.open_start(path.c_str(), 100));
    file.hold_from(40);
    // The second pass shows that seeking back does not end the hold.
    for (int pass = 1; pass <= 2; ++pass) {
        while (file.line() < 260) ASSERT_NE(file.get_char(), 0);
        EXPECT_GT(file.base(), 0) << "the window has moved on";
        file.unget_char('x');   // put back at the old place: dropped by the seek
        file.seek(40, 1);
        std::string text;
        // Seven characters are enough to expose a leftover: had the x survived the seek, the text
        // would be "xline 4".
        for (int i = 0; i < 7; ++i) text.push_back(static_cast<char>(file.get_char()));
        EXPECT_EQ(text, "line 40") << pass;
    }
    file.hold_from(0);
    while (file.line() < 450 && file.get_char() != 0) {
    }
    EXPECT_THROW(file.seek(40, 1), RTException);
}

TEST(TextFile, SavingAWindowedFileKeepsEveryLine) {
    LogCapture quiet;
    TempFolder folder;
    std::string path = folder.write("long.dat", numbered_lines(300));
    TextFile file;
    ASSERT_TRUE(file.open(path.c_str(), 100));
    file.replace(50, BString("changed"));
    ASSERT_TRUE(file.save());
    std::string expected = numbered_lines(300);
    // The search includes the newline to match the whole line, but only 7 characters are replaced,
    // so the newline stays.
    expected.replace(expected.find("line 50\n"), 7, "changed");
    EXPECT_EQ(folder.read("long.dat"), expected);
    file.next_line();
    EXPECT_EQ(read_all(file), expected);   // reading goes on undisturbed
}

TEST(TextFile, SaveWritesHeldLinesAndReportsFailure) {
    LogCapture quiet;
    ErrorFileCapture errors;
    TempFolder folder;
    std::string path = folder.write("short.pde", "one\ntwo\n");
    TextFile file;
    ASSERT_TRUE(file.open_start(path.c_str(), TextFile::kWindowLines));
    file.replace(2, BString("TWO"));
    ASSERT_TRUE(file.save());
    EXPECT_EQ(folder.read("short.pde"), "one\nTWO\n");
    EXPECT_FALSE(file.save_as(folder.path("no/such/folder/x.pde").c_str()));
    // On Linux this device opens normally and refuses the data, so the failure shows only when
    // writing or flushing, and save_as has to notice it there.
    EXPECT_FALSE(file.save_as("/dev/full"));   // written in place, and the device is full
}

// An overlong line is a user error at its line, whether it is read from a file (in
// the first window or a later one) or split from a text; the place names no file, since
// the file may be gone by the time the error is shown.
TEST(TextFile, AnOverlongLineIsAParseErrorAtItsLine) {
    LogCapture quiet;
    ErrorFileCapture errors;
    TempFolder folder;
    const std::string wide(BString::kMaxLength + 1, 'w');
    const std::string exact(BString::kMaxLength, 'e');
    struct Case { std::string text; int line; };
    const Case cases[] = {
        {"ok\n" + wide + "\n", 2},
        {exact + "\n" + wide, 2},
        {numbered_lines(450) + wide + "\n", 451},   // past the first window of 100 lines
    };
    for (const auto& c : cases) {
        std::string path = folder.write("wide.pde", c.text);
        TextFile file;
        try {
            // Opening is inside the try as well, since filling the first window may already meet
            // the long line.
            file.open(path.c_str(), TextFile::kMinWindowLines);
            while (file.next_line() != 0) {}
            FAIL() << "an overlong line must raise: line " << c.line;
        } catch (const RTException& e) {
            EXPECT_EQ(e.category(), stop_parse);
            EXPECT_EQ(std::string(e.message()), "Line longer than 65519 characters in " + path) << c.line;
            ASSERT_NE(e.place(), nullptr);
            EXPECT_EQ(e.place()->file, nullptr);
            EXPECT_EQ(e.place()->start_line, c.line);
            // The column is that of the first character beyond the limit, 65520.
            EXPECT_EQ(e.place()->start_column, BString::kMaxLength + 1);
        }
    }
    std::string text = "ok\n" + wide;
    TextFile file;
    // A loaded text has no path, so the name set here is what the message shows.
    file.set_name("wide.pde");
    try {
        file.load_text(text.c_str());
        FAIL() << "an overlong line must raise";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Line longer than 65519 characters in wide.pde");
        ASSERT_NE(e.place(), nullptr);
        EXPECT_EQ(e.place()->start_line, 2);
    }
}

// A device or a pipe is not opened, as a file or as an include, and the reason is kept
// for the caller's message; a missing file is no such refusal.
TEST(TextFileGroup, DevicesAndPipesAreNotOpened) {
    TempFolder folder;
    std::string pipe = folder.path("pipe.inc");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::string main = folder.write("main.pde", "m\n");
    TextFileGroup group;
    ASSERT_TRUE(group.nest_file(main.c_str(), nullptr));
    // After the reset the group stands on main.pde at depth 1, the state that each refusal below
    // must leave unchanged.
    group.reset(nullptr);
    for (const std::string& path : {std::string("/dev/zero"), pipe}) {
        TextFile file;
        EXPECT_FALSE(file.open(path.c_str(), TextFile::kWindowLines)) << path;
        EXPECT_TRUE(file.not_regular()) << path;
        EXPECT_FALSE(group.nest_file(path.c_str(), nullptr)) << path;
        EXPECT_TRUE(group.not_regular()) << path;
        EXPECT_EQ(group.depth(), 1);
        EXPECT_EQ(group.count(), 1);
    }
    EXPECT_FALSE(group.nest_file(folder.path("missing.inc").c_str(), nullptr));
    // The reason belongs to the latest attempt, so the earlier refusal of the pipe must not
    // linger.
    EXPECT_FALSE(group.not_regular());
}

TEST(TextFileGroup, IncludesNestAndReturn) {
    TempFolder folder;
    std::string main = folder.write("main.pde", "m\n");
    std::string inc = folder.write("inc.pde", "i\n");
    TextFileGroup group;
    ASSERT_TRUE(group.nest_file(main.c_str(), nullptr));
    group.reset(nullptr);
    EXPECT_FALSE(group.nest_file(folder.path("missing.pde").c_str(), nullptr));
    EXPECT_EQ(group.depth(), 1);
    EXPECT_EQ(group.current_file(), group.file(1));
    ASSERT_TRUE(group.nest_file(inc.c_str(), nullptr));
    EXPECT_EQ(read_all(*group.current_file()), "i\n");
    BStringVector inner = lines_of({"j"});
    // With lines given, the text comes from them and no file called inner is needed. Each line is
    // delivered with a newline, so j reads as j and a line end.
    ASSERT_TRUE(group.nest_file("inner", &inner));
    EXPECT_EQ(read_all(*group.current_file()), "j\n");
    EXPECT_TRUE(group.pop_file());
    EXPECT_TRUE(group.pop_file());
    EXPECT_EQ(read_all(*group.current_file()), "m\n");
    // Including a file read before reads it again from its start.
    ASSERT_TRUE(group.nest_file(inc.c_str(), nullptr));
    // The count stays at 3, for main, inc and inner, because the second include of inc reuses its
    // entry.
    EXPECT_EQ(group.count(), 3);
    EXPECT_EQ(read_all(*group.current_file()), "i\n");
    EXPECT_TRUE(group.pop_file());
    // The outermost file cannot be popped.
    EXPECT_FALSE(group.pop_file());
}

TEST(TextFileGroup, IncludesThatCannotEndAreParseErrors) {
    LogCapture quiet;
    ErrorFileCapture errors;
    BStringVector lines = lines_of({"x"});
    struct Case { int distinct; int total; const char* message; };
    const Case cases[] = {
        {1, 2, "Recursive Include File\nf0"},            // a file that includes itself
        {3, 4, "Recursive Include File\nf0"},            // a loop through three files
        {1000, 101, "Include Files Nested Too Deeply\nf100"},
    };
    for (const auto& c : cases) {
        TextFileGroup group;
        try {
            // Names repeat after the distinct count. With 3 distinct and 4 in total they run f0,
            // f1, f2, f0, and the last is still open, hence recursive. With 1000 distinct no name
            // repeats in 101 includes, so the depth limit stops f100, the 101st.
            for (int i = 0; i < c.total; ++i) group.nest_file(("f" + std::to_string(i % c.distinct)).c_str(), &lines);
            FAIL() << c.message;
        } catch (const RTException& e) {
            EXPECT_EQ(e.category(), stop_parse);
            EXPECT_STREQ(e.message(), c.message);
        }
        EXPECT_LE(group.depth(), TextFileGroup::kMaxDepth);
    }
    TextFileGroup group;
    for (int i = 1; i <= TextFileGroup::kMaxFiles; ++i) {
        ASSERT_TRUE(group.nest_file(("g" + std::to_string(i)).c_str(), &lines));
        // Popping each file keeps the depth low, so only the number of different files grows
        // towards its limit.
        group.pop_file();
    }
    EXPECT_THROW(group.nest_file("one too many", &lines), RTException);
    // The refused file must not take up an entry.
    EXPECT_EQ(group.count(), TextFileGroup::kMaxFiles);
}

TEST(TextLocVector, PushGrowsByEightAndKeepsThePlaces) {
    TextLocVector v;
    v.create(8, 8);
    for (int i = 1; i <= 8; ++i) v[i].set(nullptr, i, i, i, i);
    TextLoc place;
    place.set(nullptr, 9, 1, 9, 2);
    // push returns the index of the new place. The eight slots are full, so the ninth place adds
    // eight more, giving 16.
    EXPECT_EQ(v.push(place), 9);
    EXPECT_EQ(v.capacity(), 16);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(v[i].start_line, i);
    EXPECT_EQ(v[9].end_column, 2);
    LogCapture quiet;
    // A vector that already has storage refuses to be created again.
    EXPECT_THROW(v.create(1, 1), RTException);
}

TEST(TextLocVector, ReportNamesTheFileAndBothEnds) {
    TextFile file;
    file.set_name("job.pde");
    TextLoc place;
    place.set(&file, 3, 4, 5, 6);
    TempFile out;
    TextLocVector::report(place, out.get());
    // A place without a file prints only the pointer, with no positions or name.
    TextLocVector::report(TextLoc{}, out.get());
    EXPECT_EQ(test_support::mask_addresses(out.text()), "TextFile=%p (L3,C4) to (L5,C6) job.pde\nTextFile=%p\n");
}
