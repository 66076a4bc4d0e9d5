// CDF: a small writer of netCDF classic files, exactly what the CDF export needs:
// dimensions (one of them may be the unlimited record dimension), variables over them,
// global and per-variable attributes, the header, and the data appended behind it in
// the file's order. All numbers are big-endian. The header is written once in define
// mode, laying out where each variable's data begin; after each record the export
// switches to rewrite mode, changes attribute values in place and writes the header
// again over the first one, which keeps its length.
//
// The layout is made in 64 bits. A file whose data begin past 2^31 - 1 bytes, or with a
// variable of more than 2^31 - 4 bytes, is written in the 64-bit-offset variant
// (version 2: begin takes 8 bytes); a variable of more than 2^32 - 4 bytes fits neither
// and the header is refused. Write errors are kept, not raised: once one happens the
// writer writes nothing more and write_header, flush and close return false.
//
//     CDF cdf;
//     cdf.open("plate.cdf");
//     int x = cdf.add_dimension("X", 11);
//     int u = cdf.add_variable("u", CDF::nc_float, {x});
//     cdf.write_header(0);
//     cdf.put_values(CDF::nc_float, values);
//     cdf.close();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"

class DVector;

class CDF {
public:
    enum Type : int { nc_byte = 1, nc_char = 2, nc_short = 3, nc_int = 4, nc_float = 5, nc_double = 6 };
    enum Mode : int { define_mode = 1, rewrite_mode = 2, header_written = 3 };
    static constexpr int kBufferSize = 0x10000;
    static constexpr int64_t kClassicOffsetLimit = 2147483647;   // begin of version 1: 32-bit signed
    static constexpr int64_t kClassicSizeLimit = 2147483644;     // vsize of version 1: 2^31 - 4
    static constexpr int64_t kOffsetSizeLimit = 4294967292;      // vsize of version 2: 2^32 - 4

    // One attribute: its type, name and one or two values (text: the text).
    struct Attribute {
        int type = nc_double;
        std::string name;
        int count = 1;           // values; the length of a text
        std::string text;
        double values[2] = {};
    };

    struct Variable {
        int type = nc_float;
        bool record = false;     // one of its dimensions is the record dimension
        int64_t vsize = 0;       // bytes of its data (per record for a record variable)
        int64_t begin = 0;       // file offset of its data (in the first record)
        std::string name;
        std::vector<int> dimensions;   // 1-based dimension numbers, slowest first
        std::vector<Attribute> attributes;
    };

    CDF() = default;
    CDF(const CDF&) = delete;
    CDF& operator=(const CDF&) = delete;

    // Creates the file; false (with error_text) when it cannot be created.
    bool open(const char* path, int buffer_size = kBufferSize);
    // Appends a dimension, length 0 for the record dimension; its number (1-based).
    int add_dimension(const char* name, int length);
    // Appends a variable over 1-based dimension numbers, slowest first; its number.
    int add_variable(const char* name, int type, std::initializer_list<int> dimensions);
    int add_variable(const char* name, int type, const std::vector<int>& dimensions);
    // Variable 0 for a global attribute. In define mode the attribute is appended; in
    // rewrite mode the one of the same type, name and count gets the new values. Null
    // when there is none to change, or once the header is written.
    Attribute* add_attribute(int variable, int count, const double* values, int type, const char* name);
    Attribute* add_text(int variable, const char* name, const char* text);
    Attribute* add_doubles(int variable, const char* name, double first);
    Attribute* add_doubles(int variable, const char* name, double first, double second);

    // Lays out the data (in define mode) and writes the header with the record count at
    // the start of the file; in rewrite mode it goes back to where the data end. False
    // in any other mode, for a file past the format's limits, or after a write error.
    bool write_header(int record_count);
    void set_rewrite() { mode_ = rewrite_mode; }
    // Writes the buffered bytes; false after a write error.
    bool flush();

    void put_float(float value);
    void put_double(double value);
    // Doubles for nc_double, otherwise converted to floats.
    void put_values(int type, const DVector& values);

    // Closes the file and frees the lists; false when a write or the close failed.
    bool close();

    bool is_open() const { return open_; }
    bool failed() const { return failed_; }
    int mode() const { return mode_; }
    int version() const { return version_; }
    int64_t header_size() const { return header_size_; }
    const std::vector<Variable>& variables() const { return variables_; }
    const std::string& error_text() const { return error_text_; }

    // Per export item: its variable and the smallest and largest value written so far.
    std::vector<int> item_variables;
    std::vector<double> item_minima;
    std::vector<double> item_maxima;

private:
    static int64_t padded(size_t length) { return static_cast<int64_t>((length + 3) / 4 * 4); }
    static int element_size(int type);
    // Bytes of an attribute's values with their count word.
    static int64_t value_bytes(int type, int count);
    // begin and vsize of every variable from the given header size: the fixed
    // variables in order, then the record variables.
    void lay_out(int64_t header_bytes);
    bool make_layout();
    void write_name(const std::string& name);
    void write_attributes(const std::vector<Attribute>& list);
    void write_lists(int record_count);
    // Runs a write of the file, turning a failure into the kept error.
    template <class Write>
    void guarded(Write write);

    bool open_ = false;
    int mode_ = 0;
    int version_ = 1;
    int64_t header_size_ = 0;
    int64_t next_offset_ = 0;
    int record_count_ = 0;
    bool failed_ = false;
    std::string error_text_;
    BFile file_;
    std::vector<std::string> dimension_names_;
    std::vector<int> dimension_lengths_;
    std::vector<Attribute> globals_;
    std::vector<Variable> variables_;
};
