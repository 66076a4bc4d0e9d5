#include "run/config_parser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "run/config.h"
#include "run/config_tables.h"
#include "run/global_data.h"

namespace {

using namespace config_grammar;

// A fault of the preferences file: the code read_config reports.
struct ConfigFault {
    int code;
};

// The chapter keywords, matched without regard to letter case.
constexpr Symbol kKeywords[] = {
    kKwAtan2,        kKwTransfermeshtime, kKwEditfont,      kKwEditcolors,     kKwWindow,
    kKwDir,          kKwThreads,          kKwDefaultorder,  kKwConsolidateOutput, kKwAutoloadmesh,
    kKwAutotransfer, kKwAutobackup,       kKwRememberwindow, kKwRecentfiles,   kKwColors,
};

int keyword_or_ident(const BString& word) {
    for (Symbol keyword : kKeywords)
        if (word.compare_text_nocase(kNames[keyword]) == 0) return keyword;
    return kIdent;
}

// A real number counts as its integer part, kept within 32 bits.
int32_t truncated(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(std::fmax(kLowest, std::fmin(kHighest, value))));
}

uint8_t low_byte(int32_t value) { return static_cast<uint8_t>(value & 0xff); }

}  // namespace

// Both quote characters, no comments.
ConfigParser::ConfigParser(Config& config) : config_(config), token_('N') {
    grammar_name_ = kGrammarName;
    counts_ = kCounts;
    symbol_names_ = kNames;
    productions_ = kProductions;
    states_ = kStates;
    entry_symbols_ = kEntrySymbols;
    entry_values_ = kEntryValues;
    lookahead_sets_ = kLookaheadSets;
}

int ConfigParser::read() {
    try {
        parse();
    } catch (const ConfigFault& fault) {
        return fault.code;
    }
    return error() ? kSyntaxError : 0;
}

int ConfigParser::next_token(int position) {
    for (;;) {
        int kind = token_.get();
        values_[position] = 0;
        switch (kind) {
            case BToken::EOF_TOKEN: return kEof;
            case BToken::IDENT: return keyword_or_ident(token_.token_text());
            case BToken::INT: values_[position] = static_cast<int32_t>(token_.int_value()); return kInteger;
            case BToken::REAL: values_[position] = truncated(token_.real_value()); return kInteger;
            case BToken::STRING: return kString;
            case BToken::COMMENT: continue;
            default: break;
        }
        switch (token_.token_char()) {
            case '[': return kLeftBracket;
            case ']': return kRightBracket;
            case '-': return kMinus;
            default: throw ConfigFault{static_cast<unsigned char>(token_.token_char())};
        }
    }
}

void ConfigParser::syntax_error(int, int, const uint16_t*, int, int) { throw ConfigFault{kSyntaxError}; }

// The texts of a chapter are the token reader's string at the reduction: the string
// that ends the production, just shifted.
void ConfigParser::reduce(int action, int position, int length_less_one) {
    Config& c = config_;
    const int first = position + 3;   // the first value after "[" KEYWORD "]"
    switch (action) {
        case kActionAtan2: c.atan2_warned = true; break;
        case kActionTransferMeshTime: c.transfermeshtime_warned = true; break;
        case kActionEditFont:
            // A size of 0 or less leaves the font as it is.
            if (value(first) > 0) {
                c.custom_font = true;
                c.font_size = value(first);
                c.font_weight = value(first + 1);
                c.font_italic = value(first + 2);
                c.font_face = token_.string_text();
            }
            break;
        case kActionEditColors:
            c.custom_colours = true;
            for (int i = 0; i < Config::kEditorColours; ++i) {
                int32_t colour = value(first + i);
                c.editor_colours[i][0] = low_byte(colour);
                c.editor_colours[i][1] = low_byte(colour >> 8);
                c.editor_colours[i][2] = low_byte(colour >> 16);
            }
            break;
        case kActionWindow: c.set_window(value(first), value(first + 1), value(first + 2), value(first + 3)); break;
        case kActionDir: c.last_folder = token_.string_text(); break;
        // A job has at least one worker and at most the thread limit, whatever the file says.
        case kActionThreads: c.threads = std::clamp<int32_t>(value(first), 1, GlobalData::kThreadLimit); break;
        case kActionDefaultOrder: c.default_order = value(first); break;
        case kActionConsolidateOutput: c.consolidate_output = value(first) != 0; break;
        case kActionAutoloadMesh: c.autoload_mesh = value(first) != 0; break;
        case kActionAutotransfer: c.autotransfer = value(first) != 0; break;
        case kActionAutobackup: c.autobackup = value(first) != 0; break;
        case kActionRememberWindow: c.remember_window = value(first) != 0; break;
        // Pushed without removing an equal entry: the entries keep the order of the file.
        case kActionRecentFile: c.recent_files->push(token_.string_text(), true); break;
        case kActionColor:
            // red + 256 green + 65536 blue, each part its low byte
            values_[position] = low_byte(value(position)) | low_byte(value(position + 1)) << 8 |
                                low_byte(value(position + 2)) << 16;
            break;
        case kActionInteger: break;
        case kActionNegative: values_[position] = static_cast<int32_t>(-static_cast<int64_t>(value(position + 1))); break;
        default: break;
    }
}
