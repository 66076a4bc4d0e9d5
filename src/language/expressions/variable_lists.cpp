// The named-variable list and the variable-set list.
#include "language/expressions/variable_lists.h"

#include <algorithm>
#include <bit>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree_errors.h"

// ---- NamedVarList ----

int NamedVarList::add(const IDRecord* symbol, const BString& name, std::shared_ptr<const TextLoc> place, int kind) {
    TRACE("NamedVarList::add");
    // Growth moves the owning pointers, not the records, so a NamedVar reference obtained earlier
    // stays valid when the list grows. The extra slot leaves index 0 unused.
    if (count_ + 1 > capacity_) {
        int grown = capacity_ + kGrowth;
        auto entries = std::make_unique<std::unique_ptr<NamedVar>[]>(grown + 1);
        for (int n = 1; n <= count_; ++n) entries[n] = std::move(entries_[n]);
        entries_ = std::move(entries);
        capacity_ = grown;
    }
    auto entry = std::make_unique<NamedVar>();
    entry->name = name;
    entry->symbol = symbol;
    entry->place = std::move(place);
    entry->kind = kind;
    // Both flags are derived from kind here, and a kind other than these two leaves both 0.
    entry->is_global = kind == NamedVar::kGlobal;
    entry->is_variable = kind == NamedVar::kVariable;
    entries_[++count_] = std::move(entry);
    return count_;
}

void NamedVarList::release() {
    // Resetting the outer array destroys each record through its own pointer. With capacity back
    // at 0, a later add simply allocates again.
    entries_.reset();
    count_ = 0;
    capacity_ = 0;
}

// ---- VariableSetList ----

VariableSetList::VariableSetList(int n, int nbits, int capacity) { resize(n, nbits, capacity); }

VariableSetList::VariableSetList(int n, int nbits, const char* label) { resize_named(label, n, nbits); }

// Every change of size goes through here, including push and both constructors. Storage is resized
// only when its shape or room differs from what is asked.
void VariableSetList::resize(int n, int nbits, int cap) {
    TRACE("VariableSetList::resize");
    int room = std::max(cap, n);
    int old_count = count_;
    if (ids_.length() != n || ids_.capacity() < room) ids_.resize(n, room);
    // Bits run from 0 to nbits inclusive, hence the added word: nbits 31 fits in one word, while
    // nbits 32 needs a second one for bit 32.
    int width = nbits / kBitsPerWord + 1;
    if (bits_.rows() != n || bits_.columns() != width || bits_.row_limit() < room) bits_.Resize(n, width, room);
    count_ = n;
    capacity_ = room;
    nbits_ = nbits;
    // Sets that come back within the storage start empty, as new ones do.
    for (int s = std::max(old_count, 0) + 1; s <= count_; ++s) {
        ids_[s] = 0;
        bits_.fill_row(s, 0);
    }
}

void VariableSetList::resize_named(const char* label, int n, int nbits) {
    // Only the pointer is kept, so the label text must outlive the list. clear leaves it in place.
    name_ = label;
    resize(n, nbits, n);
}

void VariableSetList::clear() {
    ids_.release();
    bits_.Release();
    count_ = 0;
    capacity_ = 0;
    nbits_ = 0;
}

void VariableSetList::set(int s, int v) {
    // Set 0 has no row: the rows are numbered from 1.
    if (!holds(s, v)) tree_internal_error("Bad call to VariableSetList::set");
    // Matrix columns count from 1: variable 37 is bit 5 of column 2. The shift is done unsigned
    // because bit 31 is the sign bit of the stored word.
    bits_(s, v / kBitsPerWord + 1) |= static_cast<int32_t>(1u << (v % kBitsPerWord));
}

bool VariableSetList::test(int s, int v) const {
    if (!holds(s, v)) return false;
    return (static_cast<uint32_t>(bits_(s, v / kBitsPerWord + 1)) >> (v % kBitsPerWord)) & 1u;
}

// To walk a set, start with v = 0 and pass each result back until 0 returns. Since 0 also means
// the end, variable 0 cannot be told apart from it, and a walk started at 0 never reports it.
int VariableSetList::next_member(int s, int v) const {
    if (s < 1 || s > count_ || v >= nbits_) return 0;
    int first = std::max(v + 1, 0);
    const int32_t* row = bits_.row(s);
    for (int word = first / kBitsPerWord; word < words_per_row(); ++word) {
        uint32_t bits = static_cast<uint32_t>(row[word]);
        // Drops the bits up to and including v in the first word only. After v = 37, first is 38,
        // so word 1 loses its bits 0 to 5 and later words are read whole. Here row is indexed from
        // 0, unlike the matrix columns.
        if (word == first / kBitsPerWord) bits &= ~0u << (first % kBitsPerWord);
        if (bits == 0) continue;
        int member = word * kBitsPerWord + std::countr_zero(bits);
        // The last word can have bits above nbits, which are not variables of this list.
        return member <= nbits_ ? member : 0;
    }
    return 0;
}

bool VariableSetList::is_nonempty(int s) const {
    // A small negative nbits would still give one word per row, so it is refused before the row is
    // read. Bit 0 counts as a member here.
    if (nbits_ < 0 || s < 1 || s > count_) return false;
    const int32_t* row = bits_.row(s);
    return std::any_of(row, row + words_per_row(), [](int32_t word) { return word != 0; });
}

int VariableSetList::push(int id) {
    TRACE("VariableSetList::push");
    int room = capacity_;
    if (count_ >= capacity_) room = container::grown_capacity(capacity_, "VariableSetList::push");
    // resize raises count_ and empties the new set's row and identifier, so the identifier can
    // only be stored after it.
    resize(count_ + 1, nbits_, room);
    ids_[count_] = id;
    return count_;
}

int VariableSetList::find_or_push(int id) {
    int found = ids_.find(id);
    // A hit counts only within 1 to count; any other result of the search appends a new set.
    return found >= 1 && found <= count_ ? found : push(id);
}

// The number of sets and nbits stay as they are; only identifiers and members are reset.
void VariableSetList::renumber() {
    for (int s = 1; s <= count_; ++s) {
        ids_[s] = s;
        bits_.fill_row(s, 0);
    }
}

void VariableSetList::print(FILE* file, const char* label, int columns) const {
    std::fprintf(file, "%s DB=%d\n", label ? label : "", thread_job_lookup("VARSETS"));
    columns = std::max(columns, 1);
    // Rounds up, so 7 sets in 3 columns take 3 lines: sets 1, 4, 7, then 2, 5, then 3, 6. An empty
    // list prints the heading alone.
    int rows = (count_ + columns - 1) / columns;
    for (int line = 1; line <= rows; ++line) {
        long ids_on_line = 0;
        for (int s = line; s <= count_; s += rows) ids_on_line += ids_[s];
        // A line whose identifiers add up to 0 or less is left out entirely, even if its sets have
        // members.
        if (ids_on_line <= 0) continue;
        for (int c = 0, s = line; c < columns && s <= count_; ++c, s += rows) {
            if (c > 0) std::fputc('|', file);
            std::fprintf(file, " %6d (", ids_[s]);
            int members = 0;
            for (int v = next_member(s, 0); v != 0; v = next_member(s, v), ++members) std::fprintf(file, " %d", v);
            std::fputc(')', file);
            // Pads with two blanks for each variable not listed, to keep the columns roughly
            // aligned.
            for (int blank = members; blank < nbits_; ++blank) std::fputs("  ", file);
            std::fputc('\t', file);
        }
        std::fputc('\n', file);
    }
}
