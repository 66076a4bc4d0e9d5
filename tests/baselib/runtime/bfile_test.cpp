/*
 * Exercises BFile as a buffered reader and writer on real files, from lines, typed values and
 * counted strings to seeking and refusals. Many tests put bytes on disk one way and read them
 * another, which pins the stored format as well as the round trip. Buffers are often tiny so that
 * lines and values straddle refills. Reading runs from open to close and writing from create to
 * close_write; open reports an unusable file by returning false, while other failures arrive as
 * RTException.
 */
#include "baselib/runtime/bfile.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "support/capture.h"
#include "support/temp_folder.h"

using test_support::LogCapture;
using test_support::TempFolder;

namespace {

// Reads a whole file as lines; the escape character is set before the file is opened.
std::vector<std::string> read_lines(const std::string& path, char escape, int buffer_size) {
    BFile file;
    file.set_escape_char(escape);
    EXPECT_TRUE(file.open(buffer_size, path.c_str()));
    std::vector<std::string> lines;
    BString line;
    // The end is known only once a read has met it. After "a\n" the file is not yet at its end, so
    // one more, empty line follows; after "a\r" the look for an LF has already met the end, so
    // none does.
    while (!file.at_end()) {
        file.read_line(line);
        // The explicit length keeps NUL bytes that an escape has let into the line.
        lines.emplace_back(line.c_str(), static_cast<size_t>(line.length()));
    }
    file.close();
    return lines;
}

// Takes numbers so that a zero byte can stand inside the string, where a plain literal would be
// cut short.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(BFile, LinesEndAtLfCrAndCrLf) {
    struct Case { std::string bytes; char escape; std::vector<std::string> lines; };
    // With '#' as the escape, the LF, CR, NUL and SUB bytes behind it all stay in the line. With
    // no escape they act: LF ends "p#\x01", CR ends "\x02", NUL ends "\x03", and SUB then ends the
    // text with an empty line, leaving the rest unread.
    const std::string binary = bytes({'#', 1, 10, 2, 13, 3, 0, 26, 4});
    const Case cases[] = {
        {"a\r\nb\rc\n", 0, {"a", "b", "c", ""}},
        {"a\nb", 0, {"a", "b"}},
        {"a\n", 0, {"a", ""}},
        {"a\r", 0, {"a"}},               // a CR as the last byte ends the line and the file
        {"a\x1a" "b\n", 0, {"a"}},       // SUB ends the text
        {"x\ty\n", 0, {"x\ty", ""}},     // control characters stay in the line
        {"p" + binary + "q\nr", '#', {"p" + binary + "q", "r"}},
        {"p" + binary + "q\nr", 0, {"p#\x01", "\x02", "\x03", ""}},   // NUL ends a line, SUB the text
        {"#\x01\x02", '#', {"#\x01\x02"}},   // an escape cut short by the end of the file
    };
    TempFolder folder;
    for (const auto& c : cases) {
        std::string path = folder.write("lines", c.bytes);
        // With a buffer of one byte, a CR and its LF never sit in the buffer together, yet must
        // still count as one line end.
        for (int buffer_size : {1, 3, 4096})
            EXPECT_EQ(read_lines(path, c.escape, buffer_size), c.lines) << c.bytes << " buffer " << buffer_size;
    }
}

TEST(BFile, SwapFlagReversesTypedValues) {
    TempFolder folder;
    std::string path = folder.path("swap");
    for (bool swap : {false, true}) {
        BFile out;
        out.create(16, path.c_str());
        // The writer and the reader below must agree on the flag, since nothing in the stored
        // bytes tells which order was used.
        out.set_swap(swap ? 1 : 0);
        out.write_ushort(0x0102);
        out.write_int(0x01020304);
        out.write_double(-1234.5678e-300);
        out.write_float(2.5f);
        out.close_write();
        std::string stored = folder.read("swap");
        // Without the swap the low byte comes first, so 0x0102 is stored as 2, 1.
        EXPECT_EQ(stored.substr(0, 2), swap ? bytes({1, 2}) : bytes({2, 1}));
        EXPECT_EQ(stored.substr(2, 4), swap ? bytes({1, 2, 3, 4}) : bytes({4, 3, 2, 1}));
        BFile in;
        // A buffer of 5 bytes splits values: the int fills bytes 2 to 5 and so crosses the first
        // refill.
        ASSERT_TRUE(in.open(5, path.c_str()));
        in.set_swap_flag(swap);
        EXPECT_EQ(in.read_ushort(), 0x0102);
        EXPECT_EQ(in.read_int(), 0x01020304);
        EXPECT_EQ(in.read_double(), -1234.5678e-300);
        EXPECT_EQ(in.read_float(), 2.5f);
        in.close();
    }
}

