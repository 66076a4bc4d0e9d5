/*
 * Opens a stored plot file, checks its header and version, and takes its groups through the same
 * reading code twice. Indexing reads them in file order with a sink that drops the lists, and
 * notes where each group starts. Showing a group seeks back to that offset and reads it again with
 * the caller's sink, so both passes make the same checks. The passes share one file position, so
 * indexing has to be over before groups are read back. A text in damage_ stops further indexing.
 */
#include "WxW/view_file.h"

#include <algorithm>

#include "baselib/runtime/number_text.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"

namespace {
constexpr int kListsPerRecord = 4;
// Adds up to 40 bytes. read_at has already read the 4 bytes of the node count when it tests for
// the rest, so it asks for 36.
constexpr int64_t kGroupValueBytes = 4 + 4 + 8 + 8 + 4 + 4 + 2 + 2 + 2 + 2;   // up to the skip count
constexpr int kDLstartplot = DLstartplot;

// The lists of a record read and dropped: the index only wants to know they are whole.
class CheckingSink : public PlotRecordSink {
public:
    // Reading into a scratch list moves the file past it, which leaves read_at at the next record.
    void take(const PlotRecord& record, BFile& file) override {
        for (int k = 0; k < kListsPerRecord; ++k) {
            DrawList scratch;
            DrawList::read_list(&scratch, file, kListsPerRecord * record.slot + k);
        }
    }
};
}  // namespace

bool PlotGroup::holds(int slot) const { return std::find(slots.begin(), slots.end(), slot) != slots.end(); }

std::string PlotFileReader::open(const char* path, int extension_version) {
    empty_ = false;
    opened_ = file_.open(1 << 20, path);
    if (!opened_) return std::string("Can't open file ") + path;
    length_ = file_.file_size();
    if (length_ == 0) {
        empty_ = true;
        return "Empty Plot File";
    }
    if (length_ < 2) return "Empty View File.";
    // mark_damage returns false, so the comma expression first sets damage_ and then returns its
    // text.
    if (!header_.read(file_)) return mark_damage(0), damage_;
    const int digit = header_.version_digit();
    if (digit != extension_version)
        return format_text("Internal version tag (%d) does not match file extension (%d).", digit, extension_version);
    if (extension_version < kProgramVersion)
        return "Calydor version 8 cannot display graphic files from other versions.\nUse Calydor version 7 to view this file.\n";
    if (file_.tell() > length_) return mark_damage(0), damage_;
    return "";
}

// Compares with the bytes left: at position 96 of 100, 4 bytes fit and 5 do not.
bool PlotFileReader::fits(int64_t bytes) const { return bytes <= length_ - file_.tell(); }

// Returns false so that a reader can record the damage and fail in one return statement.
bool PlotFileReader::mark_damage(int64_t offset) {
    damage_ = format_text("Damaged plot file %s at byte %lld.", file_.path().c_str(), static_cast<long long>(offset));
    return false;
}

bool PlotFileReader::index_next() {
    if (!damage_.empty() || at_end()) return false;
    PlotGroup group;
    group.offset = file_.tell();
    CheckingSink checker;
    if (!read_at(group, &checker)) return false;
    // The group is not in the index yet, hence the + 1. It is added only after it was read whole,
    // so the index holds no partial group.
    group.label = label_of(group, group_count() + 1);
    groups_.push_back(std::move(group));
    return true;
}

bool PlotFileReader::read_group(int g, PlotRecordSink& sink) {
    if (g < 1 || g > group_count()) return false;
    // read_at clears and refills the slots, so it works on a copy and the index entry stays as it
    // was even if this read fails.
    PlotGroup again = group(g);
    file_.seek(again.offset);
    return read_at(again, &sink);
}

