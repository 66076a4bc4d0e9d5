// BString: the system's counted text. A zero-terminated heap buffer with a 16-bit
// length and capacity (limit), sized in steps of 16 bytes. Names, paths, messages,
// script lines and number texts are BStrings. Positions are 1-based; 0 is "not found".
//
// Constructors: BString_sized is BString(length, capacity), BString_text is
// BString(const char*), BString_copy is the copy constructor; take is the move.
#pragma once

#include <cstdint>
#include <cstdio>

class BString {
public:
    // The longest text a buffer can hold: a 65 520-byte buffer.
    static constexpr int kMaxLength = 65519;

    BString() = default;
    BString(int length, int capacity);
    BString(const char* text);   // NOLINT: texts convert implicitly, as literals do
    BString(const BString& other);
    BString(BString&& other) noexcept { take(other); }
    BString& operator=(const BString& other) { return assign(other); }
    BString& operator=(BString&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }
    BString& operator=(const char* text) { return assign_text(text, 0); }
    ~BString() { release(); }

    // Making and freeing. A length above kMaxLength raises a Length Error.
    void init(int length, int capacity);
    void reserve(int length, int capacity);
    void release();
    void take(BString& other);
    // Forgets the buffer without freeing it: another owner has taken it over.
    void abandon() {
        text_ = nullptr;
        length_ = 0;
        limit_ = 0;
    }

    // Assigning and appending.
    BString& assign(const BString& other);
    BString& assign_text(const char* text, int length);
    BString& assign_sub(const BString& other, int position, int count);
    int assign_span(const BString& other, int position, const char* stops);
    BString& assign_concat(const char* a, const char* b = nullptr, const char* c = nullptr,
                           const char* d = nullptr, const char* e = nullptr, const char* f = nullptr);
    BString& append(const BString& other);
    BString& append_text(const char* text, int length);
    BString& append_char(char c);
    char pop_char();
    void fill(char c);
    BString& assign_int(int value);
    BString& assign_int_width(int value, int width);
    BString& assign_hex(unsigned value);
    BString& assign_hex_width(unsigned value, int width);

    // Comparing (length first, then bytes) and hashing.
    int compare(const BString& other) const;
    int compare_nocase(const BString& other) const;
    int compare_text(const char* text) const;
    int compare_text_nocase(const char* text) const;
    uint32_t hash() const;
    uint32_t hash_seeded(uint32_t seed) const;
    uint32_t hash_fold() const;
    uint32_t hash_fold_seeded(uint32_t seed) const;

    // Editing and searching.
    void erase(int position, int count);
    void insert(const BString& other, int position);
    void remove_first(const char* text);
    void trim();
    void replace_char(char from, char to);
    int find(const char* text) const;
    int find_bstring(const BString& other) const;
    int find_nocase(const BString& other) const;
    int to_int(int base) const;
    int to_decimal() const { return to_int(10); }
    int to_hex() const { return to_int(16); }
    void lower();
    void upper();

    // Printing.
    void print_between(FILE* file, const char* prefix, const char* suffix) const;
    void print_line(FILE* file) const;
    void print_padded(FILE* file, int width, const char* suffix) const;
    void print_debug(FILE* file, const char* prefix, const char* suffix) const;

    int length() const { return length_; }
    int limit() const { return limit_; }
    bool empty() const { return length_ == 0; }
    // The buffer, or null when there is none.
    const char* text() const { return text_; }
    // The text, "" when there is no buffer.
    const char* c_str() const { return text_ ? text_ : ""; }
    char* data() { return text_; }
    // 1-based character access; no bounds test.
    char& at(int position) { return text_[position - 1]; }
    char at(int position) const { return text_[position - 1]; }
    // Sets the length after the buffer was written directly (within the limit).
    void set_length(int length);

    bool operator==(const BString& other) const { return compare(other) == 0; }
    bool operator==(const char* text) const { return compare_text(text) == 0; }

private:
    void make_buffer(int size_wanted);
    void ensure_limit(int wanted);

    uint16_t length_ = 0;
    uint16_t limit_ = 0;
    char* text_ = nullptr;
};

uint32_t text_hash(const char* text);
uint32_t text_hash_seeded(const char* text, uint32_t seed);
uint32_t text_hash_fold(const char* text);
uint32_t text_hash_fold_seeded(const char* text, uint32_t seed);
void text_lower(char* text);
void text_upper(char* text);

// Number texts: a sign column ("-" or a blank) and the digits in fixed or exponent
// form with `digits` significant positions. trim drops trailing zeros; alternative
// widens the exponent form.
void format_number(BString& target, int digits, bool trim, bool alternative, double value);
// The most characters format_number writes for a double: the sign, 18 mantissa
// positions, the point and an exponent of five.
constexpr size_t kNumberChars = 32;
// The text of format_number written at out without a terminating zero (at most
// kNumberChars characters); returns its end. For writers that fill large buffers.
char* format_number_chars(char* out, int digits, bool trim, bool alternative, double value);
void format_number_default(BString& target, double value);
void format_number_alt(BString& target, double value);
// Sets the process-wide default digit count (8 at start); returns the old one.
int set_format_digits(int digits);
void print_number(FILE* file, int digits, int width, double value);
void print_number_line(FILE* file, int digits, int width, double value);

// Splits a path into its directory (with the separator), name and extension (with
// the point).
void split_path(const BString& path, BString& directory, BString& name, BString& extension, char separator);
