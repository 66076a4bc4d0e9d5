#include "baselib/numerics/ran_table.h"

#include <ctime>

#include "baselib/runtime/rt_exception.h"

namespace {

// Multiplier, increment and modulus of each generator; the products stay inside 32 bits.
struct Congruential {
    int32_t multiplier;
    int32_t increment;
    int32_t modulus;
    int32_t step(int32_t x) const { return (multiplier * x + increment) % modulus; }
};

constexpr Congruential kGenerator1{7141, 54772, 259200};
constexpr Congruential kGenerator2{8121, 28411, 134456};
constexpr Congruential kGenerator3{4561, 51349, 243000};

// A value of about 35 bits in [0, 1) from the first two generators.
double table_value(const RanTable& t) { return (t.ix[0] + t.ix[1] * t.rm[1]) * t.rm[0]; }

// Seeds the process-wide table before the entry point runs.
struct ProcessTableSeeding {
    ProcessTableSeeding() { process_random_table(); }
} process_table_seeding;

}  // namespace

void RanTable::init() {
    file = nullptr;
    ix[0] = ix[1] = ix[2] = 0;
    seed(static_cast<uint32_t>(std::time(nullptr)));
}

void RanTable::seed(uint32_t s) {
    rm[0] = 1.0 / kGenerator1.modulus;
    rm[1] = 1.0 / kGenerator2.modulus;
    // In 64 bits, so that s and s + 259200 give one sequence for every s.
    ix[0] = static_cast<int32_t>((static_cast<uint64_t>(s) + kGenerator1.increment) % kGenerator1.modulus);
    ix[0] = kGenerator1.step(ix[0]);
    ix[1] = ix[0] % kGenerator2.modulus;
    ix[0] = kGenerator1.step(ix[0]);
    ix[2] = ix[0] % kGenerator3.modulus;
    for (double& entry : table) {
        ix[0] = kGenerator1.step(ix[0]);
        ix[1] = kGenerator2.step(ix[1]);
        entry = table_value(*this);
    }
}

double RanTable::ranf() {
    ix[0] = kGenerator1.step(ix[0]);
    ix[1] = kGenerator2.step(ix[1]);
    ix[2] = kGenerator3.step(ix[2]);
    int slot = (kTableSize * ix[2]) / kGenerator3.modulus;
    if (slot < 0 || slot >= kTableSize) rt_uncle("BAD RANF");
    double value = table[slot];
    table[slot] = table_value(*this);
    return value;
}

void RanTable::print(FILE* stream) {
    file = stream;
    if (!stream) return;
    std::fprintf(stream, "RANTABLE @%p IX(%d,%d,%d) RM(%g,%g)\nTABLE:\n", static_cast<void*>(this), ix[0], ix[1], ix[2],
                 rm[0], rm[1]);
    for (int i = 0; i < kTableSize; ++i) std::fprintf(stream, "[%d] %g\n", i, table[i]);
}

RanTable& process_random_table() {
    static RanTable table = [] {
        RanTable t;
        t.init();
        return t;
    }();
    return table;
}
