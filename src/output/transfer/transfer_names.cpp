// The escape of names in TRANSFER files.
//
// A name is written between double quotes, and a double quote inside it is written
// twice: the region a"b is written "a""b", a name that is one quote is """". Every other
// byte, the backslash and the single quote included, stands for itself, so a file whose
// names hold no double quote is written byte for byte as before the escape existed.
//
// No file written before then holds a doubled quote by accident: its writer followed
// every closing quote of a name with a blank (edge names) or with the " (" of the space
// list (face and region names), and a name that held a quote made the file unreadable
// ("Parenthesized List expected"). The token reader cuts "a""b" into the strings a and
// b with nothing between them, which the reader joins again with one quote.
#include "output/transfer/transfer_names.h"

#include "baselib/runtime/text_file.h"
#include "language/descriptor/table_token.h"

namespace {

constexpr char kQuote = '"';

}  // namespace

std::string quote_transfer_name(const std::string& name) {
    std::string text(1, kQuote);
    for (char c : name) {
        if (c == kQuote) text += kQuote;
        text += c;
    }
    text += kQuote;
    return text;
}

void read_transfer_name_rest(TableToken& token, std::string& name) {
    if (token.kind() != BToken::STRING || token.token_char() != kQuote || !token.file()) return;
    TextFile& file = *token.file();
    for (;;) {
        const int next = file.get_char_coded();
        file.unget_char(next);
        if (next != kQuote || token.get() != BToken::STRING) return;
        name += kQuote;
        name += token.string_text().c_str();
    }
}
