// Clocks of the run: a monotonic millisecond clock for durations and log stamps, the
// origin the log's elapsed times count from, and the "%d:%02d.%03d" duration text.
// The run settings expose these as GlobalData::clock_ms and GlobalData::format_ms.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds of a monotonic clock (never steps back when the wall clock is set).
int64_t clock_ms();
// "%d:%02d.%03d" under one hour, else "%d:%02d:%02d.%03d"; negative values get a '-'.
std::string format_ms(int64_t ms);

// The origin of the process log's elapsed times: reset at start-up, when a job is
// created and when a run starts.
void set_log_origin(int64_t ms);
int64_t log_origin();
