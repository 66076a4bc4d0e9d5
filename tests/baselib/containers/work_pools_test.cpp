/*
 * Tests pools that lend out scratch vectors and matrices, the tables of object pointers beneath
 * them, and the work pool that belongs to each thread. A borrower calls get_work, uses the object
 * and hands it back with return_work, which empties it but keeps its storage for the next
 * borrower. Tables create objects when they grow, and dispose(true) deletes them. Storage is
 * charged to a counter in the thread's context, so many tests compare that counter before and
 * after.
 */
#include "baselib/containers/work_pools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "baselib/runtime/bthread.h"
#include "baselib/runtime/service_threads.h"
#include "support/capture.h"

using test_support::TempFile;

namespace {

// Reads the storage count of the thread that calls it, so a worker and the test body see different
// numbers.
int64_t memory() { return find_thread_context(-1)->memory.load(); }

}  // namespace

TEST(LVectorPool, FirstRequestMakesEightObjectsAndHandsOutTheFirst) {
    LVectorPool pool;
    LVector* a = pool.get_work(10, 10);
    EXPECT_EQ(pool.capacity(), 8);
    EXPECT_EQ(pool.length(), 1);
    // All eight slots get an object at once, while length counts only those handed out so far.
    for (int i = 1; i <= 8; ++i) EXPECT_NE(pool.slot(i), nullptr) << i;
    EXPECT_EQ(a, pool.slot(1));
    EXPECT_EQ(a->length(), 10);
    LVector* b = pool.get_work(3, 3);
    EXPECT_EQ(b, pool.slot(2));
    for (int i = 1; i <= 10; ++i) (*a)[i] = i;
    pool.return_work(a);
    EXPECT_EQ(a->length(), 0);
    LVector* again = pool.get_work(5, 5);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->length(), 5);
    EXPECT_EQ(again->capacity(), 10);
    // Reused storage is not cleared: element 5 still holds the value written before the return, so
    // a borrower must not expect zeros.
    EXPECT_EQ((*again)[5], 5);
    LVector stranger;
    stranger.push(1);
    // An object the pool does not own is left alone, so its length stays 1 and no slot is freed.
    pool.return_work(&stranger);
    EXPECT_EQ(stranger.length(), 1);
    EXPECT_TRUE(pool.in_use(1));
    EXPECT_TRUE(pool.in_use(2));
}

TEST(LVectorPool, TheNinthObjectGrowsTheTableToEighteen) {
    LVectorPool pool;
    std::vector<LVector*> out;
    for (int i = 0; i < 9; ++i) out.push_back(pool.get_work(1, 1));
    EXPECT_EQ(pool.capacity(), 18);
    EXPECT_EQ(pool.length(), 9);
    for (int i = 9; i <= 18; ++i) EXPECT_NE(pool.slot(i), nullptr) << i;
    std::sort(out.begin(), out.end());
    // After sorting, equal pointers would be neighbours, and unique would then return an earlier
    // end.
    EXPECT_EQ(std::unique(out.begin(), out.end()), out.end());
}

TEST(LVectorPool, AnObjectOfLengthZeroIsNotHandedOutTwice) {
    LVectorPool pool;
    // A borrowed object may have length 0, so the length alone cannot tell whether it is free.
    LVector* a = pool.get_work(0, 0);
    LVector* b = pool.get_work(0, 0);
    EXPECT_NE(a, b);
    pool.return_work(a);
    EXPECT_EQ(pool.get_work(0, 4), a);
}

TEST(LVectorPool, ThreadsSharingAPoolNeverShareAnObject) {
    LVectorPool pool;
    std::atomic<int> clashes{0};
    auto user = [&](int id) {
        for (int round = 0; round < 300; ++round) {
            // Each thread writes its id, yields so that others can run, and reads it back. Had two
            // threads been given the same vector, one could find the other's id.
            LVector* v = pool.get_work(1, 1);
            (*v)[1] = id;
            std::this_thread::yield();
            if ((*v)[1] != id) ++clashes;
            pool.return_work(v);
        }
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; ++id) threads.emplace_back(user, id);
    for (auto& t : threads) t.join();
    EXPECT_EQ(clashes.load(), 0);
    // At most four objects are out at a time, and returned ones are reused before a new slot is
    // taken.
    EXPECT_LE(pool.length(), 4);
}

