/*
 * Runs the desktop program from start to exit. OnInit calls start_up, which reads the command
 * line, builds the windows and shared settings and may open a named file; OnRun then keeps the
 * event loop going while the global loop_running flag is set. OnExit stores the preferences and
 * takes the windows down, and OnInit calls it too when the start is refused. The stages share
 * their state through global_data() and process_, and report failures through the same two report
 * methods.
 */
#include "WxW/calydor_app.h"

#include <climits>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>
#include <wx/cmndata.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "WxW/about.h"
#include "WxW/file_commands.h"
#include "WxW/fonts.h"
#include "WxW/headless_safety.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/preferences_dialog.h"
#include "WxW/rules/command_ids.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"

namespace {

constexpr int kPageMarginMm = 15;

bool same_text_nocase(const BString& a, const char* b) { return a.compare_text_nocase(b) == 0; }

// The client area leaves out the parts of the first display that the desktop keeps for itself,
// such as a task bar.
Place first_display_area() {
    wxRect area = wxDisplay(0u).GetClientArea();
    return {area.x, area.y, area.width, area.height};
}

}  // namespace

namespace {
// Made at start-up and deleted at exit, while the toolkit still runs.
std::unique_ptr<wxPrintData> shared_print_settings;
std::unique_ptr<wxPageSetupDialogData> shared_page_setup;

// The settings every printout starts from: the toolkit's defaults with margins of 15 mm.
// Made at start-up, or at first use by windows made without the program's start.
void make_print_settings() {
    // Both objects are made together and reset together, so testing one pointer is enough.
    if (shared_print_settings) return;
    shared_print_settings = std::make_unique<wxPrintData>();
    shared_page_setup = std::make_unique<wxPageSetupDialogData>();
    shared_page_setup->SetMarginTopLeft(wxPoint(kPageMarginMm, kPageMarginMm));
    shared_page_setup->SetMarginBottomRight(wxPoint(kPageMarginMm, kPageMarginMm));
    shared_page_setup->SetPrintData(*shared_print_settings);
}
}  // namespace

// The reference holds only until OnExit resets the pointer, so callers should not keep it beyond
// the run.
wxPrintData& print_settings() {
    make_print_settings();
    return *shared_print_settings;
}
wxPageSetupDialogData& page_setup_settings() {
    make_print_settings();
    return *shared_page_setup;
}

Calydor::Calydor() = default;
Calydor::~Calydor() = default;

// Output and log come first because the error box does nothing in a silent run. The finished text
// is passed through "%s", so a percent sign in a message is not read as a format.
void Calydor::report_failure(const char* stage, const char* message, const char* traceback) {
    std::string text = format_text("%s Caught RTException: %s\n%s\n", stage, message ? message : "",
                                   traceback ? traceback : "");
    std::printf("%s", text.c_str());
    log_message("%s", text.c_str());
    Dialog::errordlg("Error", text.c_str());
}

// There is no exception object to ask here, so the traceback comes from the main thread's trace
// stack, or is left empty when there is none.
void Calydor::report_unknown(const char* stage) {
    log_message("%s Caught exception!\n", stage);
    std::printf("%s Caught exception!\n", stage);
    TraceStack* stack = find_thread_context(kMainThreadIndex)->trace;
    if (stack) stack->dump(log_stream());
    Dialog::askok("Error",
                  format_text("Unknown exception in Calydor Main\n%s\n", stack ? stack->traceback_text() : "").c_str());
}

// running stays false when start_up throws, so a refused start and a failed one share the clean-up
// below. Only an RTException is caught here.
bool Calydor::OnInit() {
    TRACE("Calydor::OnInit");
    bool running = false;
    try {
        running = start_up();
    } catch (const RTException& e) {
        report_failure("Calydor::OnInit", e.message(), e.traceback());
    }
    // The toolkit calls no OnExit after a refused start: the preferences and the
    // files are put away here.
    if (!running) OnExit();
    return running;
}

bool Calydor::start_up() {
    GlobalData& settings = global_data();
    settings.set_batch_program(false);
    set_raiser_variant(RaiserVariant::desktop);
    install_headless_safety();
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i].utf8_string());
    // The pointers refer to text owned by words. They are collected in a second loop because a
    // growing vector can move its strings and leave earlier pointers dangling. Both vectors must
    // outlive the begin call.
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());
    BString script;
    // A refusal here comes before create_windows; OnExit copes with that because it tests each
    // window pointer before using it.
    if (!process_.begin(argc, arguments.data(), script)) return false;
    create_windows();
    // The toolkit takes ownership of the handlers and deletes them itself.
    wxImage::AddHandler(new wxPNGHandler());
    wxImage::AddHandler(new wxJPEGHandler());
    wxImage::AddHandler(new wxTIFFHandler());
    wxImage::AddHandler(new wxXPMHandler());
    make_print_settings();
    make_standard_fonts();
    // From here on the preferences' four font fields hold the editor font.
    if (Config* preferences = settings.preferences) {
        take_preferences_font(*preferences);
        store_preferences_font(*preferences);
    }
    // Without a file name, open_named_file is still entered when run_at_once or view is set. Its
    // false result makes OnInit end the program.
    bool running = true;
    if (!script.empty() || settings.run_at_once || settings.view) running = open_named_file(script);
    // Files dropped on the frame go to the notebook's drop handler.
    settings.main_window->SetDropTarget(settings.job_notebook->release_drop_target());
    return running;
}

