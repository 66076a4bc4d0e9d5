// Work containers handed out again and again so that their storage is allocated once:
// the tables of owned container objects (LVectorV, DVectorV, DMatrixV), the pools built
// on them (LVectorPool, DVectorPool, matrixpool: a table, a lock and an in-use mark per
// slot) and the scratch records of a thread context (the real work pool of the dense
// factorisations, the complex work pool, the second work pool).
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/locks.h"
#include "baselib/containers/vector_record.h"

namespace work_pool {
// A table or pool's address order: pointers compared as unsigned addresses.
inline uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace work_pool

// ObjectTable: a container record of pointers to heap objects the table owns. A null
// slot holds no object; slots above the length may hold objects made ahead by grow.
// The holder disposes of the objects (dispose); the record itself only frees its slots.
template <class Object, class Family>
class ObjectTable : public VectorRecord<Object*, Family> {
public:
    using VectorRecord<Object*, Family>::VectorRecord;

    // Capacity * 5 / 4 + max(request, 8), the new slots filled with empty objects.
    void grow(int request) {
        int old_capacity = this->capacity();
        int64_t wanted = int64_t{old_capacity} * (container::kGrowthDivisor + 1) / container::kGrowthDivisor +
                         std::max(request, container::kGrowthAddend);
        if (wanted > container::kMaxCapacity)
            length_error(static_cast<long>(wanted), static_cast<long>(container::kMaxCapacity), Family::kNames.resize);
        if (wanted > old_capacity) this->resize(this->length(), static_cast<int>(wanted));
        for (int i = old_capacity + 1; i <= this->capacity(); ++i) (*this)[i] = new Object();
    }
    // With release_objects, every object of slots 1 .. capacity is released and deleted;
    // then the table's own storage is released.
    void dispose(bool release_objects) {
        if (release_objects)
            for (int i = 1; i <= this->capacity(); ++i) {
                Object*& slot = (*this)[i];
                if (!slot) continue;
                release_object(*slot);
                delete slot;
                slot = nullptr;
            }
        this->release();
    }

private:
    static void release_object(Object& object) {
        if constexpr (requires { object.Release(); })
            object.Release();
        else
            object.release();
    }
};

// A table of LVectors, also usable as a pointer vector: pointer identity is equality
// and the unsigned address is the order.
class LVectorV : public ObjectTable<LVector, LVectorV> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("LVectorV");
    using ObjectTable::ObjectTable;

    // The index of the pointer, else pushes it; a null pointer is not pushed and gives 0.
    int find_or_push(LVector* p) { return p ? VectorRecord::find_or_push(p) : 0; }
    void find_or_push2(LVector* a, LVector* b) { find_or_push(a), find_or_push(b); }
    void find_or_push3(LVector* a, LVector* b, LVector* c) { find_or_push(a), find_or_push(b), find_or_push(c); }
    // find_or_push of every element of the other table.
    void merge(const LVectorV& other);
    // The distinct non-null elements of a that occur in b, in a's order.
    int intersect(const LVectorV& a, const LVectorV& b);
    // Into a table ascending by address: nothing when present, else before the first greater.
    void insert_sorted(LVector* p);
    void merge_sorted(const LVectorV& other);
    // Drops the null slots, keeping the order.
    void remove_nulls() { remove_zeros(); }
    // Interval search by address in an ascending table (0: default ends).
    int bracket(const LVector* p, int lo, int hi) const;
    int bracket_hint(const LVector* p, int* hint) const;
    // "%s\n", then every element's print under "Block %d", width 7, 20 a row.
    void print_blocks(FILE* file, const char* title) const;
};

// A table of DVectors, with the labelled prints of a nested vector (null slots skipped).
class DVectorV : public ObjectTable<DVector, DVectorV> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DVectorV");
    using ObjectTable::ObjectTable;

    // Every element object assigns the vector.
    void assign_all(const DVector& v);
    // Length n (when it differs), element i assigning array entry i - 1.
    void assign_from_array(DVector* const* vectors, int n);
    void print_name(FILE* file, const char* prefix, const char* suffix) const;
    // "%s(%d)", then every element's print under "%s[%d]".
    void print(FILE* file, const char* title, int digits, int per_line) const;
    void print_named(FILE* file, const char* title, const BStringVector& labels, int digits, int per_line) const;
    // Runs of empty elements as one "." each and a newline, the others by their row print.
    void print_rows(FILE* file, const char* title, int digits, int per_line) const;
    void print_rows_named(FILE* file, const char* title, const BStringVector& labels, int digits, int per_line) const;
    void print_hex(FILE* file, const char* title, int width, int per_line) const;
    void print_hex_named(FILE* file, const char* title, const BStringVector& labels, int width, int per_line) const;
};

