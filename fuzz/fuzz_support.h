// What every fuzz target shares: the reports an expected error would write are
// silenced once, and the files a target writes live in a folder of its own process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"

namespace fuzz_support {

// No process log, error file or job log: the errors a fuzz input raises are expected.
inline void silence_reports() {
    static const bool done = [] {
        set_log_file(nullptr, false);
        find_thread_context(-1)->error_file = nullptr;
        find_thread_context(-1)->job_log = nullptr;
        set_default_error_file(nullptr);
        return true;
    }();
    (void)done;
}

// "/tmp/calydor-<tag>-<process>/", made on first use.
inline const std::string& folder(const char* tag) {
    static const std::string path = [tag] {
        std::string p = std::string("/tmp/calydor-") + tag + "-" + std::to_string(getpid()) + "/";
        ::mkdir(p.c_str(), 0755);
        return p;
    }();
    return path;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
}

}  // namespace fuzz_support
