// PageItem: the batch program's job record, one per job, kept in a chain in creation
// order. It holds the script path split into its parts, the job's output-folder flag
// and its job thread, which it owns. The chain owns the records: make and destroy put
// them in and take them out. Only the main thread does either, so the chain needs no
// lock.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/runtime/bstring.h"

class PDEThread;

class PageItem {
public:
    // A new record for the path at the end of the chain.
    static PageItem* make(const BString& path);
    // Unlinks the record, deletes its thread and frees it.
    static void destroy(PageItem* item);

    // Splits the path and appends the record at the end of the chain.
    explicit PageItem(const BString& path);
    // Unlinks the record and deletes its thread.
    ~PageItem();
    PageItem(const PageItem&) = delete;
    PageItem& operator=(const PageItem&) = delete;

    // Unlinks the record from the chain; main thread only. A broken link is reported
    // and the links already changed stay changed.
    void remove();

    // The first record of the chain; null when no job exists.
    static PageItem* first();
    // Records in the chain.
    static int count();

    int16_t thread_index = 0;        // the thread that made the record
    BString path;
    BString directory;               // up to and including the last '/'
    BString name;                    // without directory and extension
    BString extension;               // from the last '.'
    int32_t state_words[3] = {};
    bool consolidate = false;        // the job's output-folder flag, set from its thread
    BString output_subfolder;
    std::unique_ptr<PDEThread> thread;
    PageItem* next = nullptr;
    PageItem* prior = nullptr;

private:
    void unlink();
    bool linked_ = false;
};

// The batch program's count of jobs that ended in failure (their thread reported it
// before the job was destroyed); the exit status reports it.
int failed_jobs();
void count_failed_job(int jobs = 1);
