// Fuzz target over the viewer's reader of plot files (".pg8"): the bytes are a whole
// plot file, opened as the viewer opens it, indexed group by group until the end or
// the first damage, and every indexed group read again record by record. Every group of
// the index is checked: its offset lies inside the file and after the one before, its
// slots lie within the header's plot count, and it reads again whole. A crash, hang,
// leak, sanitizer report or failed check is a fault.
#include <cstdint>
#include <string>

#include "WxW/view_file.h"
#include "baselib/runtime/bfile.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"
#include "fuzz_support.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

class ListReader : public PlotRecordSink {
public:
    void take(const PlotRecord& record, BFile& file) override {
        for (int k = 0; k < 4; ++k) {
            DrawList list;
            DrawList::read_list(&list, file, 4 * record.slot + k);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    const std::string path = fuzz_support::folder("plot-file-fuzz") + "plate.pg8";
    fuzz_support::write_file(path, data, size);
    PlotFileReader reader;
    try {
        if (!reader.open(path.c_str(), 8).empty()) return 0;
    } catch (const RTException&) {
        return 0;
    }
    while (reader.index_next()) {
    }
    int64_t before = -1;
    ListReader sink;
    for (int g = 1; g <= reader.group_count(); ++g) {
        const PlotGroup& group = reader.group(g);
        check(group.offset > before && group.offset < static_cast<int64_t>(size));
        before = group.offset;
        for (int slot : group.slots) check(slot >= 1 && slot <= reader.header().plot_count);
        check(reader.read_group(g, sink));
    }
    return 0;
}
