// DrawList: the device-independent record of a picture, a growing sequence of 32-bit
// words in which every drawing call is one record: a header word (op in bits 0-15, data
// word count in bits 16-31) and its data words. Points are unit coordinates, 32-bit
// floats in the list's unit square (x right, y up, both 0 to 1); the ops ending in p
// carry device pixels instead (x right, y down). Each list holds two chains of word
// blocks: the load list that the drawing thread appends to while it builds the next
// frame, and the display list that is shown, saved and exported. swap makes the load
// list the display list, merge appends it to the display list.
//
//     list.pencolor(3);
//     list.line(SPoint{0, 0}, SPoint{1, 1});   // into the load list
//     list.swap();                             // on the main thread: now shown
//
// Only the main thread reads, swaps, merges and frees display lists (PageList sends
// the other threads' requests through the task queue). The saved form, written into
// plot files and read back by the viewer, is DLstartplot with the list id, the display
// list's records as they stand, and a closing 0 word.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/float_vector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/containers/rectangles.h"
#include "baselib/runtime/bstring.h"
#include "drawing/zoom_box.h"

class BFile;
struct ThreadContext;

// The operation codes; keep in step with kDLopNames. Ops above DLglVertIndexedLines
// are illegal in a list; DLlast is never written.
enum DLop : uint16_t {
    DLend = 0,
    DLpenwidthop = 1,
    DLpenstyleop = 2,
    DLpencolorop = 3,
    DLbrushcolorop = 4,
    DLcolorop = 5,
    DLcolorop6 = 6,
    DLdot = 7,
    DLdotp = 8,
    DLmove = 9,
    DLmovep = 10,
    DLdraw = 11,
    DLdrawp = 12,
    DLline = 13,
    DLlinep = 14,
    DLrect = 15,
    DLrectp = 16,
    DLrectfill = 17,
    DLrectfillp = 18,
    DLellipse = 19,
    DLellipsep = 20,
    DLellipsefill = 21,
    DLellipsefillp = 22,
    DLarc = 23,
    DLarcp = 24,
    DLarcfill = 25,
    DLarcfillp = 26,
    DLpoly = 27,
    DLpolyp = 28,
    DLpolyfill = 29,
    DLpolyfillp = 30,
    DLflood = 31,
    DLfloodp = 32,
    DLgetimage = 33,
    DLputimage = 34,
    DLprint = 35,
    DLclipwin = 36,
    DLclipwinp = 37,
    DLunclip = 38,
    DLtxfont = 39,
    DLtxcenter = 40,
    DLtxcolor = 41,
    DLstartplot = 42,
    DLsetplotmap = 43,
    DLglBegin = 44,
    DLglEnd = 45,
    DLglLineWidth = 46,
    DLglColor4 = 47,
    DLglLineList = 48,
    DLglBoundBox = 49,
    DLglColorIndexedVerts = 50,
    DLglVertIndexedCells = 51,
    DLglVertIndexedLines = 52,
    DLlast = 53,
};
constexpr int kDLopCount = DLlast + 1;
constexpr int kLastLegalOp = DLglVertIndexedLines;
// The op names of the text dump, indexed by op; keep in step with DLop.
extern const char* const kDLopNames[kDLopCount];

namespace draw_list {

constexpr int kBlockWords = 32768;
constexpr uint32_t kShortCountLimit = 0xFFFE;       // larger counts take the long header
constexpr uint32_t kLongHeaderMark = 0xFFFF0000u;   // op | mark, then the count word
constexpr int kMaxPolyPoints = 16383;                // points of one polygon record
constexpr int kMaxTextBytes = 255;                   // bytes of one DLprint record
constexpr uint32_t kSavedListHeader = DLstartplot | (1u << 16);   // 0x0001002A
constexpr uint32_t kOpaqueTextBit = 0x10000;         // DLtxcolor: opaque text background
constexpr uint32_t kPlotMapWriterFlag = 8;           // always set in a DLsetplotmap flag word
constexpr float kMinFontSize = 0.125f;               // the smallest size the font word holds

// The font word of DLtxfont: face in bits 24-31, size in bits 16-23 (eighths below 16,
// marked by bit 15), weight in bits 12-14, angle in degrees in bits 0-11. A size below
// 1/8 (or not a number) is packed as 1/8.
uint32_t pack_font(int face, int weight, int angle, float size);
// The size a font word holds.
float font_size(uint32_t word);
inline int font_face(uint32_t word) { return static_cast<int>(word >> 24); }
inline int font_weight(uint32_t word) { return static_cast<int>((word >> 12) & 7); }
inline int font_angle(uint32_t word) { return static_cast<int>(word & 0xFFF); }

uint32_t float_word(float value);
float word_float(uint32_t word);

}  // namespace draw_list

