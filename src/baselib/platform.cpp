#include "baselib/platform.h"

#include <cerrno>
#include <cstring>

namespace platform {

const char* system_error_text() { return system_error_text(errno); }

const char* system_error_text(int error_number) {
    thread_local char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace platform