TEST(matrixpool, HandsOutShapedMatricesAndTakesThemBack) {
    matrixpool pool;
    DMatrix* m = pool.get_work(3, 4);
    EXPECT_EQ(m->rows(), 3);
    EXPECT_EQ(m->columns(), 4);
    (*m)(3, 4) = 7;
    DMatrix* n = pool.get_work(0, 2);
    EXPECT_NE(n, m);
    pool.return_work(m);
    EXPECT_EQ(m->rows(), 0);
    // Returning a matrix sets only its rows to 0. The columns stay, and asking for the same shape
    // again finds the 7 still at (3, 4).
    EXPECT_EQ(m->columns(), 4);
    DMatrix* again = pool.get_work(3, 4);
    EXPECT_EQ(again, m);
    EXPECT_EQ((*again)(3, 4), 7);
}

TEST(ObjectTable, DisposeReleasesAndDeletesTheObjects) {
    int64_t before = memory();
    {
        DMatrixV table;
        table.grow(0);
        EXPECT_EQ(table.capacity(), 8);
        // grow has already made the object, so slot 1 can be used although the table's length was
        // never set.
        table[1]->Create(2, 2, 0);
        table.dispose(true);
        EXPECT_EQ(table.capacity(), 0);
    }
    EXPECT_EQ(memory(), before);
}

TEST(LVectorV, PointerOperationsUseIdentityAndAddressOrder) {
    // These vectors are locals and the tables below only point to them, so those tables must not
    // be disposed of with deletion.
    LVector objects[4];
    LVector* p[4];
    for (int i = 0; i < 4; ++i) p[i] = &objects[i];
    std::sort(p, p + 4, [](LVector* a, LVector* b) { return work_pool::address(a) < work_pool::address(b); });
    LVectorV v;
    EXPECT_EQ(v.find_or_push(nullptr), 0);
    EXPECT_EQ(v.length(), 0);
    v.insert_sorted(p[2]);
    v.insert_sorted(p[0]);
    v.insert_sorted(p[3]);
    // p[0] is already present, and a second sorted insertion adds nothing.
    v.insert_sorted(p[0]);
    ASSERT_EQ(v.length(), 3);
    EXPECT_EQ(v[1], p[0]);
    EXPECT_EQ(v[2], p[2]);
    EXPECT_EQ(v[3], p[3]);
    // The result is the lower position of the pair that encloses the pointer. p[1] falls between
    // positions 1 and 2; p[3] is the last entry, so its pair is 2 and 3.
    EXPECT_EQ(v.bracket(p[1], 0, 0), 1);
    EXPECT_EQ(v.bracket(p[3], 0, 0), 2);
    int hint = 1;
    EXPECT_EQ(v.bracket_hint(p[1], &hint), 1);
    EXPECT_EQ(v.find_or_push(p[2]), 2);
    v.push(nullptr);
    v.push(p[1]);
    v.remove_nulls();
    EXPECT_EQ(v.length(), 4);
    // Closing the gap moves p[1] from position 5 to 4, and the list is no longer in address order.
    EXPECT_EQ(v[4], p[1]);
    LVectorV w;
    w.push2(p[1], p[0]);
    LVectorV both;
    EXPECT_EQ(both.intersect(v, w), 2);
    EXPECT_EQ(both[1], p[0]);
    EXPECT_EQ(v.pop(), p[1]);
    LVectorV empty;
    EXPECT_EQ(empty.pop(), nullptr);
}

TEST(LVectorV, BlocksPrintUnderTheirNumbers) {
    LVectorV table;
    table.grow(0);
    // grow makes the objects, but only the length set here decides how many blocks are printed.
    table.resize(2, 0);
    table[1]->push(5);
    table[2]->push(6);
    TempFile file;
    table.print_blocks(file.get(), "T");
    EXPECT_EQ(file.text(), "T\n\n        Block 1\n    1 |       5\n\n        Block 2\n    1 |       6\n");
    table.dispose(true);
}

TEST(DVectorPool, ReturnedObjectsComeBackWithTheirStorage) {
    DVectorPool pool;
    DVector* a = pool.get_work(10, 10);
    EXPECT_EQ(pool.capacity(), 8);
    EXPECT_EQ(a->length(), 10);
    DVector* b = pool.get_work(2, 2);
    EXPECT_NE(a, b);
    (*a)[5] = 2.5;
    pool.return_work(a);
    DVector* again = pool.get_work(5, 5);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->capacity(), 10);
    EXPECT_EQ((*again)[5], 2.5);
}

