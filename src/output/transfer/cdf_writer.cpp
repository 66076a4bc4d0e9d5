/*
 * Builds a netCDF classic file as a stream. Dimensions, variables and attributes are first
 * collected in memory while a running header size is kept; write_header then fixes each variable's
 * offset from that size and writes the lists, and the put calls append raw values behind them.
 * Nothing seeks to a variable's offset, so the caller must put the values in the layout's order:
 * the fixed variables as declared, then record by record. After that the header can be rewritten
 * in place with a new record count and new attribute values, which works because its size stays
 * the same. A failed write is remembered, and later writes do nothing.
 */
#include "output/transfer/cdf_writer.h"

#include <algorithm>
#include <cstring>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"

namespace {

// The system's reason of a failed file operation, else the error's message.
std::string reason_of(const RTException& e, const char* otherwise) {
    // The errno comes from the exception, since calls made after the failure may have changed the
    // current one.
    if (e.category() == sys_err) return platform::system_error_text(e.saved_errno());
    return e.message() ? e.message() : otherwise;
}

constexpr int kBigEndian = 1;
constexpr int kHeaderStart = 32;   // magic, record count and three empty list headers
constexpr int32_t kDimensionTag = 10;
constexpr int32_t kVariableTag = 11;
constexpr int32_t kAttributeTag = 12;

}  // namespace

int CDF::element_size(int type) {
    switch (type) {
        case nc_short: return 2;
        case nc_int:
        case nc_float: return 4;
        case nc_double: return 8;
        default: return 1;
    }
}

// Bytes of an attribute's value part, including its four-byte count: two doubles take 4 + 16 = 20.
// This must agree with what write_attributes emits, or the offsets in the header would be wrong.
int64_t CDF::value_bytes(int type, int count) {
    if (type == nc_char) return 4 + padded(static_cast<size_t>(count));
    if (type == nc_short) return 8;   // two 16-bit values whatever the count
    return 4 + static_cast<int64_t>(element_size(type)) * count;
}

// Runs one file operation and turns its failure into state instead of an exception. Once failed_
// is set, later operations are skipped, so error_text_ keeps the first reason. A file that has
// left the writing state without throwing counts as failed too.
template <class Write>
void CDF::guarded(Write write) {
    if (failed_ || !open_) return;
    try {
        write();
        if (file_.state() != BFile::writing) {
            failed_ = true;
            error_text_ = "the file takes no more bytes";
        }
    } catch (const RTException& e) {
        failed_ = true;
        error_text_ = reason_of(e, "write failed");
    }
}

bool CDF::open(const char* path, int buffer_size) {
    try {
        file_.create(buffer_size, path);
    } catch (const RTException& e) {
        error_text_ = reason_of(e, "cannot create");
        return false;
    }
    // netCDF classic stores its numbers big-endian, so this has to precede the first write.
    file_.set_swap(kBigEndian);
    header_size_ = kHeaderStart;
    mode_ = define_mode;
    version_ = 1;
    failed_ = false;
    open_ = true;
    return true;
}

// A length of 0 marks the record dimension. The returned id counts from 1; write_lists subtracts 1
// for the file.
int CDF::add_dimension(const char* name, int length) {
    dimension_names_.emplace_back(name);
    dimension_lengths_.push_back(length);
    header_size_ += 4 + padded(std::strlen(name)) + 4;
    return static_cast<int>(dimension_names_.size());
}

int CDF::add_variable(const char* name, int type, std::initializer_list<int> dimensions) {
    return add_variable(name, type, std::vector<int>(dimensions));
}

int CDF::add_variable(const char* name, int type, const std::vector<int>& dimensions) {
    Variable v;
    v.type = type;
    v.name = name;
    v.dimensions = dimensions;
    // The dimensions must have been added before, as their lengths are looked up here. One record
    // dimension among them makes the whole variable a record variable.
    for (int d : dimensions) v.record = v.record || dimension_lengths_[static_cast<size_t>(d - 1)] == 0;
    variables_.push_back(std::move(v));
    // The 24 bytes are the dimension count, the tag and count of the attribute list, the type, the
    // vsize and a 4-byte begin.
    header_size_ += 4 + padded(std::strlen(name)) + 4 * static_cast<int64_t>(dimensions.size()) + 24;
    return static_cast<int>(variables_.size());
}

