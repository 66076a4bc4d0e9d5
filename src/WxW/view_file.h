// PlotFileReader: reads a stored plot file (".pg8") for the viewer without touching a
// window: the header, the index of its groups (offset, label, cycle, plot slots and the
// run values of each) and, on request, one group's records, whose four saved lists a
// sink takes from the file.
//
// A plot file is the user's file, so everything it says is checked against the header
// and against the bytes that are left: a slot outside 1 to the plot count, a record or
// skip count beyond the file, a list that is not whole or a group whose end word is not
// 0 stops the reading with "Damaged plot file <name> at byte <offset>."; the groups
// read before it stay in the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "run/plot_file_header.h"

// The values of one group, as the run stored them.
struct PlotGroup {
    int64_t offset = 0;
    int32_t nodes = 0;
    int32_t cells = 0;
    double rms_error = 0;
    double time = 0;
    int32_t cycle = 0;
    int32_t stage_value = 0;   // kept as stored, not shown
    int stage = 0;
    int grid = 0;
    std::vector<int> slots;    // the plot slots of its records, in file order
    std::string label;         // the selector's text after the cycle

    bool holds(int slot) const;
};

// One plot record of a group, before its four lists.
struct PlotRecord {
    int slot = 0;
    int plot_number = 0;
    int mode = 0;
    int sequence = 0;
    int kind = 0;
    std::string title;
};

class PlotRecordSink {
public:
    virtual ~PlotRecordSink() = default;
    // Reads the record's four lists (ids 4 slot to 4 slot + 3) from the file.
    virtual void take(const PlotRecord& record, BFile& file) = 0;
};

class PlotFileReader {
public:
    static constexpr int kProgramVersion = 8;

    // Opens the file and reads its header. Returns an empty text on success, otherwise
    // the message to show; empty_file() tells the case of a file of no bytes.
    std::string open(const char* path, int extension_version);
    bool empty_file() const { return empty_; }
    // False when the file could not be opened at all.
    bool opened() const { return opened_; }

    // Reads the next group into the index; false at the end, at an unreadable group or
    // at damage (then damage() holds the warning).
    bool index_next();
    bool at_end() const { return file_.at_end() || file_.tell() >= file_.file_size(); }
    // The group (1-based) read again, its records handed to the sink; false when it can
    // no longer be read.
    bool read_group(int group, PlotRecordSink& sink);

    const PlotFileHeader& header() const { return header_; }
    const std::vector<PlotGroup>& groups() const { return groups_; }
    int group_count() const { return static_cast<int>(groups_.size()); }
    const PlotGroup& group(int g) const { return groups_[static_cast<size_t>(g - 1)]; }
    const std::string& damage() const { return damage_; }
    int64_t position() const { return file_.tell(); }
    int64_t length() const { return length_; }
    void close() { file_.close(); }

    // The selector's label of group number n of this file.
    std::string label_of(const PlotGroup& group, int number) const;

private:
    // Reads one group at the position; the sink takes the lists (null: checked and
    // dropped). False at the end of the groups or at damage.
    bool read_at(PlotGroup& group, PlotRecordSink* sink);
    bool take_lists(const PlotRecord& record, PlotRecordSink* sink);
    bool fits(int64_t bytes) const;
    bool mark_damage(int64_t offset);

    BFile file_;
    PlotFileHeader header_;
    std::vector<PlotGroup> groups_;
    std::string damage_;
    int64_t length_ = 0;
    bool empty_ = false;
    bool opened_ = false;
};
