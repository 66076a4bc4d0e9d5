// RanTable: the system's pseudo-random generator, three linear congruential generators
// combined through a 97-entry shuffle table, giving uniform numbers in [0, 1). Each job
// thread owns one and there is one process-wide; no lock guards a table, so each is
// used by the thread that owns it. Seeding with the same number repeats the sequence.
#pragma once

#include <cstdint>
#include <cstdio>

struct RanTable {
    static constexpr int kTableSize = 97;

    FILE* file = nullptr;     // the stream it was last printed to
    int32_t ix[3] = {};       // states of the three generators
    double rm[2] = {};        // 1/259200 and 1/134456
    double table[kTableSize] = {};

    // Clears the record and seeds it from the current time (seconds since the epoch).
    void init();
    void seed(uint32_t s);
    // The next number in [0, 1); "BAD RANF" should the slot ever leave the table.
    double ranf();
    // "RANTABLE @%p IX(%d,%d,%d) RM(%g,%g)\nTABLE:\n", then "[%d] %g\n" per entry.
    void print(FILE* stream);
};

// The process-wide generator, seeded from the clock at start-up.
RanTable& process_random_table();
