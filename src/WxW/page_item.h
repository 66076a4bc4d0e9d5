// PageItem: the desktop program's job record and, at the same time, the page window of
// the job's notebook tab. It holds the script path split into its parts, the job type,
// the job's state as the windows see it (button-state mask, edit mode, hidden mark),
// the output-folder setting, and the objects the job is made of: its job thread, its
// plot page and its editor, which it owns. All records are linked in one chain in
// creation order; only the main thread adds or removes them, under the chain lock.
#pragma once

#include <cstdint>
#include <memory>
#include <wx/panel.h>

#include "baselib/runtime/bstring.h"

class EditPage;
class PDEPage;
class PDEThread;
class ViewPage;

namespace job_type {
constexpr int kScript = 1;
constexpr int kView = 2;
constexpr int kEditorOnly = 3;
}  // namespace job_type

namespace edit_bits {
constexpr unsigned kEdit = 1;
constexpr unsigned kPlot = 2;
constexpr unsigned kRun = 4;
constexpr unsigned kIdle = 8;
}  // namespace edit_bits

class PageItem : public wxPanel {
public:
    // The record's window is a page of the notebook; the path is made absolute and
    // lexically normal, so that one file is one job however its path was typed.
    PageItem(wxWindow* notebook, const BString& path);
    // Unlinks the record and destroys the editor, the plot page and the job thread, in
    // that order. The job thread must have ended.
    ~PageItem() override;

    // Unlinks the record from the chain; the record, or null when a link was broken.
    PageItem* remove();

    static PageItem* first();

    int16_t thread_index = 0;
    BString path;
    BString directory;
    BString name;
    BString extension;
    int type = 0;
    unsigned button_state = 0;
    unsigned edit_mode = 0;
    bool hidden = false;
    bool consolidate = false;
    BString output_subfolder;
    std::unique_ptr<PDEThread> thread;
    PDEPage* plot_page = nullptr;   // child windows, destroyed by the record
    EditPage* editor = nullptr;
    ViewPage* view_page = nullptr;   // a view job's page, instead of the two above
    PageItem* next = nullptr;
    PageItem* prior = nullptr;
};
