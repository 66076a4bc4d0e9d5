// PlotFileHeader: the header at the start of a job's plot file (".pg8"), written once
// per run in its first stage when the plots are set up and read back by the viewer
// before it replays the plot groups. Every 16-bit value and every length is in the byte
// order of the machine that wrote the file; the banner is shorter than 256 bytes, so a
// reader that finds a first length of 256 or more reads the file in the other order.
//
// Layout, in order:
//     banner        16-bit length, then the bytes: the short title "Calydor 8.00"
//     title         16-bit length, then the bytes: the run header line
//     plot count    unsigned 16-bit: the plots numbered for the file
//     mode count    unsigned 16-bit: "MODES" (0 unless an eigenvalue run)
//     time flag     unsigned 16-bit: 1 for a time-dependent run
//     stage count   unsigned 16-bit: "STAGES"
//     extra count   unsigned 16-bit: further 16-bit values before the groups (0)
// The plot groups follow (PDEData::put_group).
#pragma once

#include <cstdint>

#include "baselib/runtime/bstring.h"

class BFile;

struct PlotFileHeader {
    static constexpr int kOtherOrderLength = 256;   // a first length this large: other byte order
    static constexpr int kVersionDigit = 8;          // 0-based place of the version digit in the banner

    BString banner;
    BString title;
    uint16_t plot_count = 0;
    uint16_t mode_count = 0;
    uint16_t time_flag = 0;
    uint16_t stage_count = 0;
    uint16_t extra_count = 0;

    void write(BFile& file) const;
    // Reads a header written in either byte order (the file keeps the order it found)
    // and skips the extra values; false when the first length is 256 or more in both
    // orders, which no banner has.
    bool read(BFile& file);
    // The version digit of the banner, or -1 when it has none there.
    int version_digit() const;
};