// One block of a chain, allocated whole (131096 bytes).
struct DrawBlock {
    DrawBlock* next = nullptr;
    DrawBlock* prior = nullptr;
    uint16_t windex = 0;   // words written
    uint16_t rindex = 0;   // next word to read
    uint16_t mindex = 0;   // next word to copy by merge
    uint32_t words[draw_list::kBlockWords];
};

// The last device mapping applied to a list by the page export: the device point of
// unit (0, 0) and the device size of the unit square.
struct DeviceRect {
    int32_t ox = 0;
    int32_t oy = 0;
    int32_t sx = 0;
    int32_t sy = 0;
};

class DrawList {
public:
    // Bytes charged to the owner for every block of either chain.
    static constexpr int64_t kBlockBytes = sizeof(DrawBlock);

    // An empty list owned by the calling thread (DrawList::init).
    DrawList() { init(); }
    // Frees both chains.
    ~DrawList() { clear(); }
    DrawList(const DrawList&) = delete;
    DrawList& operator=(const DrawList&) = delete;

    // ---- life of a list ----

    // Every field as new, the zoom reset, the calling thread recorded as owner; call it
    // on an empty list only.
    void init();
    void clear_display();
    void clear_load();
    void clear() {
        clear_display();
        clear_load();
    }
    // The load chain becomes the display chain; the old display chain is freed.
    void swap();
    // Appends every word of the load list to the display list, then frees the load list.
    void merge();
    bool is_empty() const { return display_head == nullptr; }
    void set_viewport(float x0, float y0, float x1, float y1) { viewport = SRect2{x0, y0, x1, y1}; }

    // ---- raw writers and readers ----

    // Appends one word to the load list; returns its index within its block.
    int put(uint32_t word) {
        if (!load_tail || load_tail->windex == draw_list::kBlockWords) add_load_block();
        load_tail->words[load_tail->windex] = word;
        return load_tail->windex++;
    }
    // Appends one word at the end of the display list.
    int put_display(uint32_t word);
    void put_header(int op, uint32_t count);
    void put_long_header(int op, uint32_t count);
    // Puts the reading position at the head of the display list.
    void rewind();
    // The next word of the display list; 0 at its end, the cursor left on the last block.
    uint32_t get();
    // Reads a header: returns the op, the count into count; the end reads as op 0, count 0.
    int get_header(uint32_t& count);
    // The next word of the load list for merge; 0 at its end.
    uint32_t get_load();

    // ---- typed writers: one record each into the load list ----

    void penwidth(uint16_t width) { put_op1(DLpenwidthop, width); }
    void penstyle(uint32_t style) { put_op1(DLpenstyleop, style); }
    void pencolor(uint16_t colour) { put_op1(DLpencolorop, colour); }
    void brushcolor(uint16_t colour) { put_op1(DLbrushcolorop, colour); }
    void color(uint16_t pen, uint16_t brush) { put_op1(DLcolorop, uint32_t{pen} << 16 | brush); }
    void move(const SPoint& p) { put_point(DLmove, p); }
    void draw(const SPoint& p) { put_point(DLdraw, p); }
    void movep(const LPoint& p) { put_pixel(DLmovep, p); }
    void drawp(const LPoint& p) { put_pixel(DLdrawp, p); }
    void line(const SPoint& a, const SPoint& b);
    void linep(const LPoint& a, const LPoint& b);
    // The op with the four corners (DLrect, DLrectfill, DLclipwin, the ellipse ops).
    void put_rectf(const SRect2& rect, int op);
    void put_rect(const LRect& rect, int op);
    void clipwin(const SRect2& rect) { put_rectf(rect, DLclipwin); }
    void clipwinp(const LRect& rect) { put_rect(rect, DLclipwinp); }
    // The op with the rectangle and the two angles (the arc ops).
    void put_arc(const SRect2& rect, int op, float start, float end);
    void put_arcp(const LRect& rect, int op, float start, float end);
    // DLpoly or DLpolyfill records of at most 16383 points; nothing for no points.
    void put_poly(const SPointVector& points, int op);
    void put_polyp(const LPointVector& points, int op);
    void flood(const SPoint& p, uint16_t colour);
    void floodp(const LPoint& p, uint16_t colour);
    void unclip() { put_header(DLunclip, 0); }
    void txfont(int face, int weight, int angle, float size) {
        put_op1(DLtxfont, draw_list::pack_font(face, weight, angle, size));
    }
    void txcenter(float h, float v);
    void txcolor(uint16_t colour, uint8_t opaque) {
        put_op1(DLtxcolor, colour | (opaque ? draw_list::kOpaqueTextBit : 0));
    }
    // DLprint of the text cut to 255 bytes; nothing for a null or empty text.
    void print(const char* text);
    void setplotmap(uint8_t flags, float x0, float y0, float w, float h);
    void glBegin(int kind) { put_op1(DLglBegin, static_cast<uint32_t>(kind)); }

