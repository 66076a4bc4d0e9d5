/*
 * Records drawing operations as 32-bit words in linked chains of fixed-size blocks and reads them
 * back. An operation is a header word, holding its code and the number of words that follow, and
 * then its arguments; a reader has to take exactly the words its writer put, or the next header is
 * read from the wrong place. The load chain is built apart from the display chain and then either
 * replaces it (swap) or is appended to it (merge). Appending and reading share display_cursor, so
 * a read pass begins with rewind.
 */
#include "drawing/draw_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "baselib/containers/vector_record.h"
#include "baselib/runtime/thread_table.h"

static_assert(sizeof(DrawBlock) == 131096, "a display-list block is 131096 bytes, header included");

// Keep in step with DLop.
const char* const kDLopNames[kDLopCount] = {
    "DLend", "DLpenwidthop", "DLpenstyleop", "DLpencolorop", "DLbrushcolorop", "DLcolorop", "DLcolorop6",
    "DLdot", "DLdotp", "DLmove", "DLmovep", "DLdraw", "DLdrawp", "DLline", "DLlinep", "DLrect", "DLrectp",
    "DLrectfill", "DLrectfillp", "DLellipse", "DLellipsep", "DLellipsefill", "DLellipsefillp", "DLarc",
    "DLarcp", "DLarcfill", "DLarcfillp", "DLpoly", "DLpolyp", "DLpolyfill", "DLpolyfillp", "DLflood",
    "DLfloodp", "DLgetimage", "DLputimage", "DLprint", "DLclipwin", "DLclipwinp", "DLunclip", "DLtxfont",
    "DLtxcenter", "DLtxcolor", "DLstartplot", "DLsetplotmap", "DLglBegin", "DLglEnd", "DLglLineWidth",
    "DLglColor4", "DLglLineList", "DLglBoundBox", "DLglColorIndexedVerts", "DLglVertIndexedCells",
    "DLglVertIndexedLines", "DLlast",
};

namespace draw_list {

namespace {

constexpr float kSmallSizeLimit = 16;      // sizes below this are stored in eighths
constexpr float kEighths = 8;
// Bit 15, just above the three weight bits, tells font_size which unit the size byte is in.
constexpr uint32_t kSmallSizeBit = 0x8000;
constexpr float kLargestPackedSize = 65535;   // larger sizes are cut to 8 bits from here

}  // namespace

// Copies the bits unchanged, so a float comes back from its word exactly.
uint32_t float_word(float value) { return std::bit_cast<uint32_t>(value); }
float word_float(uint32_t word) { return std::bit_cast<float>(word); }

uint32_t pack_font(int face, int weight, int angle, float size) {
    // Written as a negated comparison so that a NaN size also becomes the minimum.
    if (!(size >= kMinFontSize)) size = kMinFontSize;   // 0 would leave the replay no text height
    size = std::min(size, kLargestPackedSize);           // keeps the conversion defined
    uint32_t size_bits = size < kSmallSizeLimit ? (static_cast<uint32_t>(size * kEighths) & 0xFF) << 16 | kSmallSizeBit
                                                : (static_cast<uint32_t>(size) & 0xFF) << 16;
    // Face is in bits 24-31, size in 16-23, the eighths mark in 15, weight in 12-14 and angle in
    // 0-11. Face 1, weight 4, angle 90 and size 10.5 (84 eighths) give 0x0154C05A. Fractions are
    // cut: 10.3 reads back as 10.25 and 16.7 as 16.
    return (static_cast<uint32_t>(face) & 0xFF) << 24 | size_bits | (static_cast<uint32_t>(weight) & 7) << 12 |
           (static_cast<uint32_t>(angle) & 0xFFF);
}

float font_size(uint32_t word) {
    float size = static_cast<float>((word >> 16) & 0xFF);
    return word & kSmallSizeBit ? size / kEighths : size;
}

}  // namespace draw_list

using draw_list::kBlockWords;

// ---- life of a list ----

