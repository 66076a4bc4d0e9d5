/*
 * Formats records as text, range by range, and writes the results to a file in record order.
 * write_rounds has a kernel handle the ranges of one round, on the pool's threads when that pays,
 * then passes the blocks to put in turn, so memory is bounded by one round. A number that is not
 * finite marks its block as refused, which ends the writing with the reason as the result, while a
 * short write throws.
 */
#include "output/transfer/transfer_text.h"

#include <cerrno>
#include <cmath>

#include "baselib/runtime/service_threads.h"

char* finite_chars(char* out, TextBlock& text, int digits, bool trim, double value, const char* what) {
    if (std::isfinite(value)) return format_number_chars(out, digits, trim, false, value);
    text.refuse(what);
    return out;
}

void TextBlock::grow(size_t least) {
    // growth: doubling, so that a block grown record by record copies each byte O(1) times
    const size_t capacity = std::max(least, capacity_ * 2);
    auto text = std::make_unique_for_overwrite<char[]>(capacity);   // no zeroing: pages are touched as written
    std::copy(text_.get(), text_.get() + used_, text.get());
    text_ = std::move(text);
    capacity_ = capacity;
}

BlockWriter::BlockWriter(FILE* file, ServiceThreadVector* pool, int thread_index)
    : file_(file), pool_(pool && pool->worker_count() >= 2 ? pool : nullptr), thread_index_(thread_index) {}

void BlockWriter::put(const TextBlock& text) {
    if (text.size() == 0) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) throw BlockWriteFailure{errno};
}

const char* BlockWriter::write_rounds(int count, size_t record_limit, RangeKernel kernel, void* round,
                                      int* first_record) {
    const int ranges = (count + kRangeRecords - 1) / kRangeRecords;
    const int per_round = std::min(ranges, kRangesPerRound);
    // The blocks are used from 1, like the range numbers given to the kernel, hence the extra
    // slot.
    if (static_cast<int>(blocks_.size()) < per_round + 1) blocks_.resize(static_cast<size_t>(per_round) + 1);
    // Room for a whole range in each buffer, made here so that no range allocates.
    for (int i = 1; i <= per_round; ++i) {
        blocks_[static_cast<size_t>(i)].clear();
        blocks_[static_cast<size_t>(i)].reserve_more(record_limit * kRangeRecords);
    }
    for (int first_range = 1; first_range <= ranges; first_range += per_round) {
        // The last round may be shorter; a single range is run on the calling thread.
        const int in_round = std::min(per_round, ranges - first_range + 1);
        *first_record = (first_range - 1) * kRangeRecords + 1;
        if (pool_ && in_round >= 2)
            pool_->shared_service(kernel, round, in_round, "BlockWriter::format");
        else
            kernel(round, 1, in_round, 0, thread_index_);
        for (int i = 1; i <= in_round; ++i) {
            const TextBlock& text = blocks_[static_cast<size_t>(i)];
            // Blocks before the refused one, and earlier rounds, have already gone to the file by
            // then.
            if (text.refused()) return text.refused();
            put(text);
        }
    }
    return nullptr;
}