// The frame with the notebook filling it, shown as the switches say, then the About
// window over it as a splash.
void Calydor::create_windows() {
    GlobalData& settings = global_data();
    // The windows are made with new and have no delete here: the notebook and the sizer belong to
    // the frame and go with it.
    auto* frame = new MainWindow("Calydor8", first_display_area());
    auto* notebook = new PageStack(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    frame->SetSizer(sizer);
    if (!settings.silent) {
        if (settings.maximised) frame->Maximize(true);
        frame->Show(true);
    }
    settings.about_window = new About(frame);
    // The About constructor has already shown the window, so a maximised start has to hide it
    // explicitly.
    if (settings.maximised) {
        settings.about_window->Hide();
    } else {
        settings.about_window->Show();
        settings.about_window->Raise();
    }
}

// A named file that does not exist is an error box; with -S or -M start-up then ends.
// A DXF drawing or OBJ model goes to the drop handler as if dropped at (10, 10); a
// descriptor opens as a script job, any other text file in an editor-only job.
bool Calydor::open_named_file(BString& script) {
    GlobalData& settings = global_data();
    hide_about_window();
    BString directory, name, extension;
    split_path(script, directory, name, extension, '/');
    // The copy is needed because script is itself the target of the joined text. extension was
    // split off beforehand and stays that of the given name.
    if (directory.empty()) {
        char folder[PATH_MAX];
        BString named(script);
        script.assign_concat(platform::current_directory(folder, sizeof folder), named.c_str());
    }
    auto is_drawing = [](const BString& path) {
        BString folder, base, kind;
        split_path(path, folder, base, kind, '/');
        return same_text_nocase(kind, ".dxf") || same_text_nocase(kind, ".obj");
    };
    bool drawing = is_drawing(script);
    // An existing text file opens as it is: notes.txt clears open_as_script and so ends as an
    // editor-only job below.
    if (!drawing && platform::path_is_file(script.c_str()) && !same_text_nocase(extension, ".pde"))
        settings.open_as_script = false;
    // An ending is tried only when no file has the name as given. default_dxf goes before view,
    // and view before open_as_script: a missing "tank" becomes tank.dxf with the first, and
    // tank.pde when only the last is set.
    if (!platform::path_is_file(script.c_str())) {
        if (settings.default_dxf) {
            if (!same_text_nocase(extension, ".dxf")) script.append_text(".dxf", 0);
        } else if (settings.view) {
            if (settings.plot_digit == 0) script.append_text(".pg8", 0);
        } else if (settings.open_as_script) {
            if (!same_text_nocase(extension, ".pde")) script.append_text(".pde", 0);
        }
    }
    // This second test sees the completed name. In a silent run the box does not appear, so the
    // log line is what tells of the missing file.
    if (!platform::path_is_file(script.c_str())) {
        std::string text = format_text("File %s Does not exist!", script.c_str());
        log_message("ERROR: %s\n", text.c_str());
        Dialog::errordlg("Error", text.c_str());
        return !(settings.silent || settings.maximised);
    }
    // -D may have made the name a drawing's.
    if (is_drawing(script)) {
        wxArrayString files;
        files.Add(wxString::FromUTF8(script.c_str()));
        settings.job_notebook->OnDropFiles(10, 10, files);
        return true;
    }
    PageStack* notebook = settings.job_notebook;
    // view wins over open_as_script when both are set.
    int type = settings.view ? job_type::kView : settings.open_as_script ? job_type::kScript : job_type::kEditorOnly;
    PageItem* job = notebook->GUIcreatejob(script, type, type == job_type::kScript && settings.run_at_once, false);
    // The job pointer is tested before use, and run_at_once has no effect on view or editor-only
    // jobs.
    if (job && type == job_type::kScript && settings.run_at_once) notebook->runjob(job, false);
    return true;
}

// The event loop is entered again if it returns while loop_running is still set, so whoever ends
// the program must clear the flag before leaving the loop, as exit_all does. A signal caught by
// the recovery wrapper becomes an exception, reported like the others. The result is 0 after a
// normal end and 1 after a failure.
int Calydor::OnRun() {
    TRACE("Calydor::OnRun");
    GlobalData& settings = global_data();
    settings.loop_running = true;
    int result = 0;
    try {
        while (settings.loop_running) {
            int signal = platform::run_with_recovery([this] { wxApp::OnRun(); }, kMainThreadIndex);
            if (signal) throw platform::signal_error("Calydor::OnRun");
        }
    } catch (const RTException& e) {
        report_failure("Calydor::OnRun", e.message(), e.traceback());
        result = 1;
    } catch (...) {
        report_unknown("Calydor::OnRun");
        result = 1;
    }
    settings.loop_running = false;
    return result;
}

// This runs after the event loop or straight after a refused start, so it cannot assume that
// preferences or windows exist.
int Calydor::OnExit() {
    TRACE("Calydor::OnExit");
    GlobalData& settings = global_data();
    try {
        int signal = platform::run_with_recovery([this, &settings] {
            shared_page_setup.reset();
            shared_print_settings.reset();
            // The font must be stored before write_back, or the preferences would be written
            // without the current editor font.
            if (settings.preferences) store_preferences_font(*settings.preferences);
            process_.write_back();
            if (settings.about_window) settings.about_window->Destroy();
            // Clearing the pointer matters because a later error box calls hide_about_window,
            // which would otherwise touch a destroyed window.
            settings.about_window = nullptr;
            if (settings.main_window) settings.main_window->Destroy();
            settings.main_window = nullptr;
        });
        if (signal) throw platform::signal_error("Calydor::OnExit");
    } catch (const RTException& e) {
        report_failure("Calydor::OnExit", e.message(), e.traceback());
    } catch (...) {
        report_unknown("Calydor::OnExit");
    }
    // These two steps stand outside the try block, so they also run after a failure reported
    // above.
    release_standard_fonts();
    process_.close_files();
    return 0;
}