TEST(BFile, CountedStringsCarryA16BitLength) {
    TempFolder folder;
    std::string path = folder.path("strings");
    BFile out;
    out.create(7, path.c_str());
    out.write_bstring(BString(""));
    out.write_text("hello");
    out.write_bstring(BString("xy"));
    out.close_write();
    // Both write calls store the same form, a two-byte length with the low byte first and then the
    // characters. An empty string is just two zero bytes.
    EXPECT_EQ(folder.read("strings"), bytes({0, 0, 5, 0}) + "hello" + bytes({2, 0}) + "xy");
    BFile in;
    ASSERT_TRUE(in.open(3, path.c_str()));
    // Starting with text in it shows that reading a string of length 0 clears the old contents.
    BString s("junk");
    in.read_bstring(s);
    EXPECT_EQ(s.length(), 0);
    in.read_bstring(s);
    EXPECT_STREQ(s.c_str(), "hello");
    in.read_bstring(s);
    EXPECT_STREQ(s.c_str(), "xy");
    in.close();
}

TEST(BFile, TextsTooLongForA16BitLengthAreRefused) {
    LogCapture quiet;
    TempFolder folder;
    BFile out;
    out.create(64, folder.path("long").c_str());
    // The largest length 16 bits can hold is 65535.
    std::string text(70000, 'x');
    EXPECT_THROW(out.write_text(text.c_str()), RTException);
    out.close_write();
    // The refusal comes before the length or any character is written, so the file stays empty and
    // is still closed normally.
    EXPECT_EQ(folder.read("long"), "");
}

TEST(BFile, TheEndOfTheFileReadsAsSubAndZeros) {
    TempFolder folder;
    std::string path = folder.write("end", "ab");
    BFile in;
    ASSERT_TRUE(in.open(8, path.c_str()));
    EXPECT_EQ(in.get_byte(), 'a');
    EXPECT_EQ(in.get_byte(), 'b');
    EXPECT_EQ(in.get_byte(), 0);   // the call that finds the end
    EXPECT_TRUE(in.at_end());
    // Once the end is known, get_byte answers SUB, unlike the 0 of the call that found it.
    EXPECT_EQ(in.get_byte(), 26);
    char dest[4] = {'x', 'x', 'x', 'x'};
    // A block read at the end returns 0 and still fills the destination with zeros, so the earlier
    // x characters are gone.
    EXPECT_EQ(in.read(dest, 4), 0);
    EXPECT_EQ(std::string(dest, 4), std::string(4, '\0'));
    in.close();
}

TEST(BFile, AValueCutShortByTheEndHasItsMissingBytesZero) {
    TempFolder folder;
    std::string path = folder.write("short", bytes({0x34, 0x12}));
    BFile in;
    ASSERT_TRUE(in.open(1, path.c_str()));
    // The two stored bytes are the low ones, so 0x34, 0x12 reads as 0x00001234.
    EXPECT_EQ(in.read_int(), 0x1234);
    EXPECT_TRUE(in.at_end());
    in.close();
}

TEST(BFile, TellCountsConsumedBytesWhateverTheBuffer) {
    TempFolder folder;
    std::string path = folder.write("tell", std::string(100, 'z'));
    for (int buffer_size : {1, 3, 7, 4096}) {
        BFile in;
        ASSERT_TRUE(in.open(buffer_size, path.c_str()));
        EXPECT_EQ(in.tell(), 0);
        char dest[10];
        EXPECT_EQ(in.read(dest, 10), 10);
        // A large buffer can load all 100 bytes at the first read, yet the position must count
        // only the 10 handed out.
        EXPECT_EQ(in.tell(), 10) << buffer_size;
        EXPECT_EQ(in.file_size(), 100);
        in.close();
    }
}

