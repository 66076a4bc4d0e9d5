/*
 * Works out growth for push and rejects sizes that do not fit the capacity field, computing in 64
 * bits so an oversized value reaches the check intact.
 */
#include "baselib/containers/vector_record.h"

#include <cstring>

namespace container {

int grown_capacity(int capacity, const char* where) {
    // Capacity 0 grows to 8, 8 to 18 and 18 to 30.
    int64_t next = int64_t{capacity} * (kGrowthDivisor + 1) / kGrowthDivisor + kGrowthAddend;
    if (next > kMaxCapacity) length_error(static_cast<long>(next), static_cast<long>(kMaxCapacity), where);
    return static_cast<int>(next);
}

void check_size(int64_t length, int64_t capacity, const char* where) {
    if (length < 0) length_error(static_cast<long>(length), 0, where);
    if (capacity > kMaxCapacity) length_error(static_cast<long>(capacity), static_cast<long>(kMaxCapacity), where);
}

void print_continuation(FILE* file, const char* name) {
    std::fprintf(file, "%*s| ", static_cast<int>(name ? std::strlen(name) : 0), "");
}

}  // namespace container
