/*
 * Merges, intersects and searches vectors of block pointers, fills and prints the blocks, and
 * lends scratch vectors and matrices from pools. insert_sorted keeps entries in ascending address
 * order, and bracket and bracket_hint rely on that order. Each pool call holds the pool's lock
 * until it returns, and get_work counts on the state in which return_work leaves an object.
 */
#include "baselib/work_pools.h"

#include <string>

#include "baselib/rt_exception.h"
#include "baselib/thread_table.h"

using work_pool::address;

// ---- LVectorV as a pointer vector ----

void LVectorV::merge(const LVectorV& other) {
    for (int i = 1; i <= other.length(); ++i) find_or_push(other[i]);
}

int LVectorV::intersect(const LVectorV& a, const LVectorV& b) {
    // The result is emptied before a and b are read, so it must be a different object from both.
    set_length(0);
    for (int i = 1; i <= a.length(); ++i)
        if (a[i] && b.find(a[i])) find_or_push(a[i]);
    return length();
}

void LVectorV::insert_sorted(LVector* p) {
    for (int i = 1; i <= length(); ++i) {
        if ((*this)[i] == p) return;
        if (address((*this)[i]) > address(p)) {
            insert_at(i, p);
            return;
        }
    }
    push(p);
}

void LVectorV::merge_sorted(const LVectorV& other) {
    for (int i = 1; i <= other.length(); ++i) insert_sorted(other[i]);
}

// Finds the slot i, from 1 to length - 1, where p lies between entries i and i + 1; a p beyond
// either end gets the nearest such slot. In a full search of addresses 10, 20, 30, 40, the address
// 30 gives 3, 5 gives 1 and 50 gives 3. A lo or hi of 0 or less stands for that end of the vector.
int LVectorV::bracket(const LVector* p, int lo, int hi) const {
    if (length() < 2) length_error(length(), 2, "LVectorV::bracket");
    uintptr_t x = address(p);
    if (lo <= 0) lo = 1;
    if (hi <= 0) hi = length();
    if (address((*this)[lo]) >= x) return std::max(lo - 1, 1);
    if (x < address((*this)[hi])) {
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (x < address((*this)[mid]))
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }
    return std::min(hi, length() - 1);
}

int LVectorV::bracket_hint(const LVector* p, int* hint) const {
    if (!hint) return bracket(p, 0, 0);
    int h = *hint;
    // Entry h + 1 is read below, so a hint outside 1 to length - 1 falls back to the full search.
    if (h <= 0 || h >= length()) return *hint = bracket(p, 0, 0);
    if (address((*this)[h]) > address(p)) return *hint = bracket(p, 1, h);
    if (address(p) <= address((*this)[h + 1])) return h;
    return *hint = bracket(p, h, 0);
}

void LVectorV::print_blocks(FILE* file, const char* title) const {
    std::fprintf(file, "%s\n", title ? title : "");
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print(file, format_text("Block %d", i).c_str(), 7, 20);
}

// ---- DMatrixV ----

void DMatrixV::assign_all(const DMatrix& m) {
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->assign(m);
}

void DMatrixV::assign_from_array(DMatrix* const* matrices, int n) {
    if (length() != n) resize(n, 0);
    for (int i = 1; i <= n; ++i) {
        // Empty slots get a new matrix and filled ones are reused; the array counts from 0, the
        // vector from 1.
        if (!(*this)[i]) (*this)[i] = new DMatrix();
        (*this)[i]->assign(*matrices[i - 1]);
    }
}

void DMatrixV::print_blocks(FILE* file, const char* title) const {
    std::fprintf(file, "%s\n", title ? title : "");
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print_table(file, format_text("Block %d", i).c_str(), 10, 10);
}

// ---- pools ----

LVector* LVectorPool::get_work(int length, int capacity) {
    Locker hold(lock(), "LVectorPool::get_work", current_thread_index(-1));
    return take([length, capacity](LVector& v, bool was_free) {
        // A free vector was emptied by return_work, so any nonzero length needs a resize.
        bool reshape = was_free ? (length != 0 || v.capacity() < capacity)
                                : (v.length() != length || v.capacity() < capacity);
        if (reshape) v.resize(length, capacity);
    });
}

void LVectorPool::return_work(const LVector* object) {
    Locker hold(lock(), "LVectorPool::get_work", current_thread_index(-1));
    give_back(object, [](LVector& v) { v.resize(0, 0); });
}

DMatrix* matrixpool::get_work(int rows, int columns) {
    Locker hold(lock(), "matrixpool::get_work", current_thread_index(-1));
    return take([rows, columns](DMatrix& m, bool was_free) {
        bool reshape = was_free ? (rows != 0 || m.columns() != columns) : (m.rows() != rows || m.columns() != columns);
        if (reshape) m.Resize(rows, columns, 0);
    });
}

void matrixpool::return_work(const DMatrix* object) {
    Locker hold(lock(), "matrixpool::get_work", current_thread_index(-1));
    // Clearing only the rows lets a later request for 0 rows and the same columns skip Resize.
    give_back(object, [](DMatrix& m) { m.set_rows(0); });
}
