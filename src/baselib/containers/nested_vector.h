// NestedVector: a 1-based vector whose elements are complete container records of one
// family (LVector2 holds LVector records, LVector3 holds LVector2 records, ...): the
// ragged tables of the mesh and solver, one list per entity. Growing the outer array
// moves the element records and never copies their storage; elements beyond the
// length keep their storage and contents.
//
// A nested family derives from NestedVector<Element, Family> and provides
//     static constexpr const char* kName = "LVector2";
//     static constexpr const char* kResizeName = "LVector2::Resize";
#pragma once

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/vector_record.h"

// Owns one heap array of element records, used from index 1, and runs whole-container operations
// by calling the matching operation on element after element. Arrays are allocated in create and
// grow; Resize chooses between them, and assign, the push methods and set_pairs go through Resize
// when room is short. Elements between length_ and capacity_ stay alive, which is why Release and
// clear_all walk to capacity_. Array bytes are charged to the thread context recorded in owner_,
// and Release credits them back. is_nested picks at compile time the method spelling an element
// understands.
template <class Element, class Family>
class NestedVector {
public:
    using element_type = Element;

    NestedVector() = default;
    NestedVector(NestedVector&& other) noexcept { take_record(other); }
    NestedVector& operator=(NestedVector&& other) noexcept {
        // Self-move must be skipped because Release would free the very array that take_record is
        // about to adopt.
        if (this != &other) {
            Release(true);
            take_record(other);
        }
        return *this;
    }
    // Two records sharing one data_ would each delete it, so copying goes through assign, which
    // fills storage of its own.
    NestedVector(const NestedVector&) = delete;
    NestedVector& operator=(const NestedVector&) = delete;
    // The element records release their own storage as they are destroyed; a destructor
    // must not throw, so the elements' checks log instead of raising here.
    ~NestedVector() { Release(false); }

    // ---- lifecycle ----

    // A new outer array of max(length, capacity) + 1 empty element records.
    void create(int length, int capacity) {
        int n = std::max(length, capacity);
        container::check_size(length, n, Family::kName);
        Release(true);
        if (n > 0) {
            ThreadContext* context = thread_context(-1, Family::kName);
            owner_ = context->index;
            data_ = new Element[n + 1];
            container::charge(context, record_bytes(n));
        }
        length_ = length;
        capacity_ = std::max(n, 0);
        name_ = nullptr;
    }
    // create with the shape (lengths and capacities) of other, element by element.
    void create_like(const NestedVector& other) {
        create(other.length_, other.capacity_);
        // Runs to capacity_ so that elements past the length get their shape as well; nested
        // elements repeat this one level down.
        for (int i = 1; i <= capacity_; ++i) {
            if constexpr (is_nested())
                data_[i].create_like(other.data_[i]);
            else
                data_[i].create(other.data_[i].length(), other.data_[i].capacity());
        }
    }
    // Capacity never falls here: with capacity_ 8, Resize(3, 5) just sets length_ to 3, and
    // elements 4 to 8 keep their storage. A capacity of 0 asks for no more room than the length
    // needs.
    void Resize(int length, int capacity) {
        int n = std::max(length, capacity);
        container::check_size(length, n, Family::kResizeName);
        if (capacity_ == 0) {
            // create clears name_, so a name set before the first allocation is carried across it.
            const char* name = name_;
            create(length, n);
            name_ = name;
            return;
        }
        if (capacity_ < n) grow(n);
        length_ = length;
    }
    // Frees every element's storage and the outer array.
    void Release(bool release_elements) {
        // Elements past the length may own storage too, so the walk below goes to capacity_. With
        // release_elements false, that work is left to the destructors run by delete[]. A second
        // Release finds capacity_ 0 and frees nothing.
        if (capacity_ > 0) {
            ThreadContext* context = thread_context_for(owner_);
            if (release_elements)
                for (int i = 1; i <= capacity_; ++i) release_element(data_[i]);
            delete[] data_;
            container::charge(context, -record_bytes(capacity_));
        }
        data_ = nullptr;
        length_ = 0;
        capacity_ = 0;
    }

