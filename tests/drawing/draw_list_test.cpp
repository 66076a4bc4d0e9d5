/*
 * Checks the word format of a draw list and the keeping of its blocks. Records are written to a
 * load list; swap makes it the display list, merge appends it to the one already there, and after
 * rewind the get methods read the display list from its start. A record is a header word, with the
 * operation in the low 16 bits and the number of data words above it, followed by the data. The
 * tests compare written words, values read back, block counts and the memory charged to a thread.
 */
#include "drawing/draw_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "baselib/runtime/thread_table.h"
#include "drawing_fixture.h"
#include "support/capture.h"

namespace {

using drawing_test::display_words;
using drawing_test::header;
using drawing_test::word_of;
using drawing_test::written_words;

TEST(DrawList, CountsUpTo65534TakeTheShortHeaderLargerOnesTheLongOne) {
    struct Case {
        uint32_t count;
        std::vector<uint32_t> header_words;
    };
    // 0xFFFF in the upper half marks a long header, whose next word holds the count. The short
    // form therefore ends at 65534, and 65535 itself already needs the long one.
    const Case cases[] = {
        {0, {DLglEnd}},
        {65534, {DLglLineList | 0xFFFE0000u}},
        {65535, {DLglLineList | 0xFFFF0000u, 65535}},
        {100000, {DLglLineList | 0xFFFF0000u, 100000}},
    };
    for (const Case& c : cases) {
        DrawList list;
        int op = c.count == 0 ? DLglEnd : DLglLineList;
        list.put_header(op, c.count);
        for (uint32_t i = 0; i < c.count; ++i) list.put(i + 1);
        std::vector<uint32_t> words = written_words(list);
        ASSERT_EQ(words.size(), c.header_words.size() + c.count) << c.count;
        EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + c.header_words.size()), c.header_words);
        list.rewind();
        uint32_t count = 0;
        EXPECT_EQ(list.get_header(count), op);
        EXPECT_EQ(count, c.count);
    }
}

TEST(DrawList, PolygonsAreSplitIntoRecordsOfAtMost16383Points) {
    struct Case {
        int points;
        std::vector<uint32_t> records;   // points per record
    };
    // A point takes two words, so a full record has 32766 data words. 40000 points split into
    // 16383 + 16383 + 7234, and no points write no record.
    const Case cases[] = {{0, {}}, {1, {1}}, {16383, {16383}}, {16384, {16383, 1}}, {40000, {16383, 16383, 7234}}};
    for (const Case& c : cases) {
        DrawList list;
        SPointVector points;
        for (int i = 0; i < c.points; ++i) points.push(SPoint{static_cast<float>(i), static_cast<float>(-i)});
        list.put_poly(points, DLpolyfill);
        list.swap();
        list.rewind();
        std::vector<uint32_t> records;
        // Point i is (i, -i) and next_x runs on across records, so a point lost, doubled or
        // swapped at a split breaks the sequence.
        float next_x = 0;
        bool in_order = true;
        for (;;) {
            uint32_t count = 0;
            int op = list.get_header(count);
            if (op == DLend) break;
            EXPECT_EQ(op, DLpolyfill);
            records.push_back(count / 2);
            for (uint32_t k = 0; k < count / 2; ++k) {
                float x = list.get_float(), y = list.get_float();
                in_order = in_order && x == next_x && y == -next_x;
                next_x += 1;
            }
        }
        EXPECT_EQ(records, c.records) << c.points;
        EXPECT_TRUE(in_order) << c.points << ": every point once, in order";
    }
}

TEST(DrawList, TextsPackFourBytesAWordEndedByAZeroByteAndReadBack) {
    std::string long_text(300, 'x');
    for (int i = 0; i < 300; ++i) long_text[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char* text;
        uint32_t words;      // data words of the record, 0 for no record
        const char* first;   // the first data word as bytes, least significant first
        std::string read;
    };
    // The closing zero byte counts: 3 characters fill one word, while 4 need a second that is all
    // zero. 300 characters are cut to 255, which with the zero byte make 256 bytes, or 64 words.
    const Case cases[] = {
        {"abc", 1, "abc", "abc"},
        {"abcd", 2, "abcd", "abcd"},
        {long_text.c_str(), 64, "abcd", long_text.substr(0, 255)},
        {"", 0, nullptr, ""},
        {nullptr, 0, nullptr, ""},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.print(c.text);
        std::vector<uint32_t> words = written_words(list);
        if (c.words == 0) {
            EXPECT_TRUE(words.empty()) << "an empty or null text writes nothing";
            continue;
        }
        ASSERT_EQ(words.size(), c.words + 1);
        EXPECT_EQ(words[0], header(DLprint, c.words));
        uint32_t first = 0;
        for (int b = 0; b < 4 && c.first[b]; ++b) first |= static_cast<uint32_t>(c.first[b]) << (8 * b);
        EXPECT_EQ(words[1], first);
        EXPECT_EQ(words.back() >> 24, 0u) << "the record ends with a zero byte";
        if (std::string(c.text).size() == 4) {
            EXPECT_EQ(words[2], 0u);
        }
        list.rewind();
        uint32_t count = 0;
        list.get_header(count);
        BString text;
        list.get_text(text, count);
        EXPECT_EQ(std::string(text.c_str()), c.read);
    }
}

