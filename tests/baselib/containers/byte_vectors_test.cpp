/*
 * Checks vectors of unsigned bytes and 16-bit values, a vector of truth values, their nested
 * forms, and the reset of a bounding box. Two helpers build a vector from a list and copy it back
 * to a standard vector, so whole contents can be compared at once. Printing tests write to a
 * temporary file and compare its text exactly, including column widths.
 */
#include "baselib/containers/byte_vectors.h"

#include <gtest/gtest.h>

#include <vector>

#include "baselib/numerics/bounds.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

// T is given as int by the callers, so the list can hold values wider than an element, and push
// reduces them. The first value becomes element 1.
template <class V, class T>
V make(std::initializer_list<T> values) {
    V v;
    for (T x : values) v.push(x);
    return v;
}

// The copy lets one comparison cover both length and contents, and the test library can print it
// on failure.
template <class V>
auto values(const V& v) {
    using T = typename V::value_type;
    return std::vector<T>(v.begin(), v.end());
}

}  // namespace

TEST(ByteVectors, ValuesAreTakenModuloTheElementWidth) {
    // Wider values, as callers pass them from int arithmetic.
    int byte_over = 300, short_over = 70000, byte_zero = 256;
    // Reduction keeps the low bits: 300 - 256 = 44 and 70000 - 65536 = 4464. The search reduces
    // its argument in the same way, otherwise 300 would not match the stored 44.
    BVector b;
    b.push(byte_over);
    NVector n;
    n.push(short_over);
    EXPECT_EQ(b[1], 44);
    EXPECT_EQ(n[1], 4464);
    EXPECT_EQ(b.find(byte_over), 1);
    EXPECT_EQ(b.push_nonzero(byte_zero), 0);   // zero after the reduction

    // Negation wraps at 256, so 1 becomes 255, 255 becomes 1 and 0 stays 0. For 16 bits, 65535 + 2
    // wraps to 1.
    BVector neg = make<BVector, int>({1, 0, 255});
    neg.negate();
    EXPECT_EQ(values(neg), (std::vector<uint8_t>{255, 0, 1}));
    NVector wrap = make<NVector, int>({65535});
    wrap.add_const(2);
    EXPECT_EQ(wrap[1], 1);
}

TEST(ByteVectors, OrderingAndSearchesAreUnsigned) {
    // Read as signed bytes, 200 and 128 would be negative and sort before 3.
    BVector b = make<BVector, int>({200, 3, 128});
    b.sort();
    EXPECT_EQ(values(b), (std::vector<uint8_t>{3, 128, 200}));
    // The limits start at opposite extremes, so the expected result does not depend on whether the
    // call overwrites or widens them.
    uint8_t lo = 255, hi = 0;
    b.min_max(lo, hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 200);
    // An unsigned element has no sign: 200 and 56 are different magnitudes.
    BVector m = make<BVector, int>({56, 200});
    EXPECT_EQ(m.find_abs(200), 2);
    NVector n = make<NVector, int>({40000, 1});
    EXPECT_EQ(n.find_abs(40000), 1);
    m.abs_values();
    EXPECT_EQ(values(m), (std::vector<uint8_t>{56, 200}));
}

TEST(ByteVectors, MasksCharactersAndSwappedBytes) {
    BVector b = make<BVector, int>({0xff, 0x0f});
    // The mask keeps 0xff & 0x3c = 0x3c and 0x0f & 0x3c = 0x0c; clearing bit 0x04 then leaves 0x38
    // and 0x08.
    b.and_mask(0x3c);
    EXPECT_EQ(values(b), (std::vector<uint8_t>{0x3c, 0x0c}));
    b.clear_mask(0x04);
    EXPECT_EQ(values(b), (std::vector<uint8_t>{0x38, 0x08}));

    TempFile out;
    make<BVector, int>({97, 98, 99}).print_chars(out.get(), "T");
    EXPECT_EQ(out.text(), "\n        T\nabc\n");

    NVector n = make<NVector, int>({0x1234});
    NVector swapped;
    swapped.assign_swapped(n);
    EXPECT_EQ(swapped[1], 0x3412);
    BVector bytes;
    bytes.assign_swapped(make<BVector, int>({7}));
    EXPECT_EQ(bytes[1], 7);
}

