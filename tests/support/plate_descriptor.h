// The descriptor the program tests of plots and exports solve: Poisson on the unit
// square with u = x^2 + 3y^2 on its border, which the quadratic and higher bases
// reproduce exactly, so every value a plot or export writes can be checked against it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace test_support {

inline double exact(double x, double y) { return x * x + 3 * y * y; }

// The lines of select go into SELECT after DIRECT, the sections after the boundaries.
inline std::string unit_square(const std::string& select, const std::string& sections) {
    return "TITLE 'plate'\nSELECT\n  DIRECT\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\nEQUATIONS\n  -div(grad(u)) = -8\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n" +
           sections + "END\n";
}

// A fixture that runs a descriptor as plate.pde through the program, with HOME and the
// working folder in a temporary folder.
class PlateProgram : public testing::Test {
protected:
    Outcome run(const std::string& text, std::vector<std::string> switches = {}) {
        return run_in(folder_.path("home"), work(), "plate.pde", text, std::move(switches));
    }
    std::string work() { return folder_.path("work"); }
    std::string output(const std::string& name) { return work() + "/plate_output/" + name; }

    TempFolder folder_;
};

}  // namespace test_support
