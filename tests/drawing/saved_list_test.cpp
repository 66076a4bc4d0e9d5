// The saved form of display lists, the words the viewer reads back from plot files:
// walked by an independent decoder, and read back by DrawList::read_list, which
// refuses the lists of damaged plot files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "drawing/draw_list.h"
#include "drawing/drawing.h"
#include "drawing_fixture.h"
#include "run/plot_file_header.h"
#include "support/capture.h"
#include "support/file_text.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using drawing_test::display_words;
using drawing_test::file_words;
using drawing_test::header;
using drawing_test::run_tool;
using drawing_test::saved_words;
using drawing_test::write_words;

// The decoder's walk of a file.
std::string decoded(const std::string& path) {
    // A failed run is reported here, but its output is still returned, so the caller's comparison
    // shows it too.
    auto run = run_tool("python3 " DRAWING_TEST_DIR "/saved_list_decoder.py " + path);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// Writes a header and exactly the promised number of data words, 0 to count - 1. The two must
// agree, because a reader finds the next record from the count alone.
void fill_record(DrawList& list, int op, uint32_t count) {
    list.put_header(op, count);
    for (uint32_t i = 0; i < count; ++i) list.put(i);
}

TEST(SavedList, TheDecoderFindsEveryRecordAsWritten) {
    test_support::TempFolder folder;
    std::string path = folder.path("lists.bin");
    DrawList records;
    // 65534 is the largest count that fits the short header. 65535 equals the 0xFFFF mark of a
    // long header, so that record must carry its count in a word of its own.
    fill_record(records, DLglLineList, 65534);
    fill_record(records, DLglLineList, 65535);
    SPointVector polygon;
    // 16384 points are one more than a polygon record takes, so the writer splits them into 16383
    // points (32766 words) and 1 point (2 words).
    for (int i = 0; i < 16384; ++i) polygon.push(SPoint{0.5f, 0.25f});
    records.put_poly(polygon, DLpoly);
    records.print("abcd");
    // Cut to 255 bytes, which with the closing zero byte fill 64 words exactly; the last word
    // holds three letters and the zero. "abcd" needs a second word just for its zero.
    records.print(std::string(300, 'q').c_str());
    // The size is stored in eighths: 12.5 * 8 = 100.
    records.txfont(2, 4, 90, 12.5f);
    records.setplotmap(2, 0, 1, 2, 3);
    // Recorded data is saved only once a swap has made it the displayed list.
    records.swap();
    DrawList empty;
    {
        BFile out;
        out.create(drawing_test::kFileBuffer, path.c_str());
        DrawList::write_list(&records, out, 5);
        DrawList::write_list(&empty, out, 6);
        // A null list is still written as start word, id and end word, so a reader that expects a
        // fixed number of lists stays in step.
        DrawList::write_list(nullptr, out, 7);
        out.close_write();
    }
    EXPECT_EQ(decoded(path),
              "list 5\n"
              "DLglLineList 65534 short\n"
              "DLglLineList 65535 long\n"
              "DLpoly 32766 short 16383 points\n"
              "DLpoly 2 short 1 points\n"
              "DLprint 2 short 4 bytes, last word 00000000, 'abcd'\n"
              "DLprint 64 short 255 bytes, last word 00717171, 'qqqqqqqqqqqq'\n"
              "DLtxfont 1 short face 2 size 12.5 stored 100 small weight 4 angle 90\n"
              "DLsetplotmap 5 short flags 10 window 0 1 2 3\n"
              "end\n"
              "list 6\nend\n"
              "list 7\nend\n");
}

TEST(SavedList, AnEmptyListIsExactlyItsHeaderItsIdAndTheEndWord) {
    test_support::TempFolder folder;
    DrawList empty;
    // The start word has its op in the low half and the count 1 in the high half, for the id that
    // follows. The 0 closes the list.
    std::vector<uint32_t> expected = {0x0001002A, 9, 0};
    EXPECT_EQ(saved_words(folder, &empty, 9), expected);
    EXPECT_EQ(saved_words(folder, nullptr, 9), expected) << "a released list saves as an empty one";
}

TEST(SavedList, APagesFourListsSaveUnderTheIds4nTo4nPlus3) {
    test_support::TempFolder folder;
    std::string path = folder.path("page.bin");
    Drawing drawing;
    // The chosen list decides the saved id: plot 2 covers the ids 8 to 11, and the header list
    // comes out as 10.
    drawing.select_list(PageList::header_list);
    drawing.set_window_xy(false, 0, 0, 1, 1);
    drawing.move_xy(0.5, 0.5);
    drawing.page->swap_lists();
    {
        BFile out;
        out.create(drawing_test::kFileBuffer, path.c_str());
        drawing.writeplot(out, 2);   // the main thread writes at once
        // The file must be closed before the decoder, a separate process, opens it.
        out.close_write();
    }
    EXPECT_EQ(decoded(path), "list 8\nend\nlist 9\nend\nlist 10\nDLmove 2 short 0.5 0.5\nend\nlist 11\nend\n");
    Drawing no_page;
    // write_lists is called directly on the drawing without a page; the file is created but stays
    // at zero length.
    no_page.page.reset();
    {
        BFile out;
        out.create(drawing_test::kFileBuffer, path.c_str());
        no_page.write_lists(out, 2);
        out.close_write();
    }
    EXPECT_TRUE(file_words(path).empty()) << "a drawing without a page writes nothing";
}

TEST(SavedList, ReadingBackKeepsEveryRecordLongHeadersIncluded) {
    test_support::TempFolder folder;
    DrawList written;
    fill_record(written, DLglLineList, 65535);
    // A short record behind the long one shows that the reader resumes at the right word after a
    // long header.
    written.txcenter(0.5f, 1);
    written.swap();
    std::vector<uint32_t> saved = saved_words(folder, &written, 4);
    DrawList read;
    {
        BFile in;
        ASSERT_TRUE(in.open(drawing_test::kFileBuffer, folder.path("saved.bin").c_str()));
        DrawList::read_list(&read, in, 4);
    }
    // Loaded records wait like newly drawn ones, so display_words sees them only after a swap.
    read.swap();
    std::vector<uint32_t> words = display_words(read);
    // Skips the start word and the id, which read_list consumes without loading them.
    std::vector<uint32_t> records(saved.begin() + 2, saved.end());
    EXPECT_EQ(words, records) << "the records and the closing 0 word, as saved";
    EXPECT_EQ(words[0], DLglLineList | 0xFFFF0000u);
}

TEST(SavedList, ReadingRefusesAWrongHeaderIdOrList) {
    test_support::TempFolder folder;
    std::string path = folder.path("in.bin");
    struct Case {
        std::vector<uint32_t> words;
        bool with_list;
        const char* message;   // "" when the list is read
        std::vector<uint32_t> loaded;
    };
    // The start word is checked by its op alone, so the odd count 5 in 0x0005002A is accepted. A
    // list that is read also loads its closing 0, hence {0} for the empty one; a refusal at this
    // stage loads nothing.
    const Case cases[] = {
        {{0x0001002A, 3, 0}, true, "", {0}},
        {{0x0005002A, 3, header(DLunclip, 0), 0}, true, "", {header(DLunclip, 0), 0}},
        {{0x0001002B, 3, 0}, true, "Bad View Header : Op not DLstartplot", {}},
        {{0x0001002A, 4, 0}, true, "Bad View Header : u != xid", {}},
        {{0x0001002A, 3, 0}, false, "Bad Drawlist", {}},
    };
    for (const Case& c : cases) {
        write_words(path, c.words);
        DrawList list;
        BFile in;
        ASSERT_TRUE(in.open(drawing_test::kFileBuffer, path.c_str()));
        std::string message = test_support::raised_by([&] { DrawList::read_list(c.with_list ? &list : nullptr, in, 3); });
        EXPECT_EQ(message, c.message);
        // The swap also follows a refusal, to show that nothing was left waiting in the list.
        list.swap();
        EXPECT_EQ(display_words(list), c.loaded) << c.message;
    }
}

// Each record is taken only when its op is legal with its count of data words and the
// file holds those words: the refusal names the byte at which the record (or the
// missing word) starts, and only the whole records before it are loaded.
TEST(SavedList, ReadingRefusesARecordThatIsNotAsItsWriterWritesIt) {
    test_support::TempFolder folder;
    std::string path = folder.path("in.bin");
    // Start word and id take 8 bytes, so a damaged first record is reported at byte 8. One whole
    // unclip of 4 bytes moves the next record to byte 12.
    const uint32_t start = 0x0001002A, id = 3, unclip = header(DLunclip, 0);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int damaged_at;   // -1: read
        std::vector<uint32_t> loaded;
    };
    // 65 words are one more than the longest text needs: 255 bytes and a closing zero fill 64.
    const std::vector<uint32_t> text(65, 0);
    std::vector<uint32_t> long_text = {start, id, header(DLprint, 65)};
    long_text.insert(long_text.end(), text.begin(), text.end());
    long_text.push_back(0);
    // Refusals name the start of the record and not the place where the data runs out: the line
    // cut after two of its four words gives 8, not 20. The first case is legal, since a long
    // header may hold a small count, but it is loaded in the short form.
    const Case cases[] = {
        {"a long header with a short count", {start, id, DLmove | 0xFFFF0000u, 2, 5, 6, 0}, -1,
         {header(DLmove, 2), 5, 6, 0}},
        {"the file ends after the list header", {start, id}, 8, {}},
        {"the file ends inside a record", {start, id, header(DLline, 4), 7, 8}, 8, {}},
        {"the file ends after a whole record", {start, id, unclip}, 12, {unclip}},
        {"a long header without its count", {start, id, DLglLineList | 0xFFFF0000u}, 8, {}},
        {"a long count beyond the file", {start, id, DLglLineList | 0xFFFF0000u, 0x7FFFFFFF, 0}, 8, {}},
        {"an op above the last", {start, id, unclip, header(DLlast, 0), 0}, 12, {unclip}},
        {"a move of three words", {start, id, header(DLmove, 3), 1, 2, 3, 0}, 8, {}},
        {"a polygon of an odd count", {start, id, header(DLpoly, 3), 1, 2, 3, 0}, 8, {}},
        {"a text of more than 255 bytes", long_text, 8, {}},
        {"a list start inside the list", {start, id, unclip, start, id, 0}, 12, {unclip}},
        {"an end word with a count", {start, id, header(DLend, 1), 0, 0}, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_words(path, c.words);
        DrawList list;
        BFile in;
        ASSERT_TRUE(in.open(drawing_test::kFileBuffer, path.c_str()));
        std::string message = test_support::raised_by([&] { DrawList::read_list(&list, in, 3); });
        if (c.damaged_at < 0) {
            EXPECT_EQ(message, "");
            // For the readable case of 7 words the position must be 28.
            EXPECT_EQ(in.tell(), static_cast<int64_t>(4 * c.words.size())) << "the stream stops after the end word";
        } else {
            EXPECT_EQ(message, "Damaged plot file " + path + " at byte " + std::to_string(c.damaged_at) + ".");
        }
        list.swap();
        EXPECT_EQ(display_words(list), c.loaded);
    }
}

// A plot file of a run, read as the viewer reads it: the header, then each group of
// plot records with the four saved lists of each record.
struct PlotFileWalk {
    struct List {
        // Byte positions in the file: start is the list's start word, end the place where reading
        // stopped.
        int64_t start = 0, end = 0;
        std::vector<uint32_t> words;   // as loaded, the records before a refusal
    };
    std::vector<List> lists;   // the last one refused when there is a refusal
    std::string refusal;
};

PlotFileWalk walk_plot_file(const std::string& path) {
    PlotFileWalk walk;
    BFile in;
    PlotFileHeader header;
    // A file that cannot be opened, or whose header is not accepted, gives no lists and no
    // refusal. Callers must therefore check the number of lists as well as the refusal text.
    if (!in.open(drawing_test::kFileBuffer, path.c_str()) || !header.read(in)) return walk;
    const int64_t size = in.file_size();
    BString title;
    while (in.tell() < size) {
        for (int k = 0; k < 2; ++k) in.read_int();       // nodes, cells
        for (int k = 0; k < 2; ++k) in.read_double();    // error, time
        for (int k = 0; k < 2; ++k) in.read_int();       // cycle, stage record
        for (int k = 0; k < 2; ++k) in.read_ushort();    // stage, grid
        const int records = in.read_ushort();
        // A count followed by that many values; they must be read even though unused, because
        // nothing else marks where the plot records begin.
        for (int extra = in.read_ushort(); extra > 0; --extra) in.read_ushort();
        for (int r = 0; r < records; ++r) {
            // The plot number of the record; its four lists must carry the ids 4 * base to 4 *
            // base + 3, and read_list refuses another id.
            const int base = in.read_ushort();
            for (int k = 0; k < 3; ++k) in.read_ushort();   // plot number, mode, draw count
            in.read_bstring(title);
            for (int words = in.read_ushort(); words > 0; --words) in.read_ushort();
            for (int id = 4 * base; id < 4 * base + 4; ++id) {
                PlotFileWalk::List list;
                list.start = in.tell();
                DrawList read;
                // Empty when the list was read, otherwise the text of the error.
                walk.refusal = test_support::raised_by([&] { DrawList::read_list(&read, in, id); });
                read.swap();
                list.words = display_words(read);
                list.end = in.tell();
                walk.lists.push_back(list);
                // Stops at once, as the stream is no longer known to stand at the start of a list.
                // The refused list is already stored, with the records loaded before the damage.
                if (!walk.refusal.empty()) return walk;
            }
        }
        in.read_ushort();   // the group's closing 0
    }
    return walk;
}

// The byte offsets of the records of a saved list, from the bytes of the file.
std::vector<int64_t> record_offsets(const std::string& bytes, int64_t start) {
    std::vector<int64_t> offsets;
    auto word = [&](int64_t at) {
        uint32_t w = 0;
        // Copied bytewise because the 16-bit fields before a list can leave its words off a 4-byte
        // boundary.
        std::memcpy(&w, bytes.data() + at, 4);
        return w;
    };
    for (int64_t at = start + 8;;) {
        offsets.push_back(at);
        const uint32_t head = word(at);
        if (head == 0) return offsets;
        uint32_t count = head >> 16;
        at += 4;
        // In the long form the count is the next word, which has to be stepped over as well.
        if (count == 0xFFFF) count = word(at), at += 4;
        at += 4 * static_cast<int64_t>(count);
    }
}

// Damaged copies of the plot file of a run, cut short at several places or with a
// byte changed: the lists before the damage read as they are, and the damaged one is
// refused at the byte of the record that the file does not hold as written.
TEST(SavedList, DamagedCopiesOfARunsPlotFileAreRefusedAtTheDamagedRecord) {
    test_support::TempFolder folder;
    const std::string work = folder.path("work");
    const test_support::Outcome run = test_support::run_in(
        folder.path("home"), work, "plate.pde",
        test_support::unit_square("", "PLOTS\n  CONTOUR(u)\n  SUMMARY REPORT(INTEGRAL(u)) AS 'I'\n"));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string plot_file = work + "/plate_output/plate.pg8";
    const std::string bytes = test_support::read_file(plot_file);
    // The undamaged walk supplies both the offsets to damage and the words expected from each
    // copy.
    const PlotFileWalk intact = walk_plot_file(plot_file);
    ASSERT_EQ(intact.refusal, "");
    ASSERT_EQ(intact.lists.size(), 8u) << "two records of four lists";
    // The closing 0 is a 16-bit value, hence 2 bytes.
    EXPECT_EQ(intact.lists.back().end + 2, static_cast<int64_t>(bytes.size())) << "then the group's closing 0";
    // The contour plot's data list, the longest, and in it its first line and polygon.
    size_t contour = 0;
    for (size_t k = 0; k < intact.lists.size(); ++k)
        if (intact.lists[k].end - intact.lists[k].start > intact.lists[contour].end - intact.lists[contour].start)
            contour = k;
    const PlotFileWalk::List& list = intact.lists[contour];
    const std::vector<int64_t> records = record_offsets(bytes, list.start);
    // Finds the first record with the given op, read from the low two bytes of its header. The
    // casts to uint8_t keep a byte above 0x7F from turning negative and spoiling the comparison.
    // Without a match it gives -1, which the checks below catch.
    auto first = [&](const std::vector<int64_t>& offsets, int op) {
        for (int64_t at : offsets)
            if ((static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8) == op) return at;
        return int64_t{-1};
    };
    const int64_t line = first(records, DLline), poly = first(records, DLpoly);
    ASSERT_GT(line, 0);
    ASSERT_GT(poly, 0);
    // The footer list of the last record, which ends the file, and its first text.
    const size_t footer = 7;
    const int64_t text = first(record_offsets(bytes, intact.lists[footer].start), DLprint);
    ASSERT_GT(text, 0);
    // Overwrites one word in place, so the copy keeps its length and later offsets stay valid.
    auto set_word = [](std::string& b, int64_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); };
    struct Case {
        const char* what;
        // A function, so each damaged copy is built only when its case runs, from the unchanged
        // bytes.
        std::function<std::string()> copy;
        size_t damaged_list;
        int64_t damaged_at;
    };
    // The cuts fall inside different units. 6 bytes keep the start word and half the id, so the
    // list start is named. 2 bytes past records[3] split a header. 12 bytes past the polygon's
    // start keep its header and one point of 8 bytes. Taking 4 bytes off the list's end removes
    // just its 0 word.
    const Case cases[] = {
        {"cut inside a list header", [&] { return bytes.substr(0, list.start + 6); }, contour, list.start},
        {"cut inside a record header", [&] { return bytes.substr(0, records[3] + 2); }, contour, records[3]},
        {"cut inside a polygon", [&] { return bytes.substr(0, poly + 12); }, contour, poly},
        {"cut before the closing word", [&] { return bytes.substr(0, list.end - 4); }, contour, list.end - 4},
        {"an op number out of range",
         [&] {
             std::string b = bytes;
             // Changes the low byte of the header, which holds the op, by 128; the count in the
             // high half stays as it was.
             b[line] = static_cast<char>(b[line] ^ 0x80);
             return b;
         },
         contour, line},
        {"an op number of another size (a line made a move)",
         [&] {
             std::string b = bytes;
             // The record keeps the line's 4 data words, while a move takes 2, so the op is known
             // but its count is wrong.
             b[line] = static_cast<char>(b[line] ^ 0x04);
             return b;
         },
         contour, line},
        {"a count made huge",
         [&] {
             std::string b = bytes;
             // The long mark makes the reader take the next word, once the first coordinate, as
             // the count.
             set_word(b, poly, DLpoly | 0xFFFF0000u);
             set_word(b, poly + 4, 0x7FFFFFFF);
             return b;
         },
         contour, poly},
        {"a polygon longer than the rest of the file",
         [&] {
             std::string b = bytes;
             // Two words per point make the count legal for a polygon, so only the check against
             // the bytes left in the file can refuse it.
             set_word(b, poly, header(DLpoly, 2 * draw_list::kMaxPolyPoints));
             return b;
         },
         contour, poly},
        {"a text longer than the rest of the file",
         [&] {
             std::string b = bytes;
             // The words of the longest text with its closing zero byte, again a legal count. The
             // text lies in the list that ends the file, too near the end for that many words.
             set_word(b, text, header(DLprint, (draw_list::kMaxTextBytes + 4) / 4));
             return b;
         },
         footer, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = folder.write("damaged.pg8", c.copy());
        const PlotFileWalk walk = walk_plot_file(copy);
        // The walk must reach the damaged list and go no further, which also rules out a file that
        // was never opened.
        ASSERT_EQ(walk.lists.size(), c.damaged_list + 1);
        EXPECT_EQ(walk.refusal, "Damaged plot file " + copy + " at byte " + std::to_string(c.damaged_at) + ".");
        for (size_t k = 0; k < c.damaged_list; ++k) EXPECT_EQ(walk.lists[k].words, intact.lists[k].words) << k;
        // Only the whole records before the damaged one, and nothing read past it.
        const PlotFileWalk::List& refused = walk.lists.back();
        const std::vector<uint32_t>& whole = intact.lists[c.damaged_list].words;
        // Turns the byte offset into a number of loaded words, leaving out the 8 bytes of start
        // word and id. Damage at start + 20 gives 3 words, one whole move. Damage in the list
        // header gives -2, which the clamp raises to 0.
        const int64_t before = std::clamp<int64_t>((c.damaged_at - refused.start - 8) / 4, 0, whole.size());
        EXPECT_EQ(refused.words, std::vector<uint32_t>(whole.begin(), whole.begin() + before));
        // Even with a huge count the stream must not have moved beyond the end of the intact list.
        EXPECT_LE(refused.end, intact.lists[c.damaged_list].end);
    }
}

TEST(SavedList, AnIllegalOpStopsTheWriteAsAnInternalError) {
    test_support::TempFolder folder;
    DrawList list;
    list.unclip();
    // A bare header with an op that the writer does not accept, placed behind a legal record to
    // show how far the write gets.
    list.put_header(53, 0);
    list.swap();
    std::string path = folder.path("bad.bin");
    BFile out;
    out.create(drawing_test::kFileBuffer, path.c_str());
    std::string message = test_support::raised_by([&] { DrawList::write_list(&list, out, 1); });
    // rfind with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(message.rfind("Error: Illegal Drawlist OP\n", 0), 0u) << message;
    // Closed after the error so that the words already handed to the file can be read back. No end
    // word follows them, since the write stopped at the illegal op.
    out.close_write();
    std::vector<uint32_t> expected = {0x0001002A, 1, header(DLunclip, 0)};
    EXPECT_EQ(file_words(path), expected) << "what was written before stays";
}

}  // namespace
