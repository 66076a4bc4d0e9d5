// Operating-system services. Callers use both spellings, platform:: and Platform::.
#pragma once

#include <string>

namespace platform {

// The system's text for the current errno.
const char* system_error_text();
// The system's text for a given error number.
const char* system_error_text(int error_number);

}  // namespace platform

namespace Platform = platform;
