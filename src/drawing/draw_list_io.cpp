// The saved form of a display list (plot files) and its two text dumps.
#include <cinttypes>
#include <iterator>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/draw_list.h"

namespace {

// The header word and, for a long count, the count word, as the list holds them.
void write_header(BFile& stream, int op, uint32_t count) {
    if (count <= draw_list::kShortCountLimit) {
        stream.write_int(static_cast<int32_t>(static_cast<uint32_t>(op) | count << 16));
    } else {
        stream.write_int(static_cast<int32_t>(static_cast<uint32_t>(op) | draw_list::kLongHeaderMark));
        stream.write_int(static_cast<int32_t>(count));
    }
}

uint32_t read_word(BFile& stream) { return static_cast<uint32_t>(stream.read_int()); }

// The data words of a record as the writers lay them out: a multiple of `step` from
// `least` to `most`. The OpenGL lists and the ops without a writer are bounded by the
// file alone.
struct RecordShape {
    uint32_t least, most, step;
};
constexpr RecordShape fixed(uint32_t words) { return {words, words, 1}; }
constexpr RecordShape kAnyShape{0, UINT32_MAX, 1};
constexpr RecordShape kPolyShape{0, 2 * draw_list::kMaxPolyPoints, 2};
constexpr RecordShape kTextShape{0, (draw_list::kMaxTextBytes + 4) / 4, 1};
constexpr RecordShape kNever{1, 0, 1};
// Indexed by op; keep in step with DLop.
constexpr RecordShape kRecordShapes[] = {
    fixed(0),    // DLend: the list's end
    fixed(1),    // DLpenwidthop
    fixed(1),    // DLpenstyleop
    fixed(1),    // DLpencolorop
    fixed(1),    // DLbrushcolorop
    fixed(1),    // DLcolorop
    fixed(1),    // DLcolorop6
    kAnyShape,   // DLdot: no meaning
    kAnyShape,   // DLdotp: no meaning
    fixed(2),    // DLmove
    fixed(2),    // DLmovep
    fixed(2),    // DLdraw
    fixed(2),    // DLdrawp
    fixed(4),    // DLline
    fixed(4),    // DLlinep
    fixed(4),    // DLrect
    fixed(4),    // DLrectp
    fixed(4),    // DLrectfill
    fixed(4),    // DLrectfillp
    fixed(4),    // DLellipse
    fixed(4),    // DLellipsep
    fixed(4),    // DLellipsefill
    fixed(4),    // DLellipsefillp
    fixed(6),    // DLarc
    fixed(6),    // DLarcp
    fixed(6),    // DLarcfill
    fixed(6),    // DLarcfillp
    kPolyShape,  // DLpoly
    kPolyShape,  // DLpolyp
    kPolyShape,  // DLpolyfill
    kPolyShape,  // DLpolyfillp
    fixed(3),    // DLflood
    fixed(3),    // DLfloodp
    kAnyShape,   // DLgetimage
    kAnyShape,   // DLputimage
    kTextShape,  // DLprint
    fixed(4),    // DLclipwin
    fixed(4),    // DLclipwinp
    fixed(0),    // DLunclip
    fixed(1),    // DLtxfont
    fixed(2),    // DLtxcenter
    fixed(1),    // DLtxcolor
    kNever,      // DLstartplot: only before a list
    fixed(5),    // DLsetplotmap
    fixed(1),    // DLglBegin
    fixed(0),    // DLglEnd
    fixed(1),    // DLglLineWidth
    fixed(4),    // DLglColor4
    kAnyShape,   // DLglLineList
    fixed(6),    // DLglBoundBox
    kAnyShape,   // DLglColorIndexedVerts
    kAnyShape,   // DLglVertIndexedCells
    kAnyShape,   // DLglVertIndexedLines
};
static_assert(std::size(kRecordShapes) == kLastLegalOp + 1);

bool record_fits_op(int op, uint32_t count) {
    if (op < 0 || op > kLastLegalOp) return false;
    const RecordShape& shape = kRecordShapes[op];
    return count >= shape.least && count <= shape.most && count % shape.step == 0;
}

// A list that the file cannot hold as saved: refused with the place of the record (or
// of the list header) at which it went wrong.
[[noreturn]] void damaged(const BFile& stream, int64_t offset) {
    throw RTException(format_text("Damaged plot file %s at byte %lld.", stream.path().c_str(),
                                  static_cast<long long>(offset)).c_str(),
                      stop_exec);
}

// The bytes of the file from the reading position on.
int64_t bytes_left(const BFile& stream) { return stream.at_end() ? 0 : stream.file_size() - stream.tell(); }

}  // namespace