// The layout the run writes: the group's values, a skipped count of 16-bit values, the
// records (slot, plot number, mode, sequence, title, m words of which the first is the
// kind, four lists) and an end word of 0.
bool PlotFileReader::read_at(PlotGroup& group, PlotRecordSink* sink) {
    const int64_t start = file_.tell();
    // Fewer than 4 bytes left, or a node count of 0 or less, ends the groups without a damage
    // text; after that a shortage of bytes is damage.
    if (!fits(4)) return false;
    group.nodes = file_.read_int();
    if (group.nodes <= 0) return false;
    if (!fits(kGroupValueBytes - 4)) return mark_damage(start);
    group.cells = file_.read_int();
    group.rms_error = file_.read_double();
    group.time = file_.read_double();
    group.cycle = file_.read_int();
    group.stage_value = file_.read_int();
    group.stage = file_.read_ushort();
    group.grid = file_.read_ushort();
    const int records = file_.read_ushort();
    const int skipped = file_.read_ushort();
    if (records > header_.plot_count) return mark_damage(start);
    if (!fits(2 * static_cast<int64_t>(skipped))) return mark_damage(file_.tell());
    for (int i = 0; i < skipped; ++i) file_.read_ushort();
    group.slots.clear();
    for (int r = 0; r < records; ++r) {
        const int64_t at = file_.tell();
        // Five 16-bit values: slot, plot number, mode, sequence and title length.
        if (!fits(10)) return mark_damage(at);
        PlotRecord record;
        record.slot = file_.read_ushort();
        if (record.slot < 1 || record.slot > header_.plot_count) return mark_damage(at);
        record.plot_number = file_.read_ushort();
        record.mode = file_.read_ushort();
        record.sequence = file_.read_ushort();
        const int title_length = file_.read_ushort();
        // The 2 extra bytes are the word count that follows the title.
        if (!fits(title_length + 2)) return mark_damage(at);
        // The length was read only to test it; the position goes back because read_bstring reads
        // the title from its length on.
        file_.seek(file_.tell() - 2);
        BString title;
        file_.read_bstring(title);
        record.title = title.c_str();
        const int words = file_.read_ushort();
        if (!fits(2 * static_cast<int64_t>(words))) return mark_damage(file_.tell());
        // Words after the first are read only to get past them; with no words the kind stays 0.
        for (int i = 0; i < words; ++i) {
            const int value = file_.read_ushort();
            if (i == 0) record.kind = value;
        }
        if (!take_lists(record, sink)) return false;
        group.slots.push_back(record.slot);
    }
    const int64_t end = file_.tell();
    if (!fits(2) || file_.read_ushort() != 0) return mark_damage(end);
    return true;
}

// Each list's start and id are checked here, so that a damaged start is the file's
// damage; the list reader checks the records.
bool PlotFileReader::take_lists(const PlotRecord& record, PlotRecordSink* sink) {
    const int64_t at = file_.tell();
    if (!fits(8)) return mark_damage(at);
    const int64_t here = at;
    // Looks ahead at the start word and id of the first list, then goes back so that the sink gets
    // the list from its beginning.
    const uint32_t word = static_cast<uint32_t>(file_.read_int());
    const int id = file_.read_int();
    file_.seek(here);
    // Only the low 16 bits of the start word are compared. For slot 3 the id must be 12.
    if ((word & 0xFFFF) != static_cast<uint32_t>(kDLstartplot) || id != kListsPerRecord * record.slot)
        return mark_damage(here);
    try {
        sink->take(record, file_);
    } catch (const RTException& error) {
        damage_ = error.message() ? error.message() : "";
        // A text that already begins as a damage report is kept; any other is replaced by one with
        // the offset of the record's lists.
        if (damage_.rfind("Damaged plot file", 0) != 0) mark_damage(at);
        return false;
    }
    return true;
}

std::string PlotFileReader::label_of(const PlotGroup& group, int number) const {
    const bool timed = header_.time_flag != 0;
    const bool staged = header_.stage_count != 0;
    if (timed && staged) return std::to_string(group.stage) + ": " + number_text_default(group.time);
    if (timed) return number_text_default(group.time);
    if (staged) return "Stage " + std::to_string(group.stage);
    return std::to_string(number);
}