TEST(ByteVectors, SameMembers) {
    struct Case {
        std::vector<int> a, b;
        bool same;
    };
    // Repeats do not count: {1, 2, 2} and {2, 1, 1} hold the same members. The last row needs the
    // check in the other direction, since each member of a is in b but 3 is not in a.
    const Case cases[] = {
        {{1, 2, 2}, {2, 1, 1}, true},
        {{1, 2}, {1, 3}, false},
        {{}, {}, true},
        {{1, 2}, {1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        NVector a, b;
        for (int x : c.a) a.push(x);
        for (int x : c.b) b.push(x);
        EXPECT_EQ(a.same_members(b), c.same) << c.a.size() << " " << c.b.size();
    }
}

TEST(ByteVectors, PrintsTheUnsignedValues) {
    TempFile out;
    BVector b = make<BVector, int>({255, 1});
    // The third argument is the width of a number. In hexadecimal the trailing h comes on top of
    // it, so width 3 gives " ffh" and "  1h".
    b.print(out.get(), "flags", 4, 8);
    b.print_hex(out.get(), "hex", 3, 8);
    EXPECT_EQ(out.text(), "\n        flags\n    1 |  255   1\nhex ffh  1h\n");
}

TEST(BoolVector, KeepsTruthValuesAndRefusesViews) {
    BoolVector v;
    v.push2(true, false);
    v.push(true);
    EXPECT_EQ(v.length(), 3);
    // The vector holds true, false, true; taking one from each end leaves the single false that is
    // printed as 0.
    EXPECT_TRUE(v.pop());
    EXPECT_TRUE(v.pop_front());
    EXPECT_FALSE(v[1]);
    TempFile out;
    v.print_plain(out.get(), 2, 4);
    EXPECT_EQ(out.text(), " 0\n");

    LogCapture log;
    ErrorFileCapture err;
    BoolVector owner(4);
    BoolVector view;
    view.make_view(owner, 2, 2);
    try {
        // A view refers to elements of its owner, so it must not change the storage. The message
        // has to name BoolVector, the type the caller used.
        view.resize(1, 0);
        FAIL() << "a view resized";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal BoolVector Reference Resize");
    }
    EXPECT_NE(log.text().find("RESIZE"), std::string::npos);
    view.clear_view();
}

TEST(NestedByteVectors, CarryTheirFamilyNames) {
    TempFile out;
    BVector2 b;
    NVector2 n;
    NVector3 t;
    // A capacity of 0 is raised to the length, which is why this prints as (2,2). Storage
    // addresses vary from run to run and are masked before the comparison.
    b.create(2, 0);
    n.Resize(1, 3);
    t.create(1, 1);
    t[1].resize_all(2, 3);
    b.print_name(out.get(), "a", "\n");
    n.print_name(out.get(), "b", "\n");
    t.print_name(out.get(), "c", "\n");
    EXPECT_EQ(mask_addresses(out.text()), "a BVector2(2,2,%p)\nb NVector2(1,3,%p)\nc NVector3(1,1,%p)\n");
    EXPECT_EQ(t[1][2].length(), 3);
}

TEST(Bounds, ClearBoxEmptiesTheBox) {
    Bounds b;
    b.box = DRect3{1, 2, 3, 4, 5, 6};
    b.range = DPoint3{3, 3, 3};
    b.max_range = 3;
    b.ref = DPoint3{2.5, 3.5, 4.5};
    b.clear_box();
    // The lower corner is set very high and the upper one very low, so taking minima and maxima
    // with a first ordinary point replaces both.
    EXPECT_EQ(b.box.x0, 1e300);
    EXPECT_EQ(b.box.y0, 1e300);
    EXPECT_EQ(b.box.z0, 1e300);
    EXPECT_EQ(b.box.x1, -1e300);
    EXPECT_EQ(b.box.y1, -1e300);
    EXPECT_EQ(b.box.z1, -1e300);
    EXPECT_EQ(b.range.x + b.range.y + b.range.z, 0);
    EXPECT_EQ(b.max_range, 0);
    EXPECT_EQ(b.ref.x + b.ref.y + b.ref.z, 0);
}
