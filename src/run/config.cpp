/*
 * Keeps the user's preferences in memory and in a text file of bracketed keywords. Reading sets
 * the defaults first and then lets the parser store over them; writing prints the settings in the
 * same keyword form to a temporary file, which then replaces the old one by rename. A file that
 * fails to parse is reported and at once rewritten from the settings in memory. Font changes and
 * file writes take the same lock, and both reading and writing do nothing when preferences are
 * switched off.
 */
#include "run/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/config_parser.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {

constexpr mode_t kNewFileMode = 0644;

// The preferences tokenizer knows no escapes: a text is written in double quotes, or in
// apostrophes when it holds a double quote. A text with both quotes or a control
// character cannot be read back; the caller leaves it out rather than write a file
// that fails to parse and loses every preference at the next start.
bool quote_text(const BString& text, std::string& quoted) {
    // The text say "hi" comes out as 'say "hi"', while it's comes out as "it's". The result string
    // is changed only on success. The unsigned cast lets UTF-8 bytes of 128 and up pass; as signed
    // chars they would be negative and count as control characters.
    const char* t = text.c_str();
    bool has_double = false;
    bool has_single = false;
    for (const char* c = t; *c; ++c) {
        if (static_cast<unsigned char>(*c) < 32) return false;
        has_double |= *c == '"';
        has_single |= *c == '\'';
    }
    if (has_double && has_single) return false;
    char quote = has_double ? '\'' : '"';
    quoted.assign(1, quote).append(t).push_back(quote);
    return true;
}

void report_unwritable(const char* what, const BString& text) {
    log_message("Preference %s left out of the file (it holds both quotes or a control character): %s\n", what,
                text.c_str());
}

void write_flag(FILE* file, const char* keyword, bool value) { std::fprintf(file, "[%s] %d\n", keyword, value ? 1 : 0); }

// The mode of the file being replaced, so that a rewrite keeps its permissions.
mode_t file_mode(const char* path) {
    // The mask drops the file type bits that stat also returns. If stat fails, as when no file
    // exists yet, the new-file mode applies.
    struct stat status {};
    return stat(path, &status) == 0 ? (status.st_mode & 07777) : kNewFileMode;
}

}  // namespace

Config::Config() : recent_files(std::make_unique<BStringHistory>(kRecentFiles, 0, kRecentFiles)) { set_defaults(); }

Config::~Config() = default;

void Config::set_defaults() {
    consolidate_output = true;
    remember_window = true;
    autoload_mesh = true;
    autotransfer = true;
    transfermeshtime_warned = false;
    autobackup = true;
    atan2_warned = false;
    dialog_page = 0;
    threads = 4;
    default_order = 3;
    font_size = 0;
    font_weight = 0;
    font_italic = 0;
    custom_font = false;
    custom_colours = false;
    for (auto& colour : editor_colours) colour[0] = colour[1] = colour[2] = 0;
    for (int& value : window) value = 0;
    // The old history is destroyed here, so a pointer or reference into it must not be kept across
    // a call.
    recent_files = std::make_unique<BStringHistory>(kRecentFiles, 0, kRecentFiles);
}

void Config::set_window(int left, int top, int width, int height) {
    // A window dragged to left = -20 is stored at 0, and a width or height below the minimum is
    // raised to it.
    window[0] = std::max(left, 0);
    window[1] = std::max(top, 0);
    window[2] = std::max(width, kMinimumWindowSize);
    window[3] = std::max(height, kMinimumWindowSize);
}

void Config::set_font(const BString& face, int size, int weight, int italic) {
    // write_config holds this lock while it prints, so a file cannot mix the old face with the new
    // size.
    Locker hold(write_lock_, "Config::set_font", current_thread_index(-1));
    font_face = face;
    font_size = size;
    font_weight = weight;
    font_italic = italic;
}

void Config::take_file_path() { file_path.assign_concat(global_data().user_folder.c_str(), kFileName); }

void Config::read_config() {
    TRACE("Config::read_config");
    if (global_data().no_preferences) return;
    ConfigParser parser(*this);
    // Must come before the parse, so that a setting reset here and absent from the file has its
    // default rather than an earlier value.
    set_defaults();
    take_file_path();
    if (!parser.open(file_path.c_str())) {
        // A file that cannot be opened is only logged, without a dialog, and the defaults stand.
        log_message("Can't Open %s\n", file_path.c_str());
        if (FILE* error_file = trace_scope_.context()->error_file) std::fprintf(error_file, "Can't Open %s\n", file_path.c_str());
        return;
    }
    int code = parser.read();
    parser.close();
    if (code != 0) report_corrupt(code);
}

