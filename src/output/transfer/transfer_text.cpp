#include "output/transfer/transfer_text.h"

#include <cerrno>
#include <cmath>

#include "baselib/runtime/numeric_helpers.h"
#include "baselib/runtime/service_threads.h"

namespace {

// The limits of format_number: digits beyond 18 (or below 1) mean 18, and the scaling
// of the mantissa stops after 308 steps of ten.
constexpr int kMaxDigits = 18;
constexpr int kMaxScaleSteps = 308;

int exponent_width(int e) {
    const int magnitude = e < 0 ? -e : e;
    return magnitude <= 9 ? 3 : magnitude <= 99 ? 4 : 5;
}

// positions characters of the mantissa m from out: one digit per position, the point
// after point_after digits (none when that is not reached). The digits are cut from m,
// not rounded, as format_number cuts them: its rounding term is already in m.
char* fill_digits(char* out, double m, int positions, int point_after) {
    int digits = 0;
    for (int written = 0; written < positions; ++written) {
        if (digits == point_after) {
            *out++ = '.';
            point_after = -1;
            continue;
        }
        const int d = std::clamp(static_cast<int>(m), 0, 9);
        *out++ = static_cast<char>('0' + d);
        m = (m - d) * 10;
        ++digits;
    }
    return out;
}

// The end of the mantissa from begin to end with its trailing zeros dropped, when it
// has a point.
char* trim_zeros(char* begin, char* end) {
    if (std::find(begin, end, '.') == end) return end;
    while (end > begin && end[-1] == '0') --end;
    return end;
}

}  // namespace

char* format_number_chars(char* out, int digits, bool trim, double value) {
    const int d = (digits < 1 || digits > kMaxDigits) ? kMaxDigits : digits;
    *out++ = std::signbit(value) && value != 0 ? '-' : ' ';
    if (std::isnan(value) || std::isinf(value)) {
        const char* word = std::isnan(value) ? "nan" : "inf";
        return std::copy(word, word + 3, out);
    }
    double m = std::fabs(value);
    int e = 0;
    if (m >= 1) {
        while (m >= 10 && e < kMaxScaleSteps) m /= 10, ++e;
    } else if (m > 0) {
        while (m < 1 && e > -kMaxScaleSteps) m *= 10, --e;
    }
    int w = exponent_width(e);
    // Whether the form is fixed is settled before the rounding, as format_number does;
    // a rounding that carries into a new leading digit changes only the exponent.
    const bool fixed = e + 1 < d && e <= 8 && e >= -3;
    const int k = fixed ? (e >= 0 ? d - 1 : std::max(d - 1 + e, 0)) : std::max(d - w - 1, 1);
    m += 5 * power_of_10(static_cast<int16_t>(-k));
    if (m >= 10) m /= 10, ++e;
    w = exponent_width(e);

    char* mantissa = out;
    if (fixed) {
        if (e < 0) m /= power_of_10(static_cast<int16_t>(-e));
        out = fill_digits(mantissa, m, d, e < 0 ? 1 : e + 1);
        if (trim) out = trim_zeros(mantissa, out);
        if (out > mantissa && out[-1] == '.') --out;
        return out;
    }
    out = fill_digits(mantissa, m, std::max(d - w, 1), 1);
    if (trim) out = trim_zeros(mantissa, out);
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    return std::to_chars(out, out + 4, e < 0 ? -e : e).ptr;
}

char* finite_chars(char* out, TextBlock& text, int digits, bool trim, double value, const char* what) {
    if (std::isfinite(value)) return format_number_chars(out, digits, trim, value);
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
    if (static_cast<int>(blocks_.size()) < per_round + 1) blocks_.resize(static_cast<size_t>(per_round) + 1);
    // Room for a whole range in each buffer, made here so that no range allocates.
    for (int i = 1; i <= per_round; ++i) {
        blocks_[static_cast<size_t>(i)].clear();
        blocks_[static_cast<size_t>(i)].reserve_more(record_limit * kRangeRecords);
    }
    for (int first_range = 1; first_range <= ranges; first_range += per_round) {
        const int in_round = std::min(per_round, ranges - first_range + 1);
        *first_record = (first_range - 1) * kRangeRecords + 1;
        if (pool_ && in_round >= 2)
            pool_->shared_service(kernel, round, in_round, "BlockWriter::format");
        else
            kernel(round, 1, in_round, 0, thread_index_);
        for (int i = 1; i <= in_round; ++i) {
            const TextBlock& text = blocks_[static_cast<size_t>(i)];
            if (text.refused()) return text.refused();
            put(text);
        }
    }
    return nullptr;
}
