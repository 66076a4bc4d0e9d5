// TableToken: the tokenizer of TABLE and TRANSFER files. It has the character classes
// of descriptor text (names, two quotes, "{}" and "/**/" block comments, "!" line
// comments, the period in numbers) and reads the characters of a TextFile it owns,
// decoding coded text there. Its tokens carry no place of their own: a reader asks the
// file where it is.
#pragma once

#include <memory>

#include "baselib/runtime/btoken.h"
#include "baselib/runtime/text_file.h"

class TableToken : public BToken {
public:
    TableToken();
    // Closes and frees the file.
    ~TableToken() override;
    TableToken(const TableToken&) = delete;
    TableToken& operator=(const TableToken&) = delete;

    // Takes the file read from now on (null: none).
    void set_file(std::unique_ptr<TextFile> file);
    TextFile* file() const { return file_.get(); }
    // The character, followed by 8 raw bytes, is one real-number token holding those
    // bytes as a double, in both the file and the token (the TRANSFER readers' form).
    void set_escape_char(char c);

protected:
    int read_char() override;
    void unread_char(int c) override;

private:
    std::unique_ptr<TextFile> file_;
    char escape_ = 0;
};
