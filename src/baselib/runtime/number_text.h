// number_text: the significant-digit text of format_number (no trimming, no alternative
// exponent form) as a standard string, for the prints of the point, box and pair
// families. An absent text is the empty string.
#pragma once

#include <string>

#include "baselib/runtime/bstring.h"

inline std::string number_text(int digits, double value) {
    BString text;
    format_number(text, digits, false, false, value);
    return text.c_str();
}

// The same with the process-wide default digit count.
inline std::string number_text_default(double value) {
    BString text;
    format_number_default(text, value);
    return text.c_str();
}
