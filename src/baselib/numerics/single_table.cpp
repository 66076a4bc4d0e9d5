/*
 * Supplies the float table's failure messages and its instantiation, plus index sorts that order
 * element numbers through a caller's IndexOrder and leave the elements themselves in place.
 */
#include "baselib/numerics/single_table.h"

#include <utility>

#include "baselib/containers/index_heap_sort.h"
#include "baselib/numerics/linear_table_impl.h"
#include "baselib/runtime/process_log.h"

void STableTraits::log_below(float c, float first, float gap, float buffer) {
    log_message("SLinearTable FAILED: Reference=%g Bottom=%g gap=%g buffer=%g\n", c, first, gap, buffer);
}

void STableTraits::log_above(float c, float last, float buffer) {
    log_message("SLinearTable FAILED: Reference=%g Top=%g buffer=%g\n", c, last, buffer);
}

template class LinearTable<STableTraits>;

namespace {

void identity_index(LVector& index, int n) {
    if (index.length() != n || index.capacity() < n) index.resize(n, n);
    for (int j = 1; j <= n; ++j) index[j] = j;
}

}  // namespace

void sort_index_exchange(LVector& index, int n, const IndexOrder& order) {
    identity_index(index, n);
    for (int j = 2; j <= n; ++j)
        for (int l = j; l <= n; ++l)
            if (order.after(index[j - 1], index[l])) std::swap(index[j - 1], index[l]);
}

void sort_index_insertion(LVector& index, int n, const IndexOrder& order) {
    identity_index(index, n);
    for (int j = 2; j <= n; ++j) {
        int moving = index[j];
        int i = j - 1;
        // Stopping as soon as after is false keeps equal elements in their original order. The i
        // >= 1 test comes first, so slot 0 is never compared.
        for (; i >= 1 && order.after(index[i], moving); --i) index[i + 1] = index[i];
        index[i + 1] = moving;
    }
}

void sort_index_heap(LVector& index, int n, const IndexOrder& order) {
    // The lambda is a comes-before test, so the arguments are swapped: a precedes b when b must
    // come after a.
    heap_sort_index(index, n, [&order](int a, int b) { return order.after(b, a); });
}

int sign_of(double value) {
    if (value > 0) return 1;
    if (value < 0) return -1;
    return 0;
}
