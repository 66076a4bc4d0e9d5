/*
 * Implements address-ordered pointer vectors, block prints, a per-block LU solve and pools of work
 * records. insert_sorted keeps the order that bracket and bracket_hint need for bisecting.
 * get_work and return_work run take and give_back under the pool's lock, passing a callback that
 * reshapes or empties the record. A thread context builds its pools at first use; for the main
 * thread, one static object also frees them at exit.
 */
#include "baselib/containers/work_pools.h"

#include <string>

#include "baselib/containers/complex_matrix.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"

using work_pool::address;

// ---- LVectorV as a pointer vector ----

void LVectorV::merge(const LVectorV& other) {
    for (int i = 1; i <= other.length(); ++i) find_or_push(other[i]);
}

// Follows the order of a, skips null entries and stores a repeated pointer once. The result is
// emptied first, so passing this vector as a or b yields 0.
int LVectorV::intersect(const LVectorV& a, const LVectorV& b) {
    set_length(0);
    for (int i = 1; i <= a.length(); ++i)
        if (a[i] && b.find(a[i])) find_or_push(a[i]);
    return length();
}

// Needs ascending address order on entry: the scan then meets an equal pointer before a greater
// one, and a duplicate is dropped. With addresses 10 and 30, inserting 20 stops at i = 2 and
// shifts 30 up.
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