void DrawList::init() {
    // The pointers are dropped without freeing anything, so init is for a list that holds no
    // blocks.
    display_head = display_cursor = load_head = load_tail = merge_cursor = nullptr;
    display_blocks = load_blocks = 0;
    viewport = SRect2{0, 0, 1, 1};
    zoom.reset();
    uflag = 0;
    std::fill(std::begin(plot_map), std::end(plot_map), 0.0f);
    device_rect = DeviceRect{};
    owner = find_thread_context(-1);
}

DrawBlock* DrawList::new_block() {
    auto* block = new DrawBlock;   // the words are written before they are read
    // Charged to the list's owner, not to whichever thread is calling; free_chain returns the same
    // amount to the same owner.
    container::charge(owner, kBlockBytes);
    return block;
}

void DrawList::free_chain(DrawBlock* head) {
    while (head) {
        // The link is read before the block is deleted. Callers reset their own head, cursor and
        // count afterwards.
        DrawBlock* next = head->next;
        delete head;
        container::charge(owner, -kBlockBytes);
        head = next;
    }
}

void DrawList::clear_display() {
    free_chain(display_head);
    display_head = display_cursor = nullptr;
    display_blocks = 0;
}

void DrawList::clear_load() {
    free_chain(load_head);
    load_head = load_tail = merge_cursor = nullptr;
    load_blocks = 0;
}

void DrawList::swap() {
    DrawBlock* old_head = display_head;
    uint16_t old_blocks = display_blocks;
    display_head = load_head;
    // The cursor goes to the tail, so further words are appended; a reader has to rewind first.
    display_cursor = load_tail;
    display_blocks = load_blocks;
    // The old display chain is parked in the load fields only for clear_load to free it, which
    // follows the links from the head; load_tail need not be the real tail here.
    load_head = load_tail = old_head;
    load_blocks = old_blocks;
    clear_load();
}

void DrawList::merge() {
    if (!load_head) return;
    // The load chain is read with its own cursor and index, because put_display moves
    // display_cursor while the words are copied.
    merge_cursor = load_head;
    merge_cursor->mindex = 0;
    // Counted, not ended by a zero word: data words are often 0 (a point at x = 0).
    for (int64_t n = load_words(); n > 0; --n) put_display(get_load());
    clear_load();
}

// ---- raw writers and readers ----

void DrawList::add_load_block() {
    DrawBlock* block = new_block();
    if (!load_tail) {
        load_head = block;
    } else {
        load_tail->next = block;
        block->prior = load_tail;
    }
    load_tail = block;
    ++load_blocks;
}

int DrawList::put_display(uint32_t word) {
    // Appends at the true end even when a reader stopped early on an earlier block.
    if (display_cursor)
        while (display_cursor->next) display_cursor = display_cursor->next;
    // A new block is started only when a word needs it, so an operation may begin in one block and
    // end in the next; the readers cross over in get.
    if (!display_cursor || display_cursor->windex == kBlockWords) {
        DrawBlock* block = new_block();
        if (!display_cursor) {
            display_head = block;
        } else {
            display_cursor->next = block;
            block->prior = display_cursor;
        }
        display_cursor = block;
        ++display_blocks;
    }
    display_cursor->words[display_cursor->windex] = word;
    // Returns the word's index within its block, not within the whole list.
    return display_cursor->windex++;
}

// The code takes the low 16 bits and the count the high 16. A line, at position 13 in kDLopNames
// with 4 words, has the header 0x0004000D.
void DrawList::put_header(int op, uint32_t count) {
    if (count <= draw_list::kShortCountLimit)
        put(static_cast<uint32_t>(op) | count << 16);
    else
        put_long_header(op, count);
}

void DrawList::put_long_header(int op, uint32_t count) {
    // The mark fills the place of the count, and the real count follows in a word of its own;
    // get_header recognises it as 0xFFFF.
    put(static_cast<uint32_t>(op) | draw_list::kLongHeaderMark);
    put(count);
}

