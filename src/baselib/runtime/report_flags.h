// Process-wide report switches that both the command line and a descriptor's DEBUG
// names turn on: timing lines in the job log, and a flush of the job log after each
// report line. (The thread-check switches live with the thread table.)
#pragma once

#include <atomic>

namespace report_flags {

inline std::atomic<bool>& timing_switch() {
    static std::atomic<bool> on{false};
    return on;
}
inline std::atomic<bool>& flush_switch() {
    static std::atomic<bool> on{false};
    return on;
}

// Job states and timing lines in milliseconds go to the job log (-TM, DEBUG TIMING).
inline bool timing() { return timing_switch().load(std::memory_order_relaxed); }
inline void set_timing(bool on) { timing_switch().store(on); }
// The job log is flushed after each report line of the run stages (-F, DEBUG FFLUSH).
inline bool flush() { return flush_switch().load(std::memory_order_relaxed); }
inline void set_flush(bool on) { flush_switch().store(on); }

}  // namespace report_flags
