/*
 * Keeps the job records in one doubly linked chain and ties the lifetime of a job's pages and
 * thread to its record. The constructor appends at the tail, and the destructor unlinks the record
 * before it destroys anything the job owns. Both changes take the same lock, while first() reads
 * the head without it.
 */
#include "WxW/page_item.h"


#include "WxW/edit_page.h"
#include "WxW/pde_page.h"
#include "WxW/rules/script_file.h"
#include "WxW/view_page.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "run/pde_thread.h"

namespace {

PageItem* chain_head = nullptr;

BMutex& chain_lock() {
    static BMutex lock;
    return lock;
}

}  // namespace

PageItem::PageItem(wxWindow* notebook, const BString& script)
    : wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "PageItem") {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    Locker hold(chain_lock(), "PageItem", thread_index);
    path = normal_job_path(script);
    split_path(path, directory, name, extension, '/');
    SetLabel(wxString::FromUTF8(name.c_str()));
    PageItem* last = chain_head;
    while (last && last->next) last = last->next;
    prior = last;
    if (last)
        last->next = this;
    else
        chain_head = this;
    Show();
}

PageItem::~PageItem() {
    remove();
    // Left to the base class, the child windows would be destroyed after this record's members,
    // the thread among them, so they go explicitly here.
    if (editor) editor->Destroy();
    editor = nullptr;
    if (plot_page) plot_page->Destroy();
    plot_page = nullptr;
    if (view_page) {
        view_page->end_thread();   // the thread reaches the page through this record
        view_page->Destroy();
    }
    view_page = nullptr;
    thread.reset();
}

PageItem* PageItem::first() { return chain_head; }

// Joins the two neighbours but leaves this record's own links as they were, so a caller that
// relinks it must set both. An RTException becomes a null result and so cannot leave the
// destructor.
PageItem* PageItem::remove() {
    Locker hold(chain_lock(), "PageItem::remove", thread_index);
    try {
        check_gui_thread("PageItem::remove");
        if (prior) {
            if (prior->next != this) exec_error("PageItem link error prior->next != this\n");
            prior->next = next;
        } else {
            chain_head = next;
        }
        if (next) {
            if (next->prior != this) exec_error("PageItem link error next->prior != this\n");
            next->prior = prior;
        }
    } catch (const RTException&) {
        log_message("Exception in PageItem remove \n");
        return nullptr;
    }
    return this;
}
