// The saved form of a display list (plot files) and its two text dumps.
#include <cinttypes>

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
    if ((read_word(stream) & 0xFFFF) != DLstartplot) rt_trap("Bad View Header : Op not DLstartplot");
    if (stream.read_int() != id) rt_trap("Bad View Header : u != xid");
    if (!list) rt_trap("Bad Drawlist");
    list->append_saved_records(stream);
}

void DrawList::append_saved_records(BFile& stream) {
    for (;;) {
        uint32_t word = read_word(stream);
        uint32_t count = word >> 16;
        if (count == 0xFFFF) count = read_word(stream);
        // A stream that ends inside the list reads as zeros from there on: the list is
        // closed at that point rather than filled up to a count the file never held.
        if (stream.at_end()) break;
        int op = static_cast<int>(word & 0xFFFF);
        put_header(op, count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t data = read_word(stream);
            if (stream.at_end()) {
                put_header(DLend, 0);
                return;
            }
            put(data);
        }
        if (op == DLend) return;
    }
    put_header(DLend, 0);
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