void Config::report_corrupt(int code) {
    std::string text = format_text("Preference File \"%s\" is Corrupt (err=%x).\nIt will be discarded.",
                                   file_path.c_str(), static_cast<unsigned>(code));
    log_message("%s\n", text.c_str());
    if (FILE* error_file = find_thread_context(-1)->error_file) std::fprintf(error_file, "%s\n", text.c_str());
    Dialog::warndlg("Error", text.c_str());
    // Replaces the corrupt file with the settings as they now stand, so the next start does not
    // meet the same text.
    write_config();
}

void Config::write_text(FILE* file) const {
    if (atan2_warned) std::fputs("[ATAN2]\n", file);
    if (transfermeshtime_warned) std::fputs("[TRANSFERMESHTIME]\n", file);
    write_flag(file, "CONSOLIDATE_OUTPUT", consolidate_output);
    std::string quoted;
    if (custom_font) {
        if (quote_text(font_face, quoted))
            std::fprintf(file, "[EDITFONT] %d %d %d %s\n", font_size, font_weight, font_italic, quoted.c_str());
        else
            report_unwritable("font face", font_face);
    }
    if (custom_colours) {
        std::fputs("[EDITCOLORS]\n", file);
        for (const auto& colour : editor_colours) std::fprintf(file, "  %d %d %d\n", colour[0], colour[1], colour[2]);
    }
    std::fprintf(file, "[THREADS] %d\n", threads);
    std::fprintf(file, "[DEFAULTORDER] %d\n", default_order);
    write_flag(file, "REMEMBERWINDOW", remember_window);
    // Limited again here because set_defaults zeroes the window without going through set_window:
    // an untouched width of 0 is written as the minimum size.
    std::fprintf(file, "[WINDOW] %d %d %d %d\n", std::max(window[0], 0), std::max(window[1], 0),
                 std::max(window[2], kMinimumWindowSize), std::max(window[3], kMinimumWindowSize));
    if (!last_folder.empty()) {
        if (quote_text(last_folder, quoted))
            std::fprintf(file, "[DIR] %s\n", quoted.c_str());
        else
            report_unwritable("folder", last_folder);
    }
    write_flag(file, "AUTOLOADMESH", autoload_mesh);
    write_flag(file, "AUTOTRANSFER", autotransfer);
    write_flag(file, "AUTOBACKUP", autobackup);
    std::fprintf(file, "[RECENTFILES] %d\n", recent_files->size());
    // Runs from the highest index down, so entry 1 is the last line of the list.
    for (int i = recent_files->length(); i >= 1; --i) {
        const BString& name = recent_files->at(i);
        if (quote_text(name, quoted))
            std::fprintf(file, "%s\n", quoted.c_str());
        else
            report_unwritable("recent file", name);
    }
}

void Config::write_config() {
    TRACE("Config::write_config");
    if (global_data().no_preferences) return;
    Locker hold(write_lock_, "Config::write_config", trace_scope_.context()->index);
    // Still empty if nothing has been read yet.
    if (file_path.empty()) take_file_path();
    std::string path = file_path.c_str();
    // The temporary file sits beside the target, which keeps both on one file system, as rename
    // requires. mkstemp overwrites the six X characters in place, so this string then holds the
    // real name.
    std::string temporary = path + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    FILE* file = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
    bool written = false;
    if (file) {
        // mkstemp creates the file readable by its owner only; without this the rename would leave
        // the preferences with that mode.
        fchmod(descriptor, file_mode(path.c_str()));
        write_text(file);
        // The flush hands the buffered text to the system and fsync then forces it to disk, both
        // before the rename, so that the old file is not replaced by one whose contents are still
        // pending.
        written = std::fflush(file) == 0 && fsync(descriptor) == 0 && !std::ferror(file);
        // fclose stands first so that it runs even after a failed flush; the other way round, &&
        // would skip it and leak the stream.
        written = std::fclose(file) == 0 && written;
        written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
    } else if (descriptor >= 0) {
        // With no stream to own it, the descriptor has to be closed directly; otherwise fclose has
        // done so.
        close(descriptor);
    }
    if (written) return;
    // Reached only on failure, with the earlier preference file still in place; this removes the
    // temporary copy if one was created.
    if (descriptor >= 0) unlink(temporary.c_str());
    Dialog::warndlg(nullptr, format_text("Create failed: %s\n", path.c_str()).c_str());
}
