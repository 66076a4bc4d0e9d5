/*
 * Writes and reads the fields in one fixed order, which both methods must share, and settles the
 * byte order from the first length before reading anything else.
 */
#include "run/plot_file_header.h"

#include "baselib/runtime/bfile.h"


void PlotFileHeader::write(BFile& file) const {
    file.write_bstring(banner);
    file.write_bstring(title);
    file.write_ushort(plot_count);
    file.write_ushort(mode_count);
    file.write_ushort(time_flag);
    file.write_ushort(stage_count);
    file.write_ushort(extra_count);
}

namespace {

uint16_t swapped(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

void read_counted(BFile& file, uint16_t length, BString& text) {
    text = "";
    // Below 256: a longer banner is no banner.
    char bytes[PlotFileHeader::kOtherOrderLength];
    int got = file.read(bytes, length);
    if (got > 0) text.append_text(bytes, got);
}

}  // namespace

bool PlotFileHeader::read(BFile& file) {
    uint16_t length = file.read_ushort();
    if (length >= kOtherOrderLength) {
        // The flag turns only the reads that follow, so the length already in hand is swapped
        // separately: 12 written in the other order arrives as 3072 and becomes 12.
        file.set_swap_flag(!file.swap());
        length = swapped(length);
    }
    if (length >= kOtherOrderLength) return false;
    read_counted(file, length, banner);
    file.read_bstring(title);
    plot_count = file.read_ushort();
    mode_count = file.read_ushort();
    time_flag = file.read_ushort();
    stage_count = file.read_ushort();
    extra_count = file.read_ushort();
    // The end-of-file test stops the skip early in a cut-off file, however large the count.
    for (int i = 0; i < extra_count && !file.at_end(); ++i) file.read_ushort();
    return true;
}

int PlotFileHeader::version_digit() const {
    // A banner of 8 bytes or fewer has no such place; "Calydor 8.00" gives 8.
    if (banner.length() <= kVersionDigit) return -1;
    char c = banner.c_str()[kVersionDigit];
    return c >= '0' && c <= '9' ? c - '0' : -1;
}
