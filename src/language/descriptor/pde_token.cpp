#include "language/descriptor/pde_token.h"

#include "baselib/runtime/text_file.h"

PDEToken::PDEToken() {
    default_classes();
    set_quote('\'');
    set_quote('"');
    set_block_comment("{}");
    set_block_comment("/**/");
    set_line_comment("!");
    set_period();
}

void PDEToken::set_source(TextFile* file, FILE* listing) {
    loc.clear();
    loc.file = file;
    if (file) file->set_listing(listing);
}

// The tokenizer ends a block comment left open with the input; the descriptor
// language refuses it, so the end of a file met inside a comment is noted here.
int PDEToken::read_char() {
    int c = loc.file ? loc.file->get_char_coded() : 0;
    if (c == 0 && comment_depth() > 0) open_comment_ = true;
    return c;
}

void PDEToken::unread_char(int c) {
    if (loc.file) loc.file->unget_char(c);
}
