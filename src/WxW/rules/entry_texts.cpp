/*
 * Reads numbers from typed dialog text: one function takes a leading integer and ignores the rest,
 * the other demands that the whole trimmed text be a number.
 */
#include "WxW/rules/entry_texts.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

int frame_delay_after(int old_delay, bool accepted, const std::string& typed) {
    std::string text = accepted ? typed : std::to_string(old_delay);
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool number_from_text(const std::string& text, double& value) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    if (first == last) return false;
    std::string number = text.substr(first, last - first);
    char* end = nullptr;
    double read = std::strtod(number.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12 mm" leaves end short and is
    // refused; value is written after this check alone.
    if (end != number.c_str() + number.size() || !std::isfinite(read)) return false;
    value = read;
    return true;
}
