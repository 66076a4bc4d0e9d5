// A tokenizer over a script text file, declared as the descriptor reader declares
// its own: default classes, both quotes, the comments "{}", "/**/" and "!", and the
// period. Token places are noted in the hooks, as the descriptor reader notes them.
#pragma once

#include "baselib/runtime/btoken.h"
#include "baselib/runtime/text_file.h"

class ScriptToken : public BToken {
public:
    explicit ScriptToken(TextFile* file) : file_(file) {
        default_classes();
        set_quote('\'');
        set_quote('"');
        set_block_comment("{}");
        set_block_comment("/**/");
        set_line_comment("!");
        set_period();
        place.file = file;
    }
    TextLoc place;

protected:
    int read_char() override { return file_->get_char_coded(); }
    void unread_char(int c) override { file_->unget_char(c); }
    void begin_hook() override { place.start_here(); }
    void end_hook() override { place.end_here(); }

private:
    TextFile* file_;
};
