// The saved form of display lists, the words the viewer reads back from plot files:
// walked by an independent decoder, and read back by DrawList::read_list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "drawing/draw_list.h"
#include "drawing/drawing.h"
#include "drawing_fixture.h"
#include "support/capture.h"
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
    auto run = run_tool("python3 " DRAWING_TEST_DIR "/saved_list_decoder.py " + path);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

void fill_record(DrawList& list, int op, uint32_t count) {
    list.put_header(op, count);
    for (uint32_t i = 0; i < count; ++i) list.put(i);
}

TEST(SavedList, TheDecoderFindsEveryRecordAsWritten) {
    test_support::TempFolder folder;
    std::string path = folder.path("lists.bin");
    DrawList records;
    fill_record(records, DLglLineList, 65534);
    fill_record(records, DLglLineList, 65535);
    SPointVector polygon;
    for (int i = 0; i < 16384; ++i) polygon.push(SPoint{0.5f, 0.25f});
    records.put_poly(polygon, DLpoly);
    records.print("abcd");
    records.print(std::string(300, 'q').c_str());
    records.txfont(2, 4, 90, 12.5f);
    records.setplotmap(2, 0, 1, 2, 3);
    records.swap();
    DrawList empty;
    {
        BFile out;
        out.create(drawing_test::kFileBuffer, path.c_str());
        DrawList::write_list(&records, out, 5);
        DrawList::write_list(&empty, out, 6);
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
    std::vector<uint32_t> expected = {0x0001002A, 9, 0};
    EXPECT_EQ(saved_words(folder, &empty, 9), expected);
    EXPECT_EQ(saved_words(folder, nullptr, 9), expected) << "a released list saves as an empty one";
}

TEST(SavedList, APagesFourListsSaveUnderTheIds4nTo4nPlus3) {
    test_support::TempFolder folder;
    std::string path = folder.path("page.bin");
    Drawing drawing;
    drawing.select_list(PageList::header_list);
    drawing.set_window_xy(false, 0, 0, 1, 1);
    drawing.move_xy(0.5, 0.5);
    drawing.page->swap_lists();
    {
        BFile out;
        out.create(drawing_test::kFileBuffer, path.c_str());
        drawing.writeplot(out, 2);   // the main thread writes at once
        out.close_write();
    }
    EXPECT_EQ(decoded(path), "list 8\nend\nlist 9\nend\nlist 10\nDLmove 2 short 0.5 0.5\nend\nlist 11\nend\n");
    Drawing no_page;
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
    written.txcenter(0.5f, 1);
    written.swap();
    std::vector<uint32_t> saved = saved_words(folder, &written, 4);
    DrawList read;
    {
        BFile in;
        ASSERT_TRUE(in.open(drawing_test::kFileBuffer, folder.path("saved.bin").c_str()));
        DrawList::read_list(&read, in, 4);
    }
    read.swap();
    std::vector<uint32_t> words = display_words(read);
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
    const Case cases[] = {
        {{0x0001002A, 3, 0}, true, "", {0}},
        {{0x0005002A, 3, header(DLunclip, 0), 0}, true, "", {header(DLunclip, 0), 0}},
        {{0x0001002B, 3, 0}, true, "Bad View Header : Op not DLstartplot", {}},
        {{0x0001002A, 4, 0}, true, "Bad View Header : u != xid", {}},
        {{0x0001002A, 3, 0}, false, "Bad Drawlist", {}},
        // A stream that ends inside a record closes the list where it ends.
        {{0x0001002A, 3, header(DLline, 4), 7, 8}, true, "", {header(DLline, 4), 7, 8, 0}},
        {{0x0001002A, 3, DLglLineList | 0xFFFF0000u, 0x7FFFFFFF}, true, "", {DLglLineList | 0xFFFF0000u, 0x7FFFFFFF, 0}},
        {{0x0001002A, 3}, true, "", {0}},
    };
    for (const Case& c : cases) {
        write_words(path, c.words);
        DrawList list;
        BFile in;
        ASSERT_TRUE(in.open(drawing_test::kFileBuffer, path.c_str()));
        std::string message = test_support::raised_by([&] { DrawList::read_list(c.with_list ? &list : nullptr, in, 3); });
        EXPECT_EQ(message, c.message);
        list.swap();
        EXPECT_EQ(display_words(list), c.loaded) << c.message;
    }
}

TEST(SavedList, AnIllegalOpStopsTheWriteAsAnInternalError) {
    test_support::TempFolder folder;
    DrawList list;
    list.unclip();
    list.put_header(53, 0);
    list.swap();
    std::string path = folder.path("bad.bin");
    BFile out;
    out.create(drawing_test::kFileBuffer, path.c_str());
    std::string message = test_support::raised_by([&] { DrawList::write_list(&list, out, 1); });
    EXPECT_EQ(message.rfind("Error: Illegal Drawlist OP\n", 0), 0u) << message;
    out.close_write();
    std::vector<uint32_t> expected = {0x0001002A, 1, header(DLunclip, 0)};
    EXPECT_EQ(file_words(path), expected) << "what was written before stays";
}

}  // namespace