    // ---- copying and growing ----

    Family& assign(const NestedVector& other) {
        if (this == &other) return self();
        // Elements are then written through data_ before length_ changes, which works because
        // capacity, not length, bounds the array. When other is shorter, the surplus elements keep
        // their contents out of view.
        if (capacity_ < other.length_) Resize(other.length_, other.capacity_);
        for (int i = 1; i <= other.length_; ++i) data_[i].assign(other.data_[i]);
        length_ = other.length_;
        return self();
    }
    // Shows one more element, which keeps whatever it held.
    int push_empty() {
        // Resize gets the old length_, so growth alone shows nothing; the increment does, and its
        // result is the new element's 1-based index.
        if (length_ + 1 > capacity_) Resize(length_, container::grown_capacity(capacity_, Family::kResizeName));
        return ++length_;
    }
    int push_copy(const Element& element) {
        if (length_ + 1 > capacity_) Resize(length_, container::grown_capacity(capacity_, Family::kResizeName));
        data_[++length_].assign(element);
        return length_;
    }
    void resize_like(const NestedVector& other) {
        Resize(other.length_, other.capacity_);
        for (int i = 1; i <= length_; ++i) {
            Element& e = data_[i];
            const Element& o = other.data_[i];
            e.set_name(name_);
            // An element is left alone when its length matches and its capacity suffices: length 3
            // with capacity 10 serves for 3 with 5, while 3 with 3 is resized.
            if (e.length() != o.length() || e.capacity() < o.capacity()) resize_element(e, o.length(), o.capacity());
        }
    }
    void resize_all(int n, int m) {
        Resize(n, 0);
        for (int i = 1; i <= n; ++i) {
            Element& e = data_[i];
            e.set_name(name_);
            if constexpr (is_nested()) {
                // With owner -1, a growing Resize asks for its thread context with the same
                // argument create uses, not with the earlier owner's index.
                e.set_owner(-1);
                e.Resize(m, 0);
            } else if (e.length() != m) {
                e.resize(m, 0);
            }
        }
    }

    // ---- element-wise, over elements 1..length ----

    template <class V>
    void fill_all(V value) {
        for (int i = 1; i <= length_; ++i) data_[i].fill(value);
    }
    // Includes the hidden elements, so one shown afterwards by push_empty starts at length zero.
    // This vector's own length_ stays.
    void clear_all() {
        for (int i = 1; i <= capacity_; ++i) clear_element(data_[i]);
    }
    void negate_all() { each([](Element& e) { e.negate(); }); }
    void add_all(const NestedVector& o) { each_with(o, "add_all", [](Element& e, const Element& x) { e.add(x); }); }
    void subtract_all(const NestedVector& o) {
        each_with(o, "subtract_all", [](Element& e, const Element& x) { e.subtract(x); });
    }
    void multiply_all(const NestedVector& o) {
        each_with(o, "multiply_all", [](Element& e, const Element& x) { e.multiply(x); });
    }
    void divide_all(const NestedVector& o) {
        each_with(o, "divide_all", [](Element& e, const Element& x) { e.divide(x); });
    }
    template <class V>
    void add_const_all(V c) { each([c](Element& e) { e.add_const(c); }); }
    template <class V>
    void subtract_const_all(V c) { each([c](Element& e) { e.subtract_const(c); }); }
    template <class V>
    void scale_all(V c) { each([c](Element& e) { e.scale(c); }); }
    template <class V>
    void divide_const_all(V c) { each([c](Element& e) { e.divide_const(c); }); }
    void set_sum_all(const NestedVector& a, const NestedVector& b) {
        set_pairs(a, b, "set_sum_all", [](Element& e, const Element& x, const Element& y) { e.set_sum(x, y); });
    }
    void set_diff_all(const NestedVector& a, const NestedVector& b) {
        set_pairs(a, b, "set_diff_all", [](Element& e, const Element& x, const Element& y) { e.set_diff(x, y); });
    }
    void set_prod_all(const NestedVector& a, const NestedVector& b) {
        set_pairs(a, b, "set_prod_all", [](Element& e, const Element& x, const Element& y) { e.set_prod(x, y); });
    }
    void set_quot_all(const NestedVector& a, const NestedVector& b) {
        set_pairs(a, b, "set_quot_all", [](Element& e, const Element& x, const Element& y) { e.set_quot(x, y); });
    }