// Variable 0 means the file's global attributes. The returned pointer goes into a vector, so a
// later addition to the same list may invalidate it.
CDF::Attribute* CDF::add_attribute(int variable, int count, const double* values, int type, const char* name) {
    std::vector<Attribute>& list = variable == 0 ? globals_ : variables_[static_cast<size_t>(variable - 1)].attributes;
    Attribute* entry = nullptr;
    if (mode_ == define_mode) {
        list.emplace_back();
        entry = &list.back();
        entry->type = type;
        entry->name = name;
        entry->count = count;
        // For "valid_range" with two doubles: 4 + 12 for the padded name, 4 for the type and 20
        // for the values, 40 bytes in all.
        header_size_ += 4 + padded(entry->name.size()) + 4 + value_bytes(type, count);
    } else if (mode_ == rewrite_mode) {
        // A rewrite may only replace an attribute of equal name, type and count; anything else
        // would change the header's length and run into the data behind it. Without a match the
        // result is null.
        for (Attribute& a : list)
            if (a.type == type && a.name == name && a.count == count) entry = &a;
    }
    if (entry && type != nc_char)
        for (int k = 0; k < std::min(count, 2); ++k) entry->values[k] = values[k];
    return entry;
}

CDF::Attribute* CDF::add_text(int variable, const char* name, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    Attribute* entry = add_attribute(variable, length, nullptr, nc_char, name);
    if (entry) entry->text = text;
    return entry;
}

CDF::Attribute* CDF::add_doubles(int variable, const char* name, double first) {
    return add_attribute(variable, 1, &first, nc_double, name);
}

CDF::Attribute* CDF::add_doubles(int variable, const char* name, double first, double second) {
    const double values[2] = {first, second};
    return add_attribute(variable, 2, values, nc_double, name);
}

// Each record variable's begin is its offset in the first record, behind all the
// fixed data; its vsize counts one record.
void CDF::lay_out(int64_t header_bytes) {
    next_offset_ = header_bytes;
    // With a 400-byte header, float axes of 3 and 5 points begin at 400 and 412. A float record
    // variable declared before them still comes after, at 432, and an item over all three
    // dimensions follows at 436 with a vsize of 4 * 3 * 5 = 60.
    for (bool records : {false, true})
        for (Variable& v : variables_) {
            if (v.record != records) continue;
            int64_t size = element_size(v.type);
            for (int d : v.dimensions) {
                const int length = dimension_lengths_[static_cast<size_t>(d - 1)];
                // The record dimension's length of 0 is left out, as it would make the size zero.
                if (length > 0) size *= length;
            }
            v.begin = next_offset_;
            v.vsize = size;
            next_offset_ += size;
        }
}

bool CDF::make_layout() {
    version_ = 1;
    lay_out(header_size_);
    auto past = [&](int64_t offset_limit, int64_t size_limit) {
        return std::any_of(variables_.begin(), variables_.end(), [&](const Variable& v) {
            return v.begin > offset_limit || v.vsize > size_limit;
        });
    };
    if (!past(kClassicOffsetLimit, kClassicSizeLimit)) return true;
    // The 64-bit-offset variant: begin takes 8 bytes.
    version_ = 2;
    // The header grows before the second layout because every begin moves with it: five variables
    // shift the data by 20 bytes.
    header_size_ += 4 * static_cast<int64_t>(variables_.size());
    lay_out(header_size_);
    return !past(INT64_MAX, kOffsetSizeLimit);
}

void CDF::write_name(const std::string& name) {
    file_.write_int(static_cast<int32_t>(name.size()));
    file_.write(name.data(), static_cast<int>(name.size()));
    for (int64_t k = static_cast<int64_t>(name.size()); k < padded(name.size()); ++k) file_.put_char(0);
}

