/*
 * Sets the lexical classes once, then forwards character reads and unreads to the owned file.
 * Without a file, reads give 0 and unread characters are dropped.
 */
#include "language/descriptor/table_token.h"

TableToken::TableToken() {
    default_classes();
    set_quote('\'');
    set_quote('"');
    set_block_comment("{}");
    set_block_comment("/**/");
    set_line_comment("!");
    set_period();
}

TableToken::~TableToken() {
    if (file_) file_->close();
}

void TableToken::set_file(std::unique_ptr<TextFile> file) {
    if (file_) file_->close();
    file_ = std::move(file);
    // An escape set before any file is kept and applied here.
    if (file_ && escape_ != 0) file_->set_escape_char(escape_);
}

void TableToken::set_escape_char(char c) {
    escape_ = c;
    if (file_) file_->set_escape_char(c);
    set_descriptor_char(c);
}

int TableToken::read_char() { return file_ ? file_->get_char_coded() : 0; }

void TableToken::unread_char(int c) {
    if (file_) file_->unget_char(c);
}