TEST(DrawList, FontWordsKeepSmallSizesInEighthsAndNeverASizeOfZero) {
    struct Case {
        float size;
        uint32_t size_bits;   // bits 16-23
        bool small;           // bit 15
        float read;
    };
    // Sizes under 16 are stored in eighths with bit 15 set: 12.5 gives 100, and 15.99 * 8 = 127.92
    // is cut to 127, read back as 15.875. From 16 up, the rows store the size itself.
    const Case cases[] = {
        {12.5f, 100, true, 12.5f},
        {35, 35, false, 35},
        {16, 16, false, 16},
        {15.99f, 127, true, 15.875f},
        {0.125f, 1, true, 0.125f},
        // Below 1/8 the word would hold 0, and the replay divides by the size.
        {0.05f, 1, true, 0.125f},
        {0, 1, true, 0.125f},
        {-3, 1, true, 0.125f},
        {std::numeric_limits<float>::quiet_NaN(), 1, true, 0.125f},
    };
    for (const Case& c : cases) {
        uint32_t word = draw_list::pack_font(2, 4, 90, c.size);
        EXPECT_EQ((word >> 16) & 0xFF, c.size_bits) << c.size;
        EXPECT_EQ((word & 0x8000) != 0, c.small) << c.size;
        EXPECT_EQ(draw_list::font_size(word), c.read) << c.size;
        EXPECT_EQ(draw_list::font_face(word), 2);
        EXPECT_EQ(draw_list::font_weight(word), 4);
        EXPECT_EQ(draw_list::font_angle(word), 90);
    }
    // The weight is cut to 3 bits and the angle to 12.
    uint32_t word = draw_list::pack_font(0x1FF, 9, 4096 + 45, 35);
    EXPECT_EQ(draw_list::font_face(word), 0xFF);
    // 9 is 1001 in binary, and its low 3 bits leave 1. Uncut, the fourth bit would land on bit 15,
    // the mark of a small size.
    EXPECT_EQ(draw_list::font_weight(word), 1);
    EXPECT_EQ(draw_list::font_angle(word), 45);
}

TEST(DrawList, TypedWritersWriteTheirRecords) {
    DrawList list;
    list.color(3, 5);
    list.txcolor(7, 1);
    list.setplotmap(2, 1, 2, 3, 4);
    list.flood(SPoint{0.5f, 0}, 9);
    list.txfont(1, 2, 30, 12.5f);
    // color puts its first argument in the upper half of the word, txcolor its second. flood
    // writes its number ahead of the point, although it is passed after it.
    std::vector<uint32_t> expected = {
        header(DLcolorop, 1),     3u << 16 | 5,
        header(DLtxcolor, 1),     7 | 0x10000,
        header(DLsetplotmap, 5),  10,   // flags 2 with the writer's bit 3
        word_of(1),               word_of(2), word_of(3), word_of(4),
        header(DLflood, 3),       9, word_of(0.5f), 0,
        header(DLtxfont, 1),      1u << 24 | 100u << 16 | 0x8000 | 2u << 12 | 30,
    };
    EXPECT_EQ(written_words(list), expected);
}

TEST(DrawList, TheWord32769OpensASecondBlockChargedToTheOwner) {
    ThreadContext* self = find_thread_context(-1);
    int64_t before = self->memory.load();
    {
        DrawList list;
        EXPECT_EQ(list.owner, self);
        for (int i = 0; i < 32768; ++i) list.put(static_cast<uint32_t>(i));
        EXPECT_EQ(list.load_blocks, 1);
        // A block holds 32768 words, so this word is the first of the next block.
        EXPECT_EQ(list.put(7), 0) << "the word's index in its new block";
        EXPECT_EQ(list.load_blocks, 2);
        EXPECT_EQ(list.load_tail->prior, list.load_head);
        EXPECT_EQ(list.load_head->next, list.load_tail);
        // A block is charged as a whole, 32768 words of 4 bytes plus 24 bytes, even with a single
        // word in it.
        EXPECT_EQ(self->memory.load() - before, 2 * 131096);
        list.swap();
        EXPECT_EQ(list.display_blocks, 2);
        EXPECT_EQ(list.load_blocks, 0);
        EXPECT_EQ(self->memory.load() - before, 2 * 131096);
        list.clear();
        EXPECT_EQ(self->memory.load(), before);
        EXPECT_TRUE(list.is_empty());
    }
    // The list was cleared before its destructor ran, so this also shows that no block is credited
    // twice.
    EXPECT_EQ(self->memory.load(), before);
}

