// Fuzz target over the descriptor front end's base: bytes become a script file read
// through BFile and TextFile, cut into tokens by BToken, and parsed by the LALR engine
// on the toy grammar. "include" nests a file that includes itself (a parse error),
// "coded" switches the coded-text reader on with made-up key numbers. The first byte
// picks options. Any RTException is an expected outcome; a crash, hang or sanitizer
// report is a fault.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "baselib/runtime/btoken.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/thread_table.h"
#include "support/toy_grammar.h"
#include "fuzz_support.h"

namespace {

// Made-up key numbers: the target exercises decoding, not any real key.
constexpr uint32_t kSmallExponent = 1009;
constexpr uint32_t kSmallModulus = 35046001;
constexpr const char* kBigExponent = "0101";
constexpr const char* kBigModulus = "C0000000000000A1B600000000000C07";

class GroupToken : public BToken {
public:
    explicit GroupToken(TextFileGroup& group) : group_(group) {
        default_classes();
        set_quote('\'');
        set_quote('"');
        set_block_comment("{}");
        set_block_comment("/**/");
        set_line_comment("!");
        set_period();
    }
    TextLoc place;

protected:
    int read_char() override {
        for (;;) {
            TextFile* file = group_.current_file();
            if (!file) return 0;
            int c = file->get_char_coded();
            if (c != 0 || !group_.pop_file()) return c;
        }
    }
    void unread_char(int c) override {
        if (TextFile* file = group_.current_file()) file->unget_char(c);
    }
    void begin_hook() override {
        place.file = group_.current_file();
        place.start_here();
    }
    void end_hook() override { place.end_here(); }

private:
    TextFileGroup& group_;
};

class FuzzParser : public ToyGrammarParser {
public:
    FuzzParser(GroupToken& tokens, TextFileGroup& group) : tokens_(tokens), group_(group) {}
    void run() { parse(); }

protected:
    int next_token(int position) override {
        values_.at(static_cast<size_t>(position)) = position;
        for (;;) {
            int kind = tokens_.get();
            if (kind == BToken::COMMENT) continue;
            if (kind == BToken::EOF_TOKEN) return toy_grammar::kEof;
            if (kind == BToken::CHAR && tokens_.token_char() == '+') return toy_grammar::kPlus;
            if (kind != BToken::IDENT) return 99;
            const BString& name = tokens_.token_text();
            if (name == "a") return toy_grammar::kA;
            if (name == "include") {
                BStringVector lines;
                lines.push_text("a + include");
                group_.nest_file("self.pde", &lines);
                continue;
            }
            if (name == "coded") {
                group_.current_file()->set_coding(kSmallExponent, kSmallModulus, kBigExponent, kBigModulus);
                continue;
            }
            return 99;
        }
    }
    void syntax_error(int state, int symbol, const uint16_t*, int, int) override {
        tokens_.place.parse_error("Syntax error in state ", std::to_string(state).c_str(), symbol_name(symbol));
    }
    void resize_values(int capacity) override { values_.resize(static_cast<size_t>(capacity) + 1); }
    void release_values() override { values_.clear(); }
    void copy_value(int to, int from) override { values_.at(to) = values_.at(from); }
    void clear_value(int position) override { values_.at(position) = 0; }
    void merge_location(int, int) override {}
    void reduce(int, int position, int length_less_one) override {
        int sum = 0;
        for (int i = position; i <= position + length_less_one; ++i) sum += values_.at(i);
        values_.at(position) = sum;
    }

private:
    GroupToken& tokens_;
    TextFileGroup& group_;
    std::vector<int> values_;
};

const std::string& script_path() {
    static const std::string path = "/tmp/calydor-fuzz-" + std::to_string(getpid()) + ".pde";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    if (size == 0) return 0;
    uint8_t options = data[0];
    set_raiser_variant(options & 1 ? RaiserVariant::console : RaiserVariant::desktop);
    fuzz_support::write_file(script_path(), data + 1, size - 1);
    try {
        TextFileGroup group;
        if (!group.nest_file(script_path().c_str(), nullptr)) return 0;
        group.reset(nullptr);
        if (options & 2) group.current_file()->set_escape_char('#');
        GroupToken tokens(group);
        if (options & 4) tokens.set_descriptor_char('#');
        FuzzParser parser(tokens, group);
        parser.run();
    } catch (const RTException&) {
        // parse errors, overlong lines and refused keys end a parse; nothing else may
    }
    return 0;
}