void DrawList::rewind() {
    display_cursor = display_head;
    // Only the first block's index is reset here; get resets each later one as it enters the
    // block.
    if (display_head) display_head->rindex = 0;
}

uint32_t DrawList::get() {
    DrawBlock* block = display_cursor;
    if (!block) return 0;
    // A loop, so that empty blocks are passed over. At the end of the list get returns 0, which a
    // stored zero can also be; get_header then yields code 0, DLend, with count 0.
    while (block->rindex >= block->windex) {
        if (!block->next) return 0;
        block = block->next;
        block->rindex = 0;
        display_cursor = block;
    }
    return block->words[block->rindex++];
}

int DrawList::get_header(uint32_t& count) {
    uint32_t word = get();
    count = word >> 16;
    if (count == 0xFFFF) count = get();
    return static_cast<int>(word & 0xFFFF);
}

uint32_t DrawList::get_load() {
    DrawBlock* block = merge_cursor;
    if (!block) return 0;
    while (block->mindex >= block->windex) {
        if (!block->next) return 0;
        block = block->next;
        block->mindex = 0;
        merge_cursor = block;
    }
    return block->words[block->mindex++];
}

int64_t DrawList::load_words() const {
    int64_t n = 0;
    for (const DrawBlock* b = load_head; b; b = b->next) n += b->windex;
    return n;
}

int64_t DrawList::display_words() const {
    int64_t n = 0;
    for (const DrawBlock* b = display_head; b; b = b->next) n += b->windex;
    return n;
}

// ---- typed writers ----

void DrawList::put_point(int op, const SPoint& p) {
    put_header(op, 2);
    put_float(p.x);
    put_float(p.y);
}

// Signed coordinates keep their bit pattern: -5 is stored as 0xFFFFFFFB, and the readers' cast to
// int32_t gives -5 again.
void DrawList::put_pixel(int op, const LPoint& p) {
    put_header(op, 2);
    put(static_cast<uint32_t>(p.x));
    put(static_cast<uint32_t>(p.y));
}

void DrawList::line(const SPoint& a, const SPoint& b) {
    put_header(DLline, 4);
    put4(a.x, a.y, b.x, b.y);
}

void DrawList::linep(const LPoint& a, const LPoint& b) {
    put_header(DLlinep, 4);
    put4_words(static_cast<uint32_t>(a.x), static_cast<uint32_t>(a.y), static_cast<uint32_t>(b.x),
               static_cast<uint32_t>(b.y));
}

void DrawList::put_rectf(const SRect2& rect, int op) {
    put_header(op, 4);
    put4(rect.x0, rect.y0, rect.x1, rect.y1);
}

void DrawList::put_rect(const LRect& rect, int op) {
    put_header(op, 4);
    put4_words(static_cast<uint32_t>(rect.x0), static_cast<uint32_t>(rect.y0), static_cast<uint32_t>(rect.x1),
               static_cast<uint32_t>(rect.y1));
}

void DrawList::put_arc(const SRect2& rect, int op, float start, float end) {
    put_header(op, 6);
    put4(rect.x0, rect.y0, rect.x1, rect.y1);
    put_float(start);
    put_float(end);
}

void DrawList::put_arcp(const LRect& rect, int op, float start, float end) {
    put_header(op, 6);
    put4_words(static_cast<uint32_t>(rect.x0), static_cast<uint32_t>(rect.y0), static_cast<uint32_t>(rect.x1),
               static_cast<uint32_t>(rect.y1));
    put_float(start);
    put_float(end);
}

void DrawList::put_poly(const SPointVector& points, int op) {
    int n = points.length();
    // Long lists are cut into records of at most kMaxPolyPoints points, and an empty list writes
    // none. The header counts words, two per point.
    for (int first = 1; first <= n;) {
        int count = std::min(n - first + 1, draw_list::kMaxPolyPoints);
        put_header(op, static_cast<uint32_t>(2 * count));
        for (int i = first; i < first + count; ++i) {
            put_float(points[i].x);
            put_float(points[i].y);
        }
        first += count;
    }
}