TEST(DMatrixV, BlockSolvesCoverConsecutiveRowsAndReportTheFirstFailure) {
    DMatrixV blocks;
    LVectorV pivots;
    blocks.grow(0);
    pivots.grow(0);
    blocks.resize(2, 0);
    pivots.resize(2, 0);
    // The first block takes rows 1 to 3 of x: 2 * x3 = 2, 2 * x2 = 2 and 2 * x1 + x3 = 3 give 1,
    // 1, 1. The second takes rows 4 and 5: 4 * x2 = 8 and x1 = 5 give 5 and 2. Its zero diagonal
    // forces a row exchange, so the solve depends on the pivots too.
    DMatrix& b1 = *blocks[1];
    b1.Create(3, 3, 0);
    b1.set_diag(0, 2);
    b1(1, 3) = 1;
    DMatrix& b2 = *blocks[2];
    b2.Create(2, 2, 0);
    b2(1, 2) = 4;
    b2(2, 1) = 1;
    ASSERT_EQ(b1.lapack_lu_factor(*pivots[1]), 0);
    ASSERT_EQ(b2.lapack_lu_factor(*pivots[2]), 0);
    DVector x;
    for (double v : {3.0, 2.0, 2.0, 8.0, 5.0}) x.push(v);
    EXPECT_EQ(blocks.lu_solve_blocks(x, pivots, 'N'), 0);
    const double expected[] = {1, 1, 1, 5, 2};   // [[2,0,1],[0,2,0],[0,0,2]] and [[0,4],[1,0]]
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(x[i], expected[i - 1], 1e-15) << i;
    // The solve must leave x as the owner of its storage, not as a view of one block's rows.
    EXPECT_FALSE(x.is_ref());

    // an illegal argument in the second block is not hidden behind the first's success
    DMatrix& odd = *blocks[2];
    // A block of 2 rows and 1 column is not square, which is reported as a negative code, the
    // LAPACK sign for a bad argument.
    odd.Resize(2, 1, 0);
    EXPECT_LT(blocks.lu_solve_blocks(x, pivots, 'N'), 0);
    EXPECT_LT(blocks.lu_solve_blocks(x, pivots, 'Q'), 0);
    blocks.dispose(true);
    pivots.dispose(true);
}

TEST(WorkPool, ReleasedWithTheThreadOrOnRequest) {
    // Scratch left by earlier work on this thread would otherwise be part of the starting count.
    release_work_pool();
    int64_t before = memory();
    WorkPool& pool = current_work_pool();
    EXPECT_EQ(&pool, &current_work_pool());
    pool.first.resize(100, 0);
    pool.matrix.Create(3, 3, 0);
    EXPECT_GT(memory(), before);
    release_work_pool();
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(find_thread_context(-1)->real_pool, nullptr);
    // The context's pointer is already null here, so a repeated release must do nothing.
    release_work_pool();
    WorkVectors& second = find_thread_context(-1)->second_work_pool();
    second.v[3].resize(10, 0);
    // The second pool has a release of its own; release_work_pool is not what frees it here.
    find_thread_context(-1)->release_second_pool();
    EXPECT_EQ(memory(), before);
}

namespace {

// A thread that leaves scratch in its work pool, noting its own count meanwhile.
class ScratchThread : public BThread {
public:
    ScratchThread() : BThread(stdout, stdout) {}
    int64_t count_while_running = 0;

private:
    void run() override {
        current_work_pool().eigenvalues.resize(1000, 0);
        // The test reads this only after wait(), so a plain integer is enough.
        count_while_running = memory();
    }
};

void leave_scratch(void*, int first, int last, int, int) {
    // A worker whose range is empty leaves no scratch.
    if (first <= last) current_work_pool().eigenvalues.resize(1000, 0);
}

}  // namespace

TEST(WorkPool, AWorkersPoolGoesWithItsThread) {
    // The scratch a thread leaves in its pool is charged to it and freed when it ends:
    // its own count returns to 0, and the thread that frees its slot later is not
    // credited with the storage (nor is the storage lost with the context, which the
    // leak checker of the sanitizer build would report).
    release_work_pool();
    const int64_t before = memory();
    {
        ServiceThreadVector workers(2, stdout, stdout);
        workers.parallel_service(leave_scratch, nullptr, 2, "WorkPool test");
        EXPECT_GT(workers.memory_used(false), 0);
        // The workers are still alive and hold the storage, yet the calling thread's count has not
        // moved.
        EXPECT_EQ(memory(), before);
    }
    EXPECT_EQ(memory(), before);

    ScratchThread thread;
    ASSERT_EQ(thread.start(), 0);
    thread.wait();
    EXPECT_GT(thread.count_while_running, 0);
    EXPECT_EQ(thread.context()->memory.load(), 0);
    EXPECT_EQ(thread.context()->real_pool, nullptr);
    EXPECT_EQ(memory(), before);
}
