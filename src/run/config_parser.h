// ConfigParser: reads the preferences file "calydor8.ini" into a Config, chapter by
// chapter, with the small grammar "Config" (a keyword in brackets followed by its
// numbers and quoted texts). A fault ends the read with its code: the character code
// of a stray character, or 0xffff for a syntax error; the values read before it stay.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/runtime/btoken.h"
#include "baselib/runtime/parser.h"

class Config;

class ConfigParser : public Parser {
public:
    // The code of a syntax error.
    static constexpr int kSyntaxError = 0xffff;

    explicit ConfigParser(Config& config);

    bool open(const char* path) { return token_.open(path); }
    bool close() { return token_.close(); }
    // Parses the open file into the Config: 0, or the code of the fault that ended it.
    int read();

protected:
    int next_token(int position) override;
    void syntax_error(int state, int symbol, const uint16_t* expected, int count, int highest_terminal) override;
    void resize_values(int capacity) override { values_.resize(capacity + 1); }
    void release_values() override { values_.clear(); }
    void copy_value(int to, int from) override { values_[to] = values_[from]; }
    void clear_value(int position) override {}
    void merge_location(int to, int from) override {}
    void reduce(int action, int position, int length_less_one) override;

private:
    // The number at a position of the right-hand side.
    int32_t value(int position) const { return values_[position]; }

    Config& config_;
    ReadToken token_;
    std::vector<int32_t> values_;   // one 32-bit value per stack position
};