// A table of DMatrix objects: the blocks of a block preconditioner.
class DMatrixV : public ObjectTable<DMatrix, DMatrixV> {
public:
    static constexpr FamilyNames kNames = FAMILY_NAMES("DMatrixV");
    using ObjectTable::ObjectTable;

    // Every element object assigns the matrix.
    void assign_all(const DMatrix& m);
    // Length n (when it differs), element i assigning array entry i - 1.
    void assign_from_array(DMatrix* const* matrices, int n);
    // "%s\n", then every element's table print under "Block %d", 10 digits, 10 a row.
    void print_blocks(FILE* file, const char* title) const;
    // Solves x in place block by block with the LAPACK factors of the blocks and the
    // pivots of the same element of the pivot table: block i covers the rows after those
    // of blocks 1..i-1. Returns the first nonzero LAPACK info (negative for an illegal
    // argument), 0 when every block was solved.
    int lu_solve_blocks(DVector& x, const LVectorV& pivots, char transpose) const;
};

// A pool of work objects over a table. An object is in use from get_work until its
// return_work; the mark is kept per slot, so an object handed out with length 0 is
// never handed to a second user.
template <class Object, class Table>
class WorkObjectPool {
public:
    WorkObjectPool() = default;
    WorkObjectPool(const WorkObjectPool&) = delete;
    WorkObjectPool& operator=(const WorkObjectPool&) = delete;
    ~WorkObjectPool() {
        table_.dispose(true);
        in_use_.release();
    }

    int length() const { return table_.length(); }
    int capacity() const { return table_.capacity(); }
    Object* slot(int i) const { return table_[i]; }
    bool in_use(int i) const { return i >= 1 && i <= in_use_.length() && in_use_[i] != 0; }

protected:
    // The first object not in use (made where a slot is null), else a new slot; shape
    // tells whether the object must be reshaped and does it.
    template <class Shape>
    Object* take(Shape shape) {
        for (int i = 1; i <= table_.length(); ++i) {
            if (in_use_[i]) continue;
            Object*& slot = table_[i];
            if (!slot) slot = new Object();
            in_use_[i] = 1;
            shape(*slot, true);
            return slot;
        }
        int n = table_.length() + 1;
        if (table_.capacity() < n) table_.grow(n / 2);
        table_.resize(n, 0);
        if (in_use_.capacity() < table_.capacity()) in_use_.resize(n, table_.capacity());
        in_use_.resize(n, 0);
        Object*& slot = table_[n];
        if (!slot) slot = new Object();
        in_use_[n] = 1;
        shape(*slot, false);
        return slot;
    }
    // Every slot holding the object is marked free and cleared by clear.
    template <class Clear>
    void give_back(const Object* object, Clear clear) {
        for (int i = 1; i <= table_.length(); ++i)
            if (table_[i] == object) {
                clear(*table_[i]);
                in_use_[i] = 0;
            }
    }
    BMutex& lock() { return lock_; }

private:
    Table table_;
    LVector in_use_;   // 1 for a slot whose object is out
    BMutex lock_;
};

class LVectorPool : public WorkObjectPool<LVector, LVectorV> {
public:
    // An LVector of the pool with that length and at least that capacity; its contents
    // are whatever it held.
    LVector* get_work(int length, int capacity);
    // Makes the object free again (length 0, storage kept); one not in the pool is ignored.
    void return_work(const LVector* object);
};

class DVectorPool : public WorkObjectPool<DVector, DVectorV> {
public:
    DVector* get_work(int length, int capacity);
    void return_work(const DVector* object);
};

class matrixpool : public WorkObjectPool<DMatrix, DMatrixV> {
public:
    // A DMatrix of the pool of that shape.
    DMatrix* get_work(int rows, int columns);
    // Makes the matrix free again (row count 0, storage kept).
    void return_work(const DMatrix* object);
};

// The real work pool of a thread: scratch of the dense factorisations (Gauss-Jordan
// uses the three LVectors, Jacobi the diagonal and corrections, set_inverse the
// eigenvalues, eigenvectors and working copy), the sparse block factorisation and the
// assembly. Members are destroyed in reverse order.
struct WorkPool {
    DVector first;
    DVector second;
    LVector pivot_counts;
    LVector row_indices;
    LVector column_indices;
    DVector diagonal;
    DVector corrections;
    DVector eigenvalues;
    DMatrix matrix;
    DMatrix eigenvectors;
    DMatrix working_copy;
};

// The second work pool of a thread: the NURBS curve interpolation's four vectors.
struct WorkVectors {
    DVector v[4];
};

// The calling thread's real work pool, made on first use.
WorkPool& current_work_pool();
// Frees the calling thread's real work pool (nothing without one).
void release_work_pool();