void CDF::write_attributes(const std::vector<Attribute>& list) {
    file_.write_int(list.empty() ? 0 : kAttributeTag);
    file_.write_int(static_cast<int32_t>(list.size()));
    for (const Attribute& a : list) {
        if (a.type < nc_char || a.type > nc_double) rt_uncle("Unimplemented attribute type");
        write_name(a.name);
        file_.write_int(a.type);
        if (a.type == nc_char) {
            // A text value has the same form as a name: length, bytes, zero padding.
            write_name(a.text);
            continue;
        }
        file_.write_int(a.count);
        for (int k = 0; k < 2; ++k) {
            const bool present = k < a.count;
            // Both 16-bit slots are written, so a single short is followed by a zero that fills
            // the four bytes.
            if (a.type == nc_short) file_.write_short(static_cast<int16_t>(present ? a.values[k] : 0));
            if (!present) continue;
            if (a.type == nc_int) file_.write_int(static_cast<int32_t>(a.values[k]));
            if (a.type == nc_float) file_.write_float(static_cast<float>(a.values[k]));
            if (a.type == nc_double) file_.write_double(a.values[k]);
        }
    }
}

void CDF::write_lists(int record_count) {
    const char magic[4] = {'C', 'D', 'F', static_cast<char>(version_)};
    file_.write(magic, 4);
    file_.write_int(record_count);
    file_.write_int(dimension_names_.empty() ? 0 : kDimensionTag);
    file_.write_int(static_cast<int32_t>(dimension_names_.size()));
    for (size_t d = 0; d < dimension_names_.size(); ++d) {
        write_name(dimension_names_[d]);
        file_.write_int(dimension_lengths_[d]);
    }
    write_attributes(globals_);
    file_.write_int(variables_.empty() ? 0 : kVariableTag);
    file_.write_int(static_cast<int32_t>(variables_.size()));
    for (const Variable& v : variables_) {
        write_name(v.name);
        file_.write_int(static_cast<int32_t>(v.dimensions.size()));
        for (int d : v.dimensions) file_.write_int(d - 1);
        write_attributes(v.attributes);
        file_.write_int(v.type);
        file_.write_int(static_cast<int32_t>(static_cast<uint32_t>(v.vsize)));
        // The high word comes first: a begin of 5000000000 is written as 1 and 705032704.
        if (version_ == 2) file_.write_int(static_cast<int32_t>(static_cast<uint64_t>(v.begin) >> 32));
        file_.write_int(static_cast<int32_t>(static_cast<uint32_t>(v.begin)));
    }
}

bool CDF::write_header(int record_count) {
    if (!open_ || failed_ || (mode_ != define_mode && mode_ != rewrite_mode)) return false;
    // The layout is made once, at the first header; a rewrite keeps the version and offsets the
    // data was written with.
    if (mode_ == define_mode && !make_layout()) return false;
    int64_t end = 0;
    const bool rewrite = mode_ == rewrite_mode;
    guarded([&] {
        if (rewrite) {
            // Buffered values go out first and the end position is kept, so that after the lists
            // are written over the old header the next record is appended behind the data.
            file_.flush();
            end = file_.tell();
            file_.seek(0);
        }
        write_lists(record_count);
        if (rewrite) file_.seek(end);
    });
    record_count_ = record_count;
    mode_ = header_written;
    return !failed_;
}

bool CDF::flush() {
    guarded([&] { file_.flush(); });
    return !failed_;
}

void CDF::put_float(float value) {
    guarded([&] { file_.write_float(value); });
}

void CDF::put_double(double value) {
    guarded([&] { file_.write_double(value); });
}

void CDF::put_values(int type, const DVector& values) {
    guarded([&] {
        for (int i = 1; i <= values.length(); ++i) {
            if (type == nc_double)
                file_.write_double(values[i]);
            else
                file_.write_float(static_cast<float>(values[i]));
        }
    });
}

// Returns false if this or any earlier write failed. The definitions are dropped in either case,
// but error_text_ stays for the caller's message, and a second call just repeats the result.
bool CDF::close() {
    if (open_) {
        try {
            file_.close_write();
        } catch (const RTException& e) {
            if (!failed_) error_text_ = reason_of(e, "close failed");
            failed_ = true;
        }
    }
    open_ = false;
    dimension_names_.clear();
    dimension_lengths_.clear();
    globals_.clear();
    variables_.clear();
    return !failed_;
}