// Returns the lower index of the neighbouring pair around p, kept within 1 to length - 1 so that
// index + 1 is an element too. A lo or hi of 0 means that end of the vector. For addresses 10, 20,
// 30, 40: 5 gives 1, 25 gives 2 and 45 gives 3.
int LVectorV::bracket(const LVector* p, int lo, int hi) const {
    if (length() < 2) length_error(length(), 2, "LVectorV::bracket");
    uintptr_t x = address(p);
    if (lo <= 0) lo = 1;
    if (hi <= 0) hi = length();
    if (address((*this)[lo]) >= x) return std::max(lo - 1, 1);
    if (x < address((*this)[hi])) {
        // Entry lo stays at or below x and entry hi above it, so the loop ends with the two
        // adjacent.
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
    // A usable hint is 1 to length - 1, because entry h + 1 is read below. With fewer than two
    // entries no hint qualifies, and bracket raises the length error.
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

// The source array is 0-based and this vector 1-based. All n source pointers are dereferenced, so
// none may be null; objects already in the slots are reused.
void DMatrixV::assign_from_array(DMatrix* const* matrices, int n) {
    if (length() != n) resize(n, 0);
    for (int i = 1; i <= n; ++i) {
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
        // return_work leaves a free record at length 0, so it needs a resize only for a nonzero
        // length or more capacity: asking for (0, 50) leaves a free record of capacity 80 alone.
        // resize zeroes only newly allocated elements, so callers cannot count on cleared
        // contents.
        bool reshape = was_free ? (length != 0 || v.capacity() < capacity)
                                : (v.length() != length || v.capacity() < capacity);
        if (reshape) v.resize(length, capacity);
    });
}

void LVectorPool::return_work(const LVector* object) {
    Locker hold(lock(), "LVectorPool::get_work", current_thread_index(-1));
    // Length 0 keeps the storage allocated, so a later get_work can reuse it.
    give_back(object, [](LVector& v) { v.resize(0, 0); });
}

DMatrix* matrixpool::get_work(int rows, int columns) {
    Locker hold(lock(), "matrixpool::get_work", current_thread_index(-1));
    return take([rows, columns](DMatrix& m, bool was_free) {
        // A free matrix counts as having no rows, but its columns are still compared: a request
        // for 0 rows and 4 columns resizes a free matrix of 3 columns and leaves one of 4 alone.
        bool reshape = was_free ? (rows != 0 || m.columns() != columns) : (m.rows() != rows || m.columns() != columns);
        if (reshape) m.Resize(rows, columns, 0);
    });
}

void matrixpool::return_work(const DMatrix* object) {
    Locker hold(lock(), "matrixpool::get_work", current_thread_index(-1));
    give_back(object, [](DMatrix& m) { m.set_rows(0); });
}

// ---- DVectorV ----

void DVectorV::assign_all(const DVector& v) {
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->assign(v);
}

void DVectorV::assign_from_array(DVector* const* vectors, int n) {
    if (length() != n) resize(n, 0);
    // Null slots get a vector of their own, so the copies share no storage with the sources.
    for (int i = 1; i <= n; ++i) {
        if (!(*this)[i]) (*this)[i] = new DVector();
        (*this)[i]->assign(*vectors[i - 1]);
    }
}

void DVectorV::print_name(FILE* file, const char* prefix, const char* suffix) const {
    std::fprintf(file, "%s DVectorV(%d,%d,%p)%s", prefix ? prefix : "", length(), capacity(),
                 static_cast<const void*>(data()), suffix ? suffix : "");
}

namespace {

std::string element_label(const char* title, int i) { return format_text("%s[%d]", title ? title : "", i); }
// Labels may be fewer than the vectors; entries past the last label print with an empty one.
const char* label_of(const BStringVector& labels, int i) { return i <= labels.length() ? labels[i].c_str() : ""; }

}  // namespace

void DVectorV::print(FILE* file, const char* title, int digits, int per_line) const {
    std::fprintf(file, "%s(%d)", title ? title : "", length());
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print(file, element_label(title, i).c_str(), digits, per_line);
}

void DVectorV::print_named(FILE* file, const char* title, const BStringVector& labels, int digits,
                           int per_line) const {
    std::fprintf(file, "%s(%d)\n", title ? title : "", length());
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print(file, label_of(labels, i), digits, per_line);
}

// Collapses a run of empty vectors into one line of dots: lengths 0, 0, 3 print ".." and then the
// row of element 3. A null entry prints nothing but ends the run.
void DVectorV::print_rows(FILE* file, const char* title, int digits, int per_line) const {
    std::fprintf(file, "%s(%d)\n", title ? title : "", length());
    auto empty = [this](int i) { return (*this)[i] && (*this)[i]->length() == 0; };
    for (int i = 1; i <= length();) {
        if (!(*this)[i]) {
            ++i;
            continue;
        }
        if (empty(i)) {
            for (; i <= length() && empty(i); ++i) std::fputc('.', file);
            std::fputc('\n', file);
            continue;
        }
        (*this)[i]->print_row(file, element_label(title, i).c_str(), digits, per_line);
        ++i;
    }
}

void DVectorV::print_rows_named(FILE* file, const char* title, const BStringVector& labels, int digits,
                                int per_line) const {
    std::fprintf(file, "%s(%d)\n", title ? title : "", length());
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print_row(file, label_of(labels, i), digits, per_line);
}

void DVectorV::print_hex(FILE* file, const char* title, int width, int per_line) const {
    std::fprintf(file, "%s(%d)\n", title ? title : "", length());
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print_hex(file, element_label(title, i).c_str(), width, per_line);
}

void DVectorV::print_hex_named(FILE* file, const char* title, const BStringVector& labels, int width,
                               int per_line) const {
    std::fprintf(file, "%s(%d)\n", title ? title : "", length());
    for (int i = 1; i <= length(); ++i)
        if ((*this)[i]) (*this)[i]->print_hex(file, label_of(labels, i), width, per_line);
}

// ---- block solves ----

int DMatrixV::lu_solve_blocks(DVector& x, const LVectorV& pivots, char transpose) const {
    // x holds the blocks' right-hand sides one after another, so its length is checked against the
    // sum of all block rows before the first solve.
    int total = 0;
    for (int i = 1; i <= length(); ++i) total += (*this)[i] ? (*this)[i]->rows() : 0;
    if (x.length() < total) length_error(x.length(), total, "DMatrixV::lu_solve_blocks");
    if (pivots.length() < length()) length_error(pivots.length(), length(), "DMatrixV::lu_solve_blocks");
    int first_failure = 0;
    int offset = 0;
    for (int i = 1; i <= length(); ++i) {
        const DMatrix* block = (*this)[i];
        if (!block || block->rows() == 0) continue;
        // The view aliases x, so what the solve writes to it lands in x. Blocks of 3 rows, null
        // and 2 rows use x[1..3] and x[4..5].
        DVector view;
        view.make_view(x, offset + 1, block->rows());
        int info = pivots[i] ? block->lapack_lu_solve(view, *pivots[i], transpose) : -1;
        // The destructor would log a reference release message for a view still set.
        view.clear_view();
        // A failed block does not stop the later ones; the first nonzero code is returned, and a
        // block without pivots counts as -1.
        if (info != 0 && first_failure == 0) first_failure = info;
        offset += block->rows();
    }
    return first_failure;
}

// ---- pools ----

DVector* DVectorPool::get_work(int length, int capacity) {
    Locker hold(lock(), "DVectorPool::get_work", current_thread_index(-1));
    return take([length, capacity](DVector& v, bool was_free) {
        bool reshape = was_free ? (length != 0 || v.capacity() < capacity)
                                : (v.length() != length || v.capacity() < capacity);
        if (reshape) v.resize(length, capacity);
    });
}

void DVectorPool::return_work(const DVector* object) {
    Locker hold(lock(), "DVectorPool::get_work", current_thread_index(-1));
    give_back(object, [](DVector& v) { v.resize(0, 0); });
}

// ---- scratch records of a thread context ----

namespace {

// A worker's scratch goes with its context when the thread ends. The main thread's
// lives until the process ends: it is freed at exit, before the thread table it is
// charged to goes (this object is made after the table, so it is destroyed first).
struct MainScratchRelease {
    ~MainScratchRelease() {
        if (ThreadContext* main = thread_context_at(kMainThreadIndex)) {
            main->release_work_matrices();
            main->release_complex_pool();
            main->release_second_pool();
        }
    }
};

// The local static is constructed once, on the first call for the main thread, however many pools
// ask. Its destructor covers all three pools, since deleting a null pointer does nothing.
void free_at_exit(const ThreadContext* context) {
    if (context->index == kMainThreadIndex) static MainScratchRelease release;
}

}  // namespace

WorkPool& ThreadContext::work_pool() {
    if (!real_pool) {
        real_pool = new WorkPool();
        free_at_exit(this);
    }
    return *real_pool;
}

WorkVectors& ThreadContext::second_work_pool() {
    if (!second_pool) {
        second_pool = new WorkVectors();
        free_at_exit(this);
    }
    return *second_pool;
}

ComplexWorkPool& complex_work_pool() {
    ThreadContext* context = find_thread_context(-1);
    if (!context->complex_pool) {
        context->complex_pool = new ComplexWorkPool();
        free_at_exit(context);
    }
    return *context->complex_pool;
}

// Nulling the pointer lets complex_work_pool build a new pool later and keeps the release at exit
// from deleting the old one twice.
void ThreadContext::release_complex_pool() {
    delete complex_pool;
    complex_pool = nullptr;
}

void release_complex_pool() { find_thread_context(-1)->release_complex_pool(); }

void ThreadContext::release_work_matrices() {
    delete real_pool;
    real_pool = nullptr;
}

void ThreadContext::release_second_pool() {
    delete second_pool;
    second_pool = nullptr;
}

WorkPool& current_work_pool() { return find_thread_context(-1)->work_pool(); }

// A reference obtained earlier from current_work_pool dangles after this; the next call there
// builds a new pool.
void release_work_pool() { find_thread_context(-1)->release_work_matrices(); }
