// Reading and writing a script file for the editor. A save never truncates the script
// in place: the bytes go to a new file beside it, which is renamed over the script
// once fully written, so a full disk or a crash leaves the old script whole. The new
// file takes the script's mode, and a script that is a symbolic link is written
// through the link to its target, so the link stays a link.
#pragma once

#include <string>
#include <string_view>

#include "baselib/runtime/bstring.h"

// The whole file; false when it cannot be read.
bool read_script_bytes(const char* path, std::string& bytes);
// Replaces the file's content by the bytes; false, with the old file left as it was,
// when any step fails.
bool write_script_bytes(const char* path, std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// A job's path: made absolute against the working folder, with "." and ".." parts and
// doubled separators taken out without looking at the file system, so that one file is
// one job however its path was typed.
BString normal_job_path(const BString& path);