TEST(DrawList, MergeCopiesZeroWordsAndAppendsAtTheEndAfterAReadPastIt) {
    DrawList list;
    list.move(SPoint{0, 0.25f});
    list.swap();
    list.rewind();
    // The display list holds 3 words, so the last two of these reads already lie past its end.
    for (int i = 0; i < 5; ++i) list.get();
    EXPECT_EQ(list.get(), 0u) << "past the end every read yields 0";
    EXPECT_EQ(list.display_cursor, list.display_head);
    list.draw(SPoint{0, 0});
    // The new record must follow the last word written, wherever the reads left the cursor, and
    // zero coordinates must not be taken for the end of the data.
    list.merge();
    EXPECT_EQ(list.load_blocks, 0);
    std::vector<uint32_t> expected = {header(DLmove, 2), 0, word_of(0.25f), header(DLdraw, 2), 0, 0};
    EXPECT_EQ(display_words(list), expected);
    // A merge across a block boundary keeps every word.
    for (int i = 0; i < 40000; ++i) list.put(static_cast<uint32_t>(i % 3));
    list.merge();
    std::vector<uint32_t> words = display_words(list);
    ASSERT_EQ(words.size(), 40006u);
    // 6 + 40000 words fit in two blocks. Linking the two load blocks behind the display block
    // would make three, so the merge has to fill the room left in the last block.
    EXPECT_EQ(list.display_blocks, 2);
    EXPECT_EQ(words[6 + 39999], 39999u % 3);
}

TEST(DrawList, SwappingAnEmptyLoadListLeavesAnEmptyDisplayList) {
    DrawList list;
    list.unclip();
    list.swap();
    EXPECT_FALSE(list.is_empty());
    list.swap();
    EXPECT_TRUE(list.is_empty());
    list.rewind();
    EXPECT_EQ(list.get(), 0u);
    // Starts at a value other than 0 to show that get_header also sets the count at the end of the
    // list.
    uint32_t count = 5;
    EXPECT_EQ(list.get_header(count), DLend);
    EXPECT_EQ(count, 0u);
}

TEST(DrawList, TheTextDumpNamesEveryRecordAndTheBlocks) {
    DrawList list;
    list.pencolor(3);
    list.line(SPoint{0, 0}, SPoint{1, 1});
    // The dump reports this operation as illegal and still goes on to the next record.
    list.put_header(60, 0);
    list.unclip();
    list.swap();
    test_support::TempFile file;
    DrawList::write(&list, file.get(), "Data");
    std::string dump = test_support::mask_addresses(file.text());
    // windex counts the words written: 2 for the pen colour, 5 for the line and 1 each for
    // operation 60 and unclip make 9. Data words are in hexadecimal, so 1.0 shows as 3f800000.
    EXPECT_EQ(dump,
              "DrawList::outline Data(%p)\n"
              "LOAD LIST (0 Buffers) uflag=0:\n"
              "DISPLAY LIST (1 Buffers):\n"
              "  DBLOCK(%p) Prior=%p Next=%p windex=9 rindex=0\n"
              "3 DLpencolorop(1) 3 \n"
              "13 DLline(4) 0 0 3f800000 3f800000 \n"
              "60 Illegal Drawlist OP 60\n"
              "38 DLunclip(0) \n"
              "DLend\n"
              "End Drawlist\n");
    test_support::TempFile null_dump;
    DrawList::write(nullptr, null_dump.get(), "Gone");
    EXPECT_EQ(test_support::mask_addresses(null_dump.text()), "DrawList::outline Gone(%p)\nEnd Drawlist\n");
}

TEST(DrawList, ReadersFillTheirVectors) {
    DrawList list;
    // put_points4 writes data without a header, so the count given here must match it in words: 2
    // points of 4 values make 8.
    list.put_header(DLglColorIndexedVerts, 8);
    SPoint4Vector verts;
    verts.push(SPoint4{1, 2, 3, 14});
    verts.push(SPoint4{4, 5, 6, 140});
    list.put_points4(verts);
    list.put_header(DLglVertIndexedCells, 3);
    LPoint3Vector cells;
    cells.push(LPoint3{1, 2, 1});
    list.put_triples(cells);
    list.swap();
    list.rewind();
    uint32_t count = 0;
    ASSERT_EQ(list.get_header(count), DLglColorIndexedVerts);
    SPoint4Vector read;
    // The reader takes a number of points, not of words, hence the division by 4 here and by 3 for
    // the triples.
    list.get_points4(read, static_cast<int>(count / 4));
    ASSERT_EQ(read.length(), 2);
    EXPECT_EQ(read[2].w, 140);
    EXPECT_EQ(read[2].z, 6);
    ASSERT_EQ(list.get_header(count), DLglVertIndexedCells);
    LPoint3Vector triples;
    list.get_triples(triples, static_cast<int>(count / 3));
    EXPECT_EQ(triples[1].y, 2);
}

}  // namespace