void DrawList::copy_record(BFile& stream, int op, uint32_t count) {
    write_header(stream, op, count);
    for (uint32_t i = 0; i < count; ++i) stream.write_int(static_cast<int32_t>(get()));
}

void DrawList::write_list(DrawList* list, BFile& stream, int id) {
    TRACE("DrawList::write_list");
    stream.write_int(static_cast<int32_t>(draw_list::kSavedListHeader));
    stream.write_int(id);
    if (list && list->display_head) {
        list->rewind();
        for (;;) {
            uint32_t count = 0;
            int op = list->get_header(count);
            if (op == DLend) break;
            if (op > kLastLegalOp) exec_error("Illegal Drawlist OP");
            list->copy_record(stream, op, count);
        }
    }
    stream.write_int(DLend);
}

void DrawList::read_list(DrawList* list, BFile& stream, int id) {
    TRACE("DrawList::read_list");
    const int64_t start = stream.tell();
    if (bytes_left(stream) < 8) damaged(stream, start);
    if ((read_word(stream) & 0xFFFF) != DLstartplot) rt_trap("Bad View Header : Op not DLstartplot");
    if (stream.read_int() != id) rt_trap("Bad View Header : u != xid");
    if (!list) rt_trap("Bad Drawlist");
    list->append_saved_records(stream);
}

// Each record is checked before it is copied: its op must be legal with that count of
// data words, and the words must lie within the file. So the load list only ever
// receives whole records, and a count that a damaged file holds is never followed
// beyond the file.
void DrawList::append_saved_records(BFile& stream) {
    const int64_t file_end = stream.tell() + bytes_left(stream);   // the file's size, looked up once
    auto left = [&] { return stream.at_end() ? 0 : file_end - stream.tell(); };
    for (;;) {
        const int64_t at = stream.tell();
        if (left() < 4) damaged(stream, at);
        const uint32_t word = read_word(stream);
        const int op = static_cast<int>(word & 0xFFFF);
        uint32_t count = word >> 16;
        if (count == 0xFFFF) {
            if (left() < 4) damaged(stream, at);
            count = read_word(stream);
        }
        if (!record_fits_op(op, count)) damaged(stream, at);
        if (op == DLend) {
            put_header(DLend, 0);
            return;
        }
        if (count > static_cast<uint64_t>(left()) / 4) damaged(stream, at);
        put_header(op, count);
        for (uint32_t i = 0; i < count; ++i) put(read_word(stream));
    }
}

void DrawList::write(DrawList* list, FILE* file, const char* name) {
    TRACE("DrawList::write");
    outline(list, file, name);
    if (list && list->display_head) {
        list->rewind();
        for (;;) {
            uint32_t count = 0;
            int op = list->get_header(count);
            if (op == DLend) break;
            std::fprintf(file, "%d ", op);
            if (op > kLastLegalOp) {
                std::fprintf(file, "Illegal Drawlist OP %d\n", op);
                continue;
            }
            std::fprintf(file, "%s(%d) ", kDLopNames[op], static_cast<int>(count));
            for (uint32_t i = 0; i < count; ++i) std::fprintf(file, "%x ", list->get());
            std::fputc('\n', file);
        }
        std::fprintf(file, "%s\n", kDLopNames[DLend]);
    }
    std::fprintf(file, "End Drawlist\n");
}

void DrawList::outline(const DrawList* list, FILE* file, const char* name) {
    std::fprintf(file, "DrawList::outline %s(%p)\n", name ? name : "", static_cast<const void*>(list));
    if (!list) return;
    std::fprintf(file, "LOAD LIST (%d Buffers) uflag=%x:\n", list->load_blocks, list->uflag);
    for (const DrawBlock* b = list->load_head; b; b = b->next)
        std::fprintf(file, "  LBLOCK(%p) Prior=%p Next=%p windex=%d rindex=%d\n", static_cast<const void*>(b),
                     static_cast<const void*>(b->prior), static_cast<const void*>(b->next), b->windex, b->rindex);
    std::fprintf(file, "DISPLAY LIST (%d Buffers):\n", list->display_blocks);
    for (const DrawBlock* b = list->display_head; b; b = b->next)
        std::fprintf(file, "  DBLOCK(%p) Prior=%p Next=%p windex=%d rindex=%d\n", static_cast<const void*>(b),
                     static_cast<const void*>(b->prior), static_cast<const void*>(b->next), b->windex, b->rindex);
}
