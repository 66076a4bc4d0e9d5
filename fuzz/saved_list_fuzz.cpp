// Fuzz target over the reader of saved display lists, the part of a plot file that
// holds the pictures: the bytes are saved lists one after another, read with
// DrawList::read_list under the id that the first one names and the ids after it, until
// the file ends or a list is refused. A refused list (an RTException) is an expected
// outcome. Every list that is read is checked: the reading stopped right after a closing
// 0 word, the records walk to that word with legal ops, and the list written out and
// read back holds the same words. A crash, hang, leak, sanitizer report or failed check
// is a fault.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"
#include "fuzz_support.h"

namespace {

constexpr int kBuffer = 4096;

const std::string& folder() { return fuzz_support::folder("saved-list-fuzz"); }

void check(bool holds) {
    if (!holds) __builtin_trap();
}

std::vector<uint32_t> display_words(DrawList& list) {
    std::vector<uint32_t> words;
    list.rewind();
    for (int64_t n = list.display_words(); n > 0; --n) words.push_back(list.get());
    return words;
}

// The records of the display list walk from its head to the closing word.
void check_records(DrawList& list) {
    list.rewind();
    int64_t walked = 0;
    for (;;) {
        uint32_t count = 0;
        const int op = list.get_header(count);
        walked += 1 + (count > draw_list::kShortCountLimit ? 1 : 0);
        check(op >= 0 && op <= kLastLegalOp);
        if (op == DLend) break;
        check(count <= list.display_words() - walked);
        list.skip(count);
        walked += count;
    }
    check(walked == list.display_words());
}

// Writes the list and reads it back: the same words.
void check_round_trip(DrawList& list, int id) {
    const std::string path = folder() + "again.bin";
    {
        BFile out;
        out.create(kBuffer, path.c_str());
        DrawList::write_list(&list, out, id);
        out.close_write();
    }
    DrawList again;
    BFile in;
    check(in.open(kBuffer, path.c_str()));
    DrawList::read_list(&again, in, id);
    again.swap();
    check(display_words(again) == display_words(list));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    const std::string path = folder() + "lists.bin";
    fuzz_support::write_file(path, data, size);
    int32_t id = 0;
    if (size >= 8) std::memcpy(&id, data + 4, sizeof id);
    BFile in;
    if (!in.open(kBuffer, path.c_str())) return 0;
    try {
        while (in.tell() < static_cast<int64_t>(size)) {
            DrawList list;
            DrawList::read_list(&list, in, id);
            const int64_t end = in.tell();
            uint32_t last = 1;
            check(end >= 12 && end <= static_cast<int64_t>(size));
            std::memcpy(&last, data + end - 4, sizeof last);
            check(last == 0);
            list.swap();
            check_records(list);
            check_round_trip(list, id);
            if (id == INT32_MAX) break;
            ++id;
        }
    } catch (const RTException&) {
        // the list was refused
    }
    return 0;
}