TEST(BFile, SeekingAtTheEndReturnsToReadingOnlyBeforeTheEnd) {
    TempFolder folder;
    std::string path = folder.write("seek", "0123456789");
    BFile in;
    ASSERT_TRUE(in.open(4, path.c_str()));
    char dest[16];
    // Asking for more than is left returns the 10 bytes there are and marks the end.
    EXPECT_EQ(in.read(dest, 16), 10);
    EXPECT_TRUE(in.at_end());
    // Offset 10 is the length of the file, so there is nothing to read and the end state stays;
    // offset 3 leaves it.
    in.seek(10);
    EXPECT_TRUE(in.at_end());
    in.seek(3);
    EXPECT_EQ(in.state(), BFile::reading);
    EXPECT_EQ(in.get_byte(), '3');
    EXPECT_EQ(in.tell(), 4);
    in.close();

    BFile out;
    // Six bytes do not fit in a buffer of 4, so the seek goes back over data that may already have
    // left it. Only byte 1 changes, and close_write must not cut the file at the new position.
    out.create(4, folder.path("patched").c_str());
    out.write("abcdef", 6);
    out.seek(1);
    out.put_char('X');
    out.close_write();
    EXPECT_EQ(folder.read("patched"), "aXcdef");
}

TEST(BFile, OpenReportsMissingFilesAndRefusesAnOpenFile) {
    LogCapture quiet;
    TempFolder folder;
    BFile in;
    // A missing file is an ordinary false with a reason in error_text, and the object stays
    // closed, ready for another open.
    EXPECT_FALSE(in.open(16, folder.path("missing").c_str()));
    EXPECT_EQ(in.state(), BFile::closed);
    EXPECT_STRNE(in.error_text().c_str(), "");
    EXPECT_FALSE(in.open(16, folder.path("").c_str()));   // a folder is no file to read
    std::string path = folder.write("present", "x");
    ASSERT_TRUE(in.open(16, path.c_str()));
    try {
        // Opening an object that is already open raises instead of returning false.
        in.open(16, path.c_str());
        FAIL() << "a second open must be refused";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal file state (1)");
    }
    in.close();
}

// A device or a pipe is refused before it is opened: /dev/zero would never end, and
// the open of a pipe without a writer would never return.
TEST(BFile, OpenRefusesWhatIsNotARegularFile) {
    TempFolder folder;
    std::string pipe = folder.path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/full"), pipe}) {
        BFile in;
        EXPECT_FALSE(in.open(16, path.c_str())) << path;
        // This flag tells the refusal apart from a missing file, for which open also returns
        // false.
        EXPECT_TRUE(in.not_regular()) << path;
        EXPECT_STREQ(in.error_text().c_str(), "not a regular file") << path;
        EXPECT_EQ(in.state(), BFile::closed) << path;
    }
    BFile in;
    EXPECT_FALSE(in.open(16, folder.path("missing").c_str()));
    EXPECT_FALSE(in.not_regular());
    ASSERT_TRUE(in.open(16, folder.write("present", "x").c_str()));
    EXPECT_FALSE(in.not_regular());
    in.close();
}

// Given a flag, an overlong line is reported instead of raised: the line holds the
// characters up to the limit.
TEST(BFile, AnOverlongLineIsReportedWhenTheCallerAsks) {
    TempFolder folder;
    // The second line is one character over the limit.
    std::string path = folder.write("wide", "ok\n" + std::string(BString::kMaxLength + 1, 'w') + "\n");
    BFile in;
    ASSERT_TRUE(in.open(4096, path.c_str()));
    BString line;
    bool too_long = false;
    in.read_line(line, &too_long);
    // A line that fits must leave the flag false.
    EXPECT_FALSE(too_long);
    EXPECT_STREQ(line.c_str(), "ok");
    in.read_line(line, &too_long);
    EXPECT_TRUE(too_long);
    EXPECT_EQ(line.length(), BString::kMaxLength);
    in.close();
}

