/*
 * Reads a steady millisecond clock, turns durations into text and keeps one atomic origin that
 * threads may read or replace.
 */
#include "baselib/runtime/run_clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {
std::atomic<int64_t>& origin() {
    // Set on first use, so until set_log_origin stores a value the origin is the time of the first
    // call.
    static std::atomic<int64_t> value{clock_ms()};
    return value;
}
}  // namespace

int64_t clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string format_ms(int64_t ms) {
    const char* sign = ms < 0 ? "-" : "";
    // Negating after the cast to unsigned also handles the lowest int64_t, whose magnitude has no
    // signed value.
    uint64_t value = ms < 0 ? -static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    // For example, 3725042 gives 42 ms, 3725 s, 2 minutes and 1 hour: "1:02:05.042".
    unsigned millis = value % 1000;
    uint64_t seconds = value / 1000;
    unsigned minutes = (seconds / 60) % 60;
    uint64_t hours = seconds / 3600;
    char text[64];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%s%u:%02u.%03u", sign, minutes, unsigned(seconds % 60), millis);
    else
        std::snprintf(text, sizeof text, "%s%llu:%02u:%02u.%03u", sign, static_cast<unsigned long long>(hours),
                      minutes, unsigned(seconds % 60), millis);
    return text;
}

void set_log_origin(int64_t ms) { origin().store(ms); }
int64_t log_origin() { return origin().load(); }
