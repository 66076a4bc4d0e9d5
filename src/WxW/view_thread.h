// ViewThread: the thread of a view job. It reads the stored plot file, indexes its
// groups and shows them in the job's panes, one request at a time: the View menu and
// the job notebook write a request word and post the go semaphore, the thread serves
// the request and returns the word to idle. It never touches a window itself: the
// panes are driven through the plot panel's thread halves, the rows through the side
// panel's locked pad, the gauge and the questions through their task-queue services.
//
// While the file is being read, the notebook's Stop and Pause set the interrupt word:
// a stop keeps the groups read so far and shows the first.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "WxW/view_file.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bthread.h"
#include "baselib/runtime/locks.h"

class FDrawing;
class PageItem;
class RTException;
class ViewPage;
struct PlotStyle;

// The request word.
namespace view_request {
constexpr int kStart = 0;
constexpr int kIdle = 1;
constexpr int kRead = 2;
constexpr int kBack = 3;
constexpr int kNext = 4;
constexpr int kFirst = 5;
constexpr int kMovie = 6;
constexpr int kClose = 7;
constexpr int kEnd = 8;
constexpr int kLast = 9;
constexpr int kSelected = 10;
}  // namespace view_request

// The interrupt word: a pause holds the reading loop, a stop ends it.
namespace view_interrupt {
constexpr int kNone = 0;
constexpr int kPause = 1;
constexpr int kStop = 4;
}  // namespace view_interrupt

// The moves of get_view.
namespace view_move {
constexpr int kFirst = 0;
constexpr int kBack = 1;
constexpr int kNext = 2;
constexpr int kLast = 3;
constexpr int kSelected = 4;
}  // namespace view_move

// What Export Movie leaves for the movie: every frame shown is written as a file of
// the pane's frame name. Written by the main thread before it posts the request.
struct MovieExport {
    std::atomic<bool> on{false};
    int kind = 0;
    int width = 0;
    int pen = 0;
    int64_t start_ms = 0;
    BString base;
    BString frame;
};

class ViewThread : public BThread {
public:
    // Opens the debug file, starts the thread and returns once it runs.
    explicit ViewThread(PageItem* job);
    ~ViewThread() override;

    // False when the thread could not be started (no slot or a toolkit error).
    bool started() const { return started_ok_; }

    // Writes the request and wakes the thread.
    void ask(int request, const char* label);

    std::atomic<int> request_word{view_request::kIdle};
    std::atomic<int> interrupt_word{view_interrupt::kNone};
    BSemaphore go;
    MovieExport movie_export;

    // Read by the main thread only while the thread waits for it (the selector) or
    // between requests.
    const PlotFileReader& reader() const { return reader_; }
    int current_group() const { return current_.load(); }
    const std::string& debug_path() const { return debug_path_; }
    const BString& file_name() const { return file_name_; }

protected:
    void run() override;

private:
    void open_debug_file();
    void serve(int request);
    void report(const RTException& error);
    void close_job();

    // Reading the file and the stored initial mesh.
    void loadview();
    void write_banner();
    bool open_file();
    void index_groups();
    void set_commands(unsigned mask);
    void loadmesh();

    bool get_view(int kind);
    int search(int start, int direction, int slot) const;
    void show_group(int group, int exploded);
    void export_frame(int exploded);
    // The group's values in the side panel's rows.
    void viewstatus(int group);
    void movie();

    ViewPage& page() const;

    PageItem* job_;
    BSemaphore started_;
    bool started_ok_ = false;
    bool closed_ = false;   // the job has been asked to close: the run ends
    BString file_name_;   // name and extension
    std::string debug_path_;
    FILE* debug_file_ = nullptr;
    PlotFileReader reader_;
    std::atomic<int> current_{0};
    std::unique_ptr<PlotStyle> mesh_style_;
    std::unique_ptr<FDrawing> mesh_drawing_;
};
