// PageItem: the desktop program's job record, one per job, kept in a chain in creation
// order. It holds the script path split into its parts, the job's output-folder flag
// and its job thread, which it owns. The chain owns the records; only the main thread
// adds or removes them. The job's tab page comes with the job tabs.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/runtime/bstring.h"

class PDEThread;

class PageItem {
public:
    static PageItem* make(const BString& path);
    static void destroy(PageItem* item);

    explicit PageItem(const BString& path);
    ~PageItem();
    PageItem(const PageItem&) = delete;
    PageItem& operator=(const PageItem&) = delete;

    static PageItem* first();

    int16_t thread_index = 0;
    BString path;
    BString directory;
    BString name;
    BString extension;
    bool consolidate = false;
    BString output_subfolder;
    std::unique_ptr<PDEThread> thread;
    PageItem* next = nullptr;
    PageItem* prior = nullptr;

private:
    void unlink();
};
