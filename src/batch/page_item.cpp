/*
 * Keeps the job records in a doubly linked chain and counts failed jobs. Destroying a record takes
 * it out of the chain before its thread goes, and the failure count outlives the records.
 */
#include "batch/page_item.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "run/pde_thread.h"

namespace {
PageItem* chain_head = nullptr;
int failures = 0;
}  // namespace

PageItem::PageItem(const BString& script) : path(script) {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    split_path(path, directory, name, extension, '/');
    PageItem* last = chain_head;
    while (last && last->next) last = last->next;
    prior = last;
    if (last)
        last->next = this;
    else
        chain_head = this;
    linked_ = true;
}

PageItem::~PageItem() {
    // Comes first so that a walk from first() no longer meets this record while its thread is
    // deleted.
    remove();
    thread.reset();
}

PageItem* PageItem::make(const BString& path) { return new PageItem(path); }

void PageItem::destroy(PageItem* item) { delete item; }

void PageItem::remove() {
    check_gui_thread("PageItem::~PageItem");
    // The destructor calls this again after an explicit remove().
    if (!linked_) return;
    try {
        unlink();
    } catch (...) {
        log_message("Exception in PageItem remove \n");
    }
}

void PageItem::unlink() {
    // Both neighbours are tested before any link is written. In a chain A, B, C, removing A makes
    // B the head with a null prior.
    if (prior && prior->next != this) exec_error("PageItem link error prior->next != this\n");
    if (next && next->prior != this) exec_error("PageItem link error next->prior != this\n");
    if (prior)
        prior->next = next;
    else if (chain_head == this)
        chain_head = next;
    if (next) next->prior = prior;
    next = prior = nullptr;
    linked_ = false;
}

PageItem* PageItem::first() { return chain_head; }

int PageItem::count() {
    int n = 0;
    for (PageItem* item = chain_head; item; item = item->next) ++n;
    return n;
}

int failed_jobs() { return failures; }
// destroy_job also passes a count of 0, which changes nothing.
void count_failed_job(int jobs) { failures += jobs; }