void DrawList::put_polyp(const LPointVector& points, int op) {
    int n = points.length();
    for (int first = 1; first <= n;) {
        int count = std::min(n - first + 1, draw_list::kMaxPolyPoints);
        put_header(op, static_cast<uint32_t>(2 * count));
        for (int i = first; i < first + count; ++i) {
            put(static_cast<uint32_t>(points[i].x));
            put(static_cast<uint32_t>(points[i].y));
        }
        first += count;
    }
}

void DrawList::flood(const SPoint& p, uint16_t colour) {
    put_header(DLflood, 3);
    put(colour);
    put_float(p.x);
    put_float(p.y);
}

void DrawList::floodp(const LPoint& p, uint16_t colour) {
    put_header(DLfloodp, 3);
    put3(colour, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y));
}

void DrawList::txcenter(float h, float v) {
    put_header(DLtxcenter, 2);
    put_float(h);
    put_float(v);
}

void DrawList::print(const char* text) {
    if (!text || !*text) return;
    int n = static_cast<int>(std::min(std::strlen(text), size_t{draw_list::kMaxTextBytes}));
    // Leaves room for at least one zero byte, by which get_text finds the end: 3 bytes take 1
    // word, 4 bytes take 2.
    int words = (n + 4) / 4;
    put_header(DLprint, static_cast<uint32_t>(words));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int w = 0; w < words; ++w) {
        uint32_t word = 0;
        // The first character goes into the lowest byte, whatever the machine's byte order: "AB"
        // becomes 0x00004241. Reading through unsigned char keeps bytes above 127 from spreading
        // their sign.
        for (int b = 0; b < 4 && 4 * w + b < n; ++b) word |= uint32_t{bytes[4 * w + b]} << (8 * b);
        put(word);
    }
}

void DrawList::setplotmap(uint8_t flags, float x0, float y0, float w, float h) {
    put_header(DLsetplotmap, 5);
    put(flags | draw_list::kPlotMapWriterFlag);
    put4(x0, y0, w, h);
}

void DrawList::put4(float a, float b, float c, float d) {
    put_float(a);
    put_float(b);
    put_float(c);
    put_float(d);
}

// Writes bare words without a header, as do put_points3, put_points4, put_triples and put_pairs;
// the caller has to put a header with the matching count first.
void DrawList::put_words(const LVector& words) {
    for (int32_t w : words) put(static_cast<uint32_t>(w));
}

void DrawList::put_points3(const SPoint3Vector& points) {
    for (const SPoint3& p : points) {
        put_float(p.x);
        put_float(p.y);
        put_float(p.z);
    }
}

void DrawList::put_points4(const SPoint4Vector& points) {
    for (const SPoint4& p : points) {
        put_float(p.x);
        put_float(p.y);
        put_float(p.z);
        // Unlike x, y and z, w is stored as an integer, so 2.7 becomes 2, and it has to fit an
        // int32_t. get_points4 converts it back the same way.
        put(static_cast<uint32_t>(static_cast<int32_t>(p.w)));
    }
}

void DrawList::put_triples(const LPoint3Vector& triples) {
    for (const LPoint3& t : triples)
        put3(static_cast<uint32_t>(t.x), static_cast<uint32_t>(t.y), static_cast<uint32_t>(t.z));
}

void DrawList::put_pairs(const LPointVector& pairs) {
    for (const LPoint& p : pairs) {
        put(static_cast<uint32_t>(p.x));
        put(static_cast<uint32_t>(p.y));
    }
}

// ---- typed readers ----

void DrawList::get3(uint32_t& a, uint32_t& b, uint32_t& c) {
    // Separate statements fix the order of the reads; as arguments of one call they could be
    // evaluated in any order.
    a = get();
    b = get();
    c = get();
}

void DrawList::get4(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    a = get();
    b = get();
    c = get();
    d = get();
}

