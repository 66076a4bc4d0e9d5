// A plot file written with the run's writers (the header and the saved lists) for the
// viewer's tests: two plot slots, groups of given stage, time and slots, empty lists
// (or the lists a writer gives) in records of kind 1 (or the kind given).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "drawing/draw_list.h"
#include "run/plot_file_header.h"
#include "support/temp_folder.h"

namespace test_support {

struct GroupSpec {
    int stage;
    double time;
    std::vector<int> slots;
};

// Where the pieces of the last group landed, for the damage cases.
struct Layout {
    std::vector<int64_t> group_offsets;
    int64_t last_record = 0;   // the slot word of the last group's last record
    int64_t last_list = 0;     // the first list of that record
    int64_t last_end = 0;      // the last group's end word
};

class PlotFile {
public:
    // The four lists of a record: empty ones unless the writer is given.
    using ListWriter = std::function<void(BFile& file, int slot)>;

    PlotFile(uint16_t time_flag, uint16_t stages, const std::vector<GroupSpec>& groups, bool swapped = false,
             const char* banner = "Calydor 8.00", uint16_t kind = 1, ListWriter lists = {})
        : path_(folder_.path("plate.pg8")), kind_(kind), lists_(std::move(lists)) {
        BFile file;
        file.set_swap_flag(swapped);
        file.create(4096, path_.c_str());
        PlotFileHeader header;
        header.banner = banner;
        header.title = "plate";
        header.plot_count = 2;
        header.time_flag = time_flag;
        header.stage_count = stages;
        header.write(file);
        int cycle = 10;
        for (const GroupSpec& group : groups) write_group(file, group, cycle++);
        file.close_write();
    }

    const std::string& path() const { return path_; }
    const Layout& layout() const { return layout_; }
    std::string bytes() const { return folder_.read("plate.pg8"); }
    void rewrite(const std::string& bytes) const { folder_.write("plate.pg8", bytes); }

private:
    void write_group(BFile& file, const GroupSpec& group, int cycle) {
        layout_.group_offsets.push_back(file.tell());
        file.write_int(100 + cycle);   // nodes
        file.write_int(50 + cycle);    // cells
        file.write_double(1e-3 * cycle);
        file.write_double(group.time);
        file.write_int(cycle);
        file.write_int(7);   // the stage value
        file.write_ushort(static_cast<uint16_t>(group.stage));
        file.write_ushort(1);   // grid
        file.write_ushort(static_cast<uint16_t>(group.slots.size()));
        file.write_ushort(0);
        for (int slot : group.slots) {
            layout_.last_record = file.tell();
            file.write_ushort(static_cast<uint16_t>(slot));
            file.write_ushort(static_cast<uint16_t>(slot));
            file.write_ushort(0);
            file.write_ushort(1);
            file.write_text(("plot " + std::to_string(slot)).c_str());
            file.write_ushort(1);
            file.write_ushort(kind_);
            layout_.last_list = file.tell();
            if (lists_)
                lists_(file, slot);
            else
                for (int k = 0; k < 4; ++k) DrawList::write_list(nullptr, file, 4 * slot + k);
        }
        layout_.last_end = file.tell();
        file.write_ushort(0);
    }

    TempFolder folder_;
    std::string path_;
    uint16_t kind_ = 1;
    ListWriter lists_;
    Layout layout_;
};

}  // namespace test_support
