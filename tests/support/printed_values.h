// The numbers a run printed after a label, for program tests that read the values of
// SUMMARY reports and print files.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace test_support {

// Every number written as "<label>= <number>" in text, in order.
inline std::vector<double> values_after(const std::string& text, const std::string& label) {
    const std::regex pattern(label + "= *([-+.0-9eE]+)");
    std::vector<double> values;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        values.push_back(std::stod((*it)[1]));
    return values;
}

// The first number written after the label, 1e30 when the text has none (far from any
// value a check expects).
inline double first_value_after(const std::string& text, const std::string& label) {
    const std::vector<double> values = values_after(text, label);
    return values.empty() ? 1e30 : values.front();
}

}  // namespace test_support