void DrawList::get_rect(LRect& rect) {
    rect.x0 = static_cast<int32_t>(get());
    rect.y0 = static_cast<int32_t>(get());
    rect.x1 = static_cast<int32_t>(get());
    rect.y1 = static_cast<int32_t>(get());
}

void DrawList::get_rectf(SRect2& rect) {
    rect.x0 = get_float();
    rect.y0 = get_float();
    rect.x1 = get_float();
    rect.y1 = get_float();
}

void DrawList::get_floats(SVector& values, int n) {
    // A vector of the right length is reused as it is. Elements are numbered from 1, and past the
    // end of the list they are filled with 0.
    if (values.length() != n) values.resize(n);
    for (int i = 1; i <= n; ++i) values[i] = get_float();
}

void DrawList::get_ints(LVector& values, int n) {
    if (values.length() != n) values.resize(n);
    for (int i = 1; i <= n; ++i) values[i] = static_cast<int32_t>(get());
}

void DrawList::get_points3(SPoint3Vector& points, int n) {
    if (points.length() != n) points.resize(n);
    for (int i = 1; i <= n; ++i) {
        points[i].x = get_float();
        points[i].y = get_float();
        points[i].z = get_float();
    }
}

void DrawList::get_points4(SPoint4Vector& points, int n) {
    if (points.length() != n) points.resize(n);
    for (int i = 1; i <= n; ++i) {
        points[i].x = get_float();
        points[i].y = get_float();
        points[i].z = get_float();
        points[i].w = static_cast<float>(static_cast<int32_t>(get()));
    }
}

void DrawList::get_triples(LPoint3Vector& triples, int n) {
    if (triples.length() != n) triples.resize(n);
    for (int i = 1; i <= n; ++i) {
        triples[i].x = static_cast<int32_t>(get());
        triples[i].y = static_cast<int32_t>(get());
        triples[i].z = static_cast<int32_t>(get());
    }
}

void DrawList::get_pairs(LPointVector& pairs, int n) {
    if (pairs.length() != n) pairs.resize(n);
    for (int i = 1; i <= n; ++i) {
        pairs[i].x = static_cast<int32_t>(get());
        pairs[i].y = static_cast<int32_t>(get());
    }
}

void DrawList::get_poly(SPointVector& points, uint32_t count) {
    // count is in words, as in the header, while n is in points.
    int n = static_cast<int>(count / 2);
    points.resize(0, std::max(points.capacity(), static_cast<int>(count)));
    for (int i = 0; i < n; ++i) {
        SPoint p;
        p.x = get_float();
        p.y = get_float();
        points.push(p);
    }
    // An odd word left over is read and dropped, so that the next read starts at a header: a count
    // of 7 gives 3 points and one dropped word.
    if (count % 2) get();
}

void DrawList::get_poly_pixels(LPointVector& points, uint32_t count) {
    int n = static_cast<int>(count / 2);
    points.resize(0, std::max(points.capacity(), static_cast<int>(count)));
    for (int i = 0; i < n; ++i) {
        LPoint p;
        p.x = static_cast<int32_t>(get());
        p.y = static_cast<int32_t>(get());
        points.push(p);
    }
    if (count % 2) get();
}

void DrawList::get_text(BString& text, uint32_t n) {
    // The extra byte stays zero, so strlen stops even when all 256 words are full of text.
    char bytes[4 * 256 + 1] = {};   // at most 64 words are ever written; the rest is skipped
    uint32_t kept = std::min<uint32_t>(n, 256);
    for (uint32_t w = 0; w < kept; ++w) {
        uint32_t word = get();
        for (int b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<char>((word >> (8 * b)) & 0xFF);
    }
    skip(n - kept);
    // The bytes before the first zero: every word but the last is full.
    text.assign_text(bytes, static_cast<int>(std::strlen(bytes)));
}

void DrawList::skip(uint32_t n) {
    // Goes through get, so that it crosses block ends and moves the shared cursor as ordinary
    // reading does.
    for (uint32_t i = 0; i < n; ++i) get();
}
