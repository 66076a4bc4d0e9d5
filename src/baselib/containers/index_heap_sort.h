// heap_sort_index: the index heap sort shared by the families that order their elements
// by a key without moving them. The index vector receives the permutation 1..n that
// orders the keys ascending; less(a, b) compares the keys of elements a and b. The
// comparisons are strict, so a key that is not a number compares false, and of two
// equal children the left is taken.
#pragma once

template <class Index, class Less>
void heap_sort_index(Index& idx, int n, Less less) {
    if (idx.length() != n || idx.capacity() < n) idx.resize(n, n);
    for (int j = 1; j <= n; ++j) idx[j] = j;
    if (n == 0) return;
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
        int t;
        if (l > 1) {
            t = idx[--l];
        } else {
            t = idx[r];
            idx[r] = idx[1];
            if (--r <= 1) {
                idx[1] = t;
                return;
            }
        }
        int i = l;
        int j = 2 * l;
        while (j <= r) {
            if (j < r && less(idx[j], idx[j + 1])) ++j;
            if (!less(t, idx[j])) break;
            idx[i] = idx[j];
            i = j;
            j *= 2;
        }
        idx[i] = t;
    }
}