TEST(BFile, OverlongLinesRaiseAClearError) {
    LogCapture quiet;
    TempFolder folder;
    std::string path = folder.write("wide", std::string(BString::kMaxLength + 1, 'w') + "\n");
    BFile in;
    ASSERT_TRUE(in.open(4096, path.c_str()));
    BString line;
    try {
        in.read_line(line);
        FAIL() << "an overlong line must raise";
    } catch (const RTException& e) {
        // The limit appears here as a number, so this text has to change together with
        // BString::kMaxLength.
        EXPECT_EQ(std::string(e.message()), "Line longer than 65519 characters in " + path);
    }
    in.close();
}

// A file takes its name at close_write; one destroyed before is incomplete and left
// out, with the earlier file of its name as it was.
TEST(BFile, AFileIsNamedWhenClosedAndLeftOutWhenDestroyedOpen) {
    TempFolder folder;
    folder.write("kept", "earlier\n");
    {
        // The block ends without close_write, so the destructor meets a file still being written.
        BFile out;
        out.create(64, folder.path("kept").c_str());
        out.write_line("cut short");
    }
    EXPECT_EQ(folder.read("kept"), "earlier\n");
    // The unfinished bytes must not stay behind under the temporary name either.
    EXPECT_FALSE(std::filesystem::exists(folder.path("kept.tmp")));
    BFile out;
    out.create(4, folder.path("kept").c_str());
    out.write_line("written whole");
    // The line is longer than the buffer of 4, yet the old contents stay visible under the name
    // until close_write.
    EXPECT_EQ(folder.read("kept"), "earlier\n");
    out.close_write();
    EXPECT_EQ(folder.read("kept"), "written whole\n");
}

// A full disk: the bytes written at close find no room, and the close says so.
TEST(BFile, AFailedWriteAtCloseIsReported) {
    LogCapture quiet;
    BFile out;
    // Opening /dev/full succeeds; it is writes to it that fail for lack of space.
    ASSERT_TRUE(out.create(64, "/dev/full"));
    // The few bytes fit in the buffer of 64, so no error shows before close_write.
    out.write_line("lost");
    try {
        out.close_write();
        FAIL() << "a failed close must raise";
    } catch (const RTException& e) {
        EXPECT_EQ(e.category(), sys_err);
        // Searching backwards from position 0 tests only the beginning, which leaves the system's
        // own wording after the newline open.
        EXPECT_EQ(std::string(e.message()).rfind("Close: /dev/full\n", 0), 0u) << e.message();
    }
    // A failed close must still leave the object closed.
    EXPECT_EQ(out.state(), BFile::closed);
    EXPECT_TRUE(out.create(64, "/dev/null"));   // the object can be used again
    out.close_write();
}

// Past the file-size limit the system takes part of a write and then refuses the
// rest: the refusal must reach the caller, not vanish with the untaken bytes.
TEST(BFileDeathTest, APartialWriteIsNotTakenForSuccess) {
    TempFolder folder;
    std::string path = folder.path("limited");
    // Runs in the child process of EXPECT_EXIT, so the ignored signal and the file-size limit do
    // not reach the other tests.
    auto write_past_limit = [&path] {
        // By default this signal would kill the process; ignored, it lets the write fail with an
        // error.
        std::signal(SIGXFSZ, SIG_IGN);
        // The system can take 1000 of the 3000 bytes before it refuses the rest.
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        set_log_file(nullptr, false);
        BFile out;
        out.create(4096, path.c_str());
        std::string block(3000, 'b');
        try {
            out.write(block.data(), 3000);
            // The block fits in the buffer of 4096, so the refusal may come only here; the try
            // covers both calls.
            out.close_write();
        } catch (const RTException& e) {
            // Code 3 stands for the expected system error and 4 for another RTException, while 0
            // below means the loss went unnoticed. _Exit ends the child without running
            // destructors.
            std::_Exit(e.category() == sys_err ? 3 : 4);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(write_past_limit(), testing::ExitedWithCode(3), "");
}
