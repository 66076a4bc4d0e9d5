#include "WxW/page_item.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "run/pde_thread.h"

namespace {
PageItem* chain_head = nullptr;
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
}

PageItem::~PageItem() {
    check_gui_thread("PageItem::~PageItem");
    unlink();
    thread.reset();
}

PageItem* PageItem::make(const BString& path) { return new PageItem(path); }
void PageItem::destroy(PageItem* item) { delete item; }
PageItem* PageItem::first() { return chain_head; }

void PageItem::unlink() {
    if (prior)
        prior->next = next;
    else if (chain_head == this)
        chain_head = next;
    if (next) next->prior = prior;
    next = prior = nullptr;
}