    // ---- printing ----

    void print_name(FILE* file, const char* prefix, const char* suffix) const {
        std::fprintf(file, "%s %s(%d,%d,%p)%s", prefix ? prefix : "", Family::kName, length_, capacity_,
                     static_cast<const void*>(data_), suffix ? suffix : "");
    }
    void print(FILE* file, const char* title, int width, int per_line) const {
        std::fprintf(file, "%s(%d)", title ? title : "", length_);
        // The string made by label lives until the end of the statement, so the pointer stays
        // valid throughout the call.
        for (int i = 1; i <= length_; ++i) data_[i].print(file, label(title, i).c_str(), width, per_line);
    }
    void print_named(FILE* file, const char* title, const BStringVector& labels, int width, int per_line) const {
        std::fprintf(file, "%s(%d)\n", title ? title : "", length_);
        for (int i = 1; i <= length_; ++i) data_[i].print(file, label_from(labels, i), width, per_line);
    }
    void print_rows(FILE* file, const char* title, int width, int per_line) const {
        std::fprintf(file, "%s(%d)\n", title ? title : "", length_);
        // The loop header has no increment because a run of empty elements advances i itself. With
        // title T, lengths 0, 0, 3 print two dots on one line, then a row labelled T[3].
        for (int i = 1; i <= length_;) {
            if (data_[i].length() == 0) {
                for (; i <= length_ && data_[i].length() == 0; ++i) std::fputc('.', file);
                std::fputc('\n', file);
                continue;
            }
            print_row_of(file, data_[i], label(title, i).c_str(), width, per_line);
            ++i;
        }
    }
    void print_rows_named(FILE* file, const char* title, const BStringVector& labels, int width, int per_line) const {
        std::fprintf(file, "%s(%d)\n", title ? title : "", length_);
        // Empty elements are not folded into dots here, so each keeps its own label.
        for (int i = 1; i <= length_; ++i) print_row_of(file, data_[i], label_from(labels, i), width, per_line);
    }
    void print_hex(FILE* file, const char* title, int width, int per_line) const {
        std::fprintf(file, "%s(%d)\n", title ? title : "", length_);
        for (int i = 1; i <= length_; ++i) data_[i].print_hex(file, label(title, i).c_str(), width, per_line);
    }
    void print_hex_named(FILE* file, const char* title, const BStringVector& labels, int width, int per_line) const {
        std::fprintf(file, "%s(%d)\n", title ? title : "", length_);
        for (int i = 1; i <= length_; ++i) data_[i].print_hex(file, label_from(labels, i), width, per_line);
    }

    // ---- access ----

    Element& operator[](int i) { return data_[i]; }
    // There is no bounds check: i must be 1 to capacity_, and an index past length_ reaches a
    // hidden element.
    const Element& operator[](int i) const { return data_[i]; }
    // Points at slot 0, so the first element is data()[1]. Growing replaces the array and leaves
    // earlier pointers stale.
    Element* data() { return data_; }
    int length() const { return length_; }
    int capacity() const { return capacity_; }
    const char* name() const { return name_; }
    // Only the pointer is kept, so the string must outlive its use here and in the elements that
    // resize_like and resize_all pass it to.
    void set_name(const char* name) { name_ = name; }
    int owner() const { return owner_; }
    void set_owner(int index) { owner_ = static_cast<int16_t>(index); }
    // The extra record is slot 0, so capacity 4 counts five. Widening before the multiplication
    // avoids int overflow. create, grow and Release share this formula so that charges and credits
    // cancel.
    static int64_t record_bytes(int capacity) { return (int64_t{capacity} + 1) * int64_t{sizeof(Element)}; }

protected:
    Family& self() { return static_cast<Family&>(*this); }

private:
    // Preferred when E has a Release that accepts true, because the literal 0 matches int better
    // than an ellipsis. For other types substitution fails quietly and the false_type overload
    // remains.
    template <class E>
    static auto nested_probe(int) -> decltype(std::declval<E&>().Release(true), std::true_type{});
    template <class E>
    static std::false_type nested_probe(...);
    static constexpr bool is_nested() { return decltype(nested_probe<Element>(0))::value; }

