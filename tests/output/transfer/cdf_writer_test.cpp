// The netCDF writer read back by a small reader of the classic header written here:
// the header is as long as the writer counted it while the lists were made (the
// rewrite in place depends on it), the data lie where the header says, large layouts
// take the 64-bit-offset variant or are refused, and write errors are kept.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/containers/dvector.h"
#include "output/transfer/cdf_writer.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::command_output;
using test_support::tool_present;

// A classic header as a reader of the format sees it.
struct Attribute {
    std::string name;
    int type = 0;
    int count = 0;
    std::string text;
    std::vector<double> values;
};
struct Variable {
    std::string name;
    std::vector<int> dimensions;   // 0-based, as in the file
    std::vector<Attribute> attributes;
    int type = 0;
    uint32_t vsize = 0;
    int64_t begin = 0;
};
struct Header {
    int version = 0;
    int records = 0;
    std::vector<std::string> dimension_names;
    std::vector<int> dimension_lengths;
    std::vector<Attribute> globals;
    std::vector<Variable> variables;
    size_t size = 0;   // bytes read
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    uint64_t unsigned_of(int size) {
        uint64_t value = 0;
        for (int k = 0; k < size; ++k) value = value << 8 | static_cast<unsigned char>(bytes_.at(at_++));
        return value;
    }
    int32_t int32() { return static_cast<int32_t>(unsigned_of(4)); }
    double float64() {
        uint64_t bits = unsigned_of(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    float float32() {
        uint32_t bits = static_cast<uint32_t>(unsigned_of(4));
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    std::string name() {
        const int length = int32();
        std::string text = bytes_.substr(at_, static_cast<size_t>(length));
        for (size_t k = at_ + length; k < at_ + (length + 3) / 4 * 4; ++k) EXPECT_EQ(bytes_.at(k), '\0') << "padding";
        at_ += static_cast<size_t>((length + 3) / 4 * 4);
        return text;
    }
    // A list's tag and count; an empty list must be two zero words.
    int list(int tag) {
        const int32_t found = int32(), count = int32();
        EXPECT_EQ(found, count == 0 ? 0 : tag);
        return count;
    }
    std::vector<Attribute> attributes() {
        std::vector<Attribute> list_read(static_cast<size_t>(list(12)));
        for (Attribute& a : list_read) {
            a.name = name();
            a.type = int32();
            if (a.type == 2) {
                a.text = name();
                a.count = static_cast<int>(a.text.size());
                continue;
            }
            a.count = int32();
            if (a.type == 3) {
                for (int k = 0; k < 2; ++k) a.values.push_back(static_cast<int16_t>(unsigned_of(2)));
                a.values.resize(static_cast<size_t>(a.count));
            }
            for (int k = 0; k < a.count && a.type != 3; ++k)
                a.values.push_back(a.type == 4 ? int32() : a.type == 5 ? float32() : float64());
        }
        return list_read;
    }
    size_t at() const { return at_; }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

Header read_header(const std::string& bytes) {
    Header h;
    Reader in(bytes);
    EXPECT_EQ(bytes.substr(0, 3), "CDF");
    in.unsigned_of(3);
    h.version = static_cast<int>(in.unsigned_of(1));
    h.records = in.int32();
    for (int d = in.list(10); d > 0; --d) {
        h.dimension_names.push_back(in.name());
        h.dimension_lengths.push_back(in.int32());
    }
    h.globals = in.attributes();
    for (int v = in.list(11); v > 0; --v) {
        Variable var;
        var.name = in.name();
        for (int d = in.int32(); d > 0; --d) var.dimensions.push_back(in.int32());
        var.attributes = in.attributes();
        var.type = in.int32();
        var.vsize = static_cast<uint32_t>(in.unsigned_of(4));
        var.begin = static_cast<int64_t>(in.unsigned_of(h.version == 2 ? 8 : 4));
        h.variables.push_back(var);
    }
    h.size = in.at();
    return h;
}

float float_at(const std::string& bytes, int64_t offset) {
    Reader in(bytes);
    in.unsigned_of(static_cast<int>(offset));
    return in.float32();
}

class CdfWriter : public testing::Test {
protected:
    std::string path() const { return folder_.path("out.cdf"); }
    std::string bytes() const { return folder_.read("out.cdf"); }
    test_support::TempFolder folder_;
};

// Names and texts of every length modulo 4, attributes of each type and count: the
// header the writer counted is the header it writes, and reads back as made.
TEST_F(CdfWriter, TheHeaderIsAsLongAsCountedForEveryShapeOfList) {
    struct Case {
        std::vector<std::string> dimensions;   // each of length 3 except a record dimension "R"
        std::vector<std::string> variables;    // over all dimensions
        std::string text;                       // a global text attribute, none when empty
        std::vector<double> values;             // a double attribute of each variable, none when empty
    };
    const Case cases[] = {
        {{}, {}, "", {}},
        {{"X"}, {"X"}, "plate", {0.5}},
        {{"R", "ab", "abc"}, {"abcd", "u"}, "abcd", {1, 2}},
        {{"abcde"}, {"abcdefg", "q"}, "a", {}},
        {{"x", "y", "z"}, {"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10"}, "title text", {-1, 1}},
    };
    for (const Case& c : cases) {
        CDF cdf;
        ASSERT_TRUE(cdf.open(path().c_str()));
        std::vector<int> dims;
        for (const std::string& d : c.dimensions) dims.push_back(cdf.add_dimension(d.c_str(), d == "R" ? 0 : 3));
        if (!c.text.empty()) cdf.add_text(0, "title", c.text.c_str());
        for (const std::string& v : c.variables) {
            const int n = cdf.add_variable(v.c_str(), CDF::nc_float, dims);
            if (c.values.size() == 1) cdf.add_doubles(n, "missing_value", c.values[0]);
            if (c.values.size() == 2) cdf.add_doubles(n, "valid_range", c.values[0], c.values[1]);
            const double more[2] = {7, 9};
            cdf.add_attribute(n, 2, more, CDF::nc_int, "ints");
            cdf.add_attribute(n, 1, more, CDF::nc_float, "f");
            cdf.add_attribute(n, 1, more, CDF::nc_short, "s");
            cdf.add_text(n, "units", v.c_str());
        }
        const int64_t counted = cdf.header_size();
        ASSERT_TRUE(cdf.write_header(0));
        ASSERT_TRUE(cdf.close());
        const std::string text = bytes();
        const Header h = read_header(text);
        const std::string label = c.text + "/" + std::to_string(c.variables.size());
        EXPECT_EQ(static_cast<int64_t>(text.size()), counted) << label;
        EXPECT_EQ(h.size, text.size()) << label;
        EXPECT_EQ(h.version, 1) << label;
        EXPECT_EQ(h.dimension_names, c.dimensions) << label;
        ASSERT_EQ(h.globals.size(), c.text.empty() ? 0u : 1u) << label;
        if (!c.text.empty()) { EXPECT_EQ(h.globals[0].text, c.text) << label; }
        ASSERT_EQ(h.variables.size(), c.variables.size()) << label;
        for (size_t v = 0; v < h.variables.size(); ++v) {
            const Variable& var = h.variables[v];
            EXPECT_EQ(var.name, c.variables[v]) << label;
            ASSERT_EQ(var.dimensions.size(), dims.size()) << label;
            for (size_t d = 0; d < dims.size(); ++d) EXPECT_EQ(var.dimensions[d], static_cast<int>(d)) << label;
            const size_t extra = c.values.empty() ? 0 : 1;
            ASSERT_EQ(var.attributes.size(), 4 + extra) << label;
            if (extra) { EXPECT_EQ(var.attributes[0].values, c.values) << label; }
            EXPECT_EQ(var.attributes[extra].values, (std::vector<double>{7, 9})) << label;
            EXPECT_EQ(var.attributes[extra + 1].values, (std::vector<double>{7})) << label;
            EXPECT_EQ(var.attributes[extra + 2].values, (std::vector<double>{7})) << label;
            EXPECT_EQ(var.attributes[extra + 3].text, c.variables[v]) << label;
        }
    }
}

// The fixed variables' data first in variable order, then per record the record
// variables' data; the rewrite after a record changes values and the record count but
// not the header's length, so the data behind it stay where they were.
TEST_F(CdfWriter, RecordsFollowTheFixedDataAndTheRewriteKeepsThemInPlace) {
    CDF cdf;
    ASSERT_TRUE(cdf.open(path().c_str()));
    const int t = cdf.add_dimension("T", 0);
    const int x = cdf.add_dimension("X", 3);
    const int time = cdf.add_variable("T", CDF::nc_float, {t});
    const int u = cdf.add_variable("u", CDF::nc_float, {t, x});
    const int coordinates = cdf.add_variable("X", CDF::nc_float, {x});
    cdf.add_doubles(u, "valid_range", -1, 1);
    ASSERT_TRUE(cdf.write_header(0));
    DVector values;
    values.resize(3, 3);
    for (int i = 1; i <= 3; ++i) values[i] = 10 + i;
    cdf.put_values(CDF::nc_float, values);   // X
    for (int record = 1; record <= 2; ++record) {
        cdf.put_float(static_cast<float>(record));
        for (int i = 1; i <= 3; ++i) values[i] = 100 * record + i;
        cdf.put_values(CDF::nc_float, values);
        ASSERT_TRUE(cdf.flush());
        cdf.set_rewrite();
        EXPECT_NE(cdf.add_doubles(u, "valid_range", 101, 100 * record + 3), nullptr);
        ASSERT_TRUE(cdf.write_header(record));
    }
    ASSERT_TRUE(cdf.close());
    const std::string text = bytes();
    const Header h = read_header(text);
    EXPECT_EQ(h.records, 2);
    ASSERT_EQ(h.variables.size(), 3u);
    const Variable& X = h.variables[static_cast<size_t>(coordinates - 1)];
    const Variable& T = h.variables[static_cast<size_t>(time - 1)];
    const Variable& U = h.variables[static_cast<size_t>(u - 1)];
    EXPECT_EQ(X.begin, static_cast<int64_t>(h.size));
    EXPECT_EQ(X.vsize, 12u);
    EXPECT_EQ(T.begin, X.begin + 12);
    EXPECT_EQ(T.vsize, 4u);
    EXPECT_EQ(U.begin, T.begin + 4);
    EXPECT_EQ(U.vsize, 12u);
    EXPECT_EQ(U.attributes[0].values, (std::vector<double>{101, 203}));
    const int64_t record_size = T.vsize + U.vsize;
    EXPECT_EQ(static_cast<int64_t>(text.size()), X.begin + 12 + 2 * record_size);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(float_at(text, X.begin + 4 * i), 11 + i);
    for (int record = 0; record < 2; ++record) {
        EXPECT_EQ(float_at(text, T.begin + record * record_size), record + 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(float_at(text, U.begin + record * record_size + 4 * i), 100 * (record + 1) + 1 + i);
    }
}

// Only the value of an existing attribute changes in a rewrite; the header is
// written once per define or rewrite.
TEST_F(CdfWriter, ARewriteFindsOnlyAnAttributeOfTheSameTypeNameAndCount) {
    CDF cdf;
    ASSERT_TRUE(cdf.open(path().c_str()));
    const int u = cdf.add_variable("u", CDF::nc_double, std::vector<int>{});
    cdf.add_doubles(u, "valid_range", 0, 1);
    ASSERT_TRUE(cdf.write_header(0));
    EXPECT_FALSE(cdf.write_header(0)) << "a second header without a rewrite";
    EXPECT_EQ(cdf.add_doubles(u, "valid_range", 0, 2), nullptr) << "once the header is written";
    cdf.set_rewrite();
    EXPECT_EQ(cdf.add_doubles(u, "valid_range", 5), nullptr) << "another count";
    EXPECT_EQ(cdf.add_doubles(u, "missing_value", 5), nullptr) << "another name";
    EXPECT_EQ(cdf.add_text(u, "valid_range", "ab"), nullptr) << "another type";
    const int64_t size = cdf.header_size();
    ASSERT_TRUE(cdf.write_header(0));
    ASSERT_TRUE(cdf.close());
    EXPECT_EQ(read_header(bytes()).size, static_cast<size_t>(size));
}

// A layout whose data begin past 2^31 - 1 bytes, or with a variable past 2^31 - 4
// bytes, takes 8-byte begins (version 2); a variable past 2^32 - 4 bytes fits no
// classic variant and the header is refused. Only headers are written: the file is
// extended sparsely to its full length for ncdump.
TEST_F(CdfWriter, LargeLayoutsTakeSixtyFourBitOffsetsOrAreRefused) {
    struct Case {
        int side;
        int type;
        int items;
        bool record;
        int version;   // 0: refused
    };
    const Case cases[] = {
        {11, CDF::nc_float, 1, false, 1},
        {23000, CDF::nc_float, 1, false, 1},       // 2,116,000,000 bytes, begin small
        {23200, CDF::nc_float, 1, false, 2},       // vsize past 2^31 - 4
        {20000, CDF::nc_float, 2, false, 1},       // the second item begins at 1.6e9
        {20000, CDF::nc_float, 3, false, 2},       // the third begins past 2^31 - 1
        {20000, CDF::nc_float, 3, true, 2},        // likewise in the first record
        {32767, CDF::nc_float, 1, false, 2},
        {32768, CDF::nc_float, 1, false, 0},       // 2^32 bytes
        {23200, CDF::nc_double, 1, true, 0},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.side) + "/" + std::to_string(c.items) + (c.record ? " records" : "");
        CDF cdf;
        ASSERT_TRUE(cdf.open(path().c_str()));
        std::vector<int> dims;
        if (c.record) dims.push_back(cdf.add_dimension("T", 0));
        const int x = cdf.add_dimension("X", c.side), y = cdf.add_dimension("Y", c.side);
        dims.push_back(x);
        dims.push_back(y);
        cdf.add_variable("X", c.type, {x});
        cdf.add_variable("Y", c.type, {y});
        for (int k = 1; k <= c.items; ++k) cdf.add_variable(("u" + std::to_string(k)).c_str(), c.type, dims);
        const int64_t counted = cdf.header_size();
        const bool written = cdf.write_header(0);
        ASSERT_EQ(written, c.version != 0) << label;
        ASSERT_TRUE(cdf.close()) << label;
        if (!written) continue;
        const std::string text = bytes();
        const Header h = read_header(text);
        EXPECT_EQ(h.version, c.version) << label;
        EXPECT_EQ(h.size, text.size()) << label;
        EXPECT_EQ(static_cast<int64_t>(h.size), counted + (c.version == 2 ? 4 * (2 + c.items) : 0)) << label;
        const int64_t element = c.type == CDF::nc_double ? 8 : 4;
        const int64_t item = element * c.side * c.side;
        int64_t expected = static_cast<int64_t>(h.size) + 2 * element * c.side;
        for (int k = 1; k <= c.items; ++k, expected += item) {
            const Variable& v = h.variables[static_cast<size_t>(k + 1)];
            EXPECT_EQ(v.begin, expected) << label << " item " << k;
            EXPECT_EQ(v.vsize, static_cast<uint32_t>(item)) << label << " item " << k;
        }
        if (!tool_present("ncdump") || c.version == 1) continue;
        ASSERT_EQ(::truncate(path().c_str(), expected), 0);
        EXPECT_EQ(command_output("ncdump -k " + path()), "64-bit offset\n") << label;
        const std::string dump = command_output("ncdump -h " + path());
        EXPECT_NE(dump.find("X = " + std::to_string(c.side) + " ;"), std::string::npos) << dump;
        EXPECT_NE(dump.find("u" + std::to_string(c.items) + "("), std::string::npos) << dump;
    }
}

// A full disk: the header and data go into the buffer, the flush fails and says why,
// nothing more is written and the close reports the failure too. A file that cannot
// be created is refused at the open.
TEST_F(CdfWriter, WriteErrorsAreKeptUntilTheClose) {
    CDF cdf;
    ASSERT_TRUE(cdf.open("/dev/full"));
    const int x = cdf.add_dimension("X", 3);
    cdf.add_variable("X", CDF::nc_float, {x});
    ASSERT_TRUE(cdf.write_header(0));
    DVector values;
    values.resize(3, 3);
    cdf.put_values(CDF::nc_float, values);
    EXPECT_FALSE(cdf.flush());
    EXPECT_NE(cdf.error_text().find("No space"), std::string::npos) << cdf.error_text();
    cdf.set_rewrite();
    EXPECT_FALSE(cdf.write_header(1));
    EXPECT_FALSE(cdf.close());

    CDF missing;
    EXPECT_FALSE(missing.open(folder_.path("no/such/folder.cdf").c_str()));
    EXPECT_FALSE(missing.is_open());
}

}  // namespace