    // ---- data words only, after a header written with put_header ----

    void put_float(float value) { put(draw_list::float_word(value)); }
    void put3(uint32_t a, uint32_t b, uint32_t c) { put(a), put(b), put(c); }
    void put4(float a, float b, float c, float d);
    void put4_words(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { put(a), put(b), put(c), put(d); }
    void put_words(const LVector& words);
    void put_points3(const SPoint3Vector& points);
    // x, y, z as floats and the colour index (w) as an integer word.
    void put_points4(const SPoint4Vector& points);
    void put_triples(const LPoint3Vector& triples);
    void put_pairs(const LPointVector& pairs);

    // ---- typed readers: continue from the reading position of the display list ----

    uint32_t get1() { return get(); }
    void get3(uint32_t& a, uint32_t& b, uint32_t& c);
    void get4(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d);
    void get_rect(LRect& rect);
    void get_rectf(SRect2& rect);
    float get_float() { return draw_list::word_float(get()); }
    void get_floats(SVector& values, int n);
    void get_ints(LVector& values, int n);
    void get_points3(SPoint3Vector& points, int n);
    void get_points4(SPoint4Vector& points, int n);
    void get_triples(LPoint3Vector& triples, int n);
    void get_pairs(LPointVector& pairs, int n);
    // count words as count / 2 points: the vector is emptied and the points pushed.
    void get_poly(SPointVector& points, uint32_t count);
    void get_poly_pixels(LPointVector& points, uint32_t count);
    // A DLprint record's n words as text: the bytes before the first zero byte.
    void get_text(BString& text, uint32_t n);
    // Skips n words.
    void skip(uint32_t n);

    // ---- saved form and dumps ----

    // These four take the list by pointer: a page's released list is null, and a null
    // list saves as an empty one.

    // The display list in its saved form: DLstartplot with the id, the records, 0. An op
    // above 52 raises the internal error "Illegal Drawlist OP".
    static void write_list(DrawList* list, BFile& stream, int id);
    // One saved list appended to the load list, its closing 0 word included; the stream
    // is left right after that word. The header errors are traps. A list that the file
    // does not hold whole and sound (a stream that ends inside it, an illegal op, a count
    // that is not the op's or that runs past the end of the file) is refused with
    // "Damaged plot file <path> at byte <offset>." naming the record; the whole records
    // before it stay in the load list.
    static void read_list(DrawList* list, BFile& stream, int id);
    // Text dump of the display list's records.
    static void write(DrawList* list, FILE* file, const char* name);
    // Text dump of the block chains.
    static void outline(const DrawList* list, FILE* file, const char* name);

    // The words of the load list (all blocks).
    int64_t load_words() const;
    int64_t display_words() const;

    DrawBlock* display_head = nullptr;
    DrawBlock* display_cursor = nullptr;
    DrawBlock* load_head = nullptr;
    DrawBlock* load_tail = nullptr;
    ThreadContext* owner = nullptr;
    DrawBlock* merge_cursor = nullptr;
    uint16_t display_blocks = 0;
    uint16_t load_blocks = 0;
    SRect2 viewport{0, 0, 1, 1};   // the list's place on the page, fractions of the page, y up
    ZoomBox zoom;
    uint16_t uflag = 0;            // flags of the last DLsetplotmap consumed
    float plot_map[4] = {};        // user window of the last DLsetplotmap consumed
    DeviceRect device_rect;

private:
    void put_op1(int op, uint32_t word) {
        put_header(op, 1);
        put(word);
    }
    void put_point(int op, const SPoint& p);
    void put_pixel(int op, const LPoint& p);
    void add_load_block();
    DrawBlock* new_block();
    void free_chain(DrawBlock* head);
    // Writes the header and data words of one display-list record to the stream.
    void copy_record(BFile& stream, int op, uint32_t count);
    void append_saved_records(BFile& stream);
};