    static void release_element(Element& e) {
        if constexpr (is_nested())
            e.Release(true);
        else
            e.release();
    }
    // For a nested element only its own length becomes 0; the records inside it keep their
    // contents.
    static void clear_element(Element& e) {
        if constexpr (is_nested())
            e.Resize(0, 0);
        else if (e.capacity() > 0)
            e.resize(0, 0);
    }
    static void resize_element(Element& e, int length, int capacity) {
        if constexpr (is_nested())
            e.Resize(length, capacity);
        else
            e.resize(length, capacity);
    }
    static void print_row_of(FILE* file, const Element& e, const char* label, int width, int per_line) {
        if constexpr (is_nested())
            e.print_rows(file, label, width, per_line);
        else
            e.print_row(file, label, width, per_line);
    }
    static std::string label(const char* title, int i) { return format_text("%s[%d]", title ? title : "", i); }
    // Missing labels are allowed and print as empty text.
    static const char* label_from(const BStringVector& labels, int i) {
        return i <= labels.length() ? labels[i].c_str() : "";
    }

    // Resize calls this only when capacity_ is above 0, so an old slot 0 exists to be moved.
    void grow(int n) {
        ThreadContext* context = thread_context(owner_, Family::kResizeName);
        owner_ = context->index;
        Element* data = new Element[n + 1];
        container::charge(context, record_bytes(n));
        // The records must be moved out before delete[] runs the destructors of the old array.
        for (int i = 0; i <= capacity_; ++i) data[i] = std::move(data_[i]);
        delete[] data_;
        // Growing from 4 to 6 charges seven records and credits five, both to the same context.
        container::charge(context, -record_bytes(capacity_));
        data_ = data;
        capacity_ = n;
    }
    template <class F>
    void each(F f) {
        for (int i = 1; i <= length_; ++i) f(data_[i]);
    }
    template <class F>
    void each_with(const NestedVector& other, const char* what, F f) {
        // A longer other is accepted and its extra elements are ignored.
        if (other.length_ < length_) length_error(other.length_, length_, format_text("%s::%s", Family::kName, what).c_str());
        for (int i = 1; i <= length_; ++i) f(data_[i], other.data_[i]);
    }
    template <class F>
    void set_pairs(const NestedVector& a, const NestedVector& b, const char* what, F f) {
        if (a.length_ != b.length_) length_error(a.length_, b.length_, format_text("%s::%s", Family::kName, what).c_str());
        // An operand that is this vector is never reallocated here, since its length already fits
        // capacity_. For operands of length 3 with capacities 6 and 4, a target that is too small
        // gets length 3 and capacity 4.
        if (capacity_ < a.length_) Resize(a.length_, std::min(a.capacity_, b.capacity_));
        length_ = a.length_;
        for (int i = 1; i <= length_; ++i) f(data_[i], a.data_[i], b.data_[i]);
    }
    // Overwrites data_ without freeing it, so the target must hold nothing: the move constructor
    // starts empty and move assignment calls Release first. Zeroing other's capacity_ leaves its
    // destructor nothing to free.
    void take_record(NestedVector& other) {
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        name_ = other.name_;
        owner_ = other.owner_;
        other.data_ = nullptr;
        other.length_ = 0;
        other.capacity_ = 0;
    }

    // Null while capacity_ is 0, otherwise an array of capacity_ + 1 records.
    Element* data_ = nullptr;
    int length_ = 0;
    int capacity_ = 0;
    const char* name_ = nullptr;
    // Index of the context charged for the array; -1 before the first allocation.
    int16_t owner_ = -1;
};
