// Config: the user's preferences, shared by both programs through the file "calydor8.ini"
// in the user folder: worker count and interpolation order of new runs, output and
// restart habits, the editor's font and colours, the main window's place, the last
// folder, the recent files and the marks of warnings already shown once.
//
//     Config& preferences = *global_data().preferences;
//     preferences.threads = 6;
//     preferences.write_config();
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/locks.h"

class Config {
public:
    static constexpr int kRecentFiles = 20;
    static constexpr int kEditorColours = 5;   // normal text, keywords, strings, comments, selection
    static constexpr int kMinimumWindowSize = 200;
    static constexpr const char* kFileName = "calydor8.ini";

    Config();
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Every flag and number back to its default, the recent files emptied; texts stay.
    void set_defaults();
    // Reads the user folder's preferences file (nothing with the NI switch). A file that
    // does not parse is reported, and rewritten from what was read before the fault
    // and the defaults.
    void read_config();
    // Writes the whole file (nothing with the NI switch). The text goes to a temporary
    // file beside it that then replaces the old one, so that a crash or a second
    // program writing at the same moment never leaves a partial file.
    void write_config();
    // The file's text, chapter by chapter, as write_config writes it.
    void write_text(FILE* file) const;

    // Stores the WINDOW values: left and top at least 0, width and height at least 200.
    void set_window(int left, int top, int width, int height);
    // Stores the EDITFONT values under the lock write_config holds while it reads them:
    // a job thread may write the file while the main thread takes a new editor font.
    void set_font(const BString& face, int size, int weight, int italic);

    bool consolidate_output = true;     // CONSOLIDATE_OUTPUT: job files go into "<name>_output/"
    bool remember_window = true;        // REMEMBERWINDOW
    bool autoload_mesh = true;          // AUTOLOADMESH: a run first reads its stored initial mesh
    bool autotransfer = true;           // AUTOTRANSFER: a finished job writes its restart file
    bool transfermeshtime_warned = false;
    bool autobackup = true;             // AUTOBACKUP: the editor keeps a backup when it saves
    bool atan2_warned = false;
    int dialog_page = 0;                // the preferences dialog's last page; not in the file
    int threads = 4;                    // THREADS: worker count of each new run
    int default_order = 3;              // DEFAULTORDER: interpolation order when a descriptor sets none
    BString file_path;                  // the preferences file, set by read_config
    BString last_folder;                // DIR
    BString font_face;                  // EDITFONT: the custom editor font, when custom_font is set
    std::unique_ptr<BStringHistory> recent_files;   // most recent first
    int font_size = 0;                  // points
    int font_weight = 0;                // EDITFONT's second value, 100 to 1000 (also called the font family)
    int font_italic = 0;                // non-zero: italic
    bool custom_font = false;
    bool custom_colours = false;
    uint8_t editor_colours[kEditorColours][3] = {};   // red, green, blue
    int window[4] = {};                 // WINDOW: left, top, width, height

private:
    void report_corrupt(int code);
    void take_file_path();

    BMutex write_lock_;   // a job thread's first-time warning may write while the main thread does
};
