// The materials of the regions of descriptors read and analysed: regions with the same
// active variables and the same definitions share one, the other kinds get none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "language/descriptor/domain_parse_fixture.h"
#include "language/expressions/parameters.h"

namespace {
using domain_test::line_loop;
using domain_test::region_of;

// Squares side by side, region i from x = i - 1, each with its own lines.
std::string squares(const std::vector<std::string>& inside) {
    std::string s;
    for (size_t i = 0; i < inside.size(); ++i) {
        int x = static_cast<int>(i);
        s += "REGION " + std::to_string(i + 1) + "\n" + inside[i] + " START(" + std::to_string(x) + ",0) LINE TO (" +
             std::to_string(x + 1) + ",0) TO (" + std::to_string(x + 1) + ",1) TO (" + std::to_string(x) +
             ",1) TO CLOSE\n";
    }
    return s;
}

TEST(Materials, RegionsAlikeShareAMaterial) {
    struct Case {
        const char* what;
        std::string boundaries;
        std::vector<int> matmap;
        int materials;
    };
    const Case cases[] = {
        {"nothing told apart", squares({"", ""}), {1, 1}, 1},
        {"a definition of its own", squares({"", " k = 2\n"}), {1, 2}, 2},
        {"the same definition in two regions", squares({"", " k = 2\n", " k = 2\n"}), {1, 2, 2}, 2},
        {"a definition that repeats the default", squares({"", " k = 1\n"}), {1, 1}, 1},
        {"a variable inactive in one region", squares({"", " INACTIVE(v)\n"}), {1, 2}, 2},
        {"an excluded region between them gets none",
         squares({"", ""}) + "EXCLUDE START(0.2,0.2) LINE TO (0.4,0.2) TO (0.4,0.4) TO CLOSE\n" +
             "REGION 4 k = 2 START(5,0) LINE TO (6,0) TO (6,1) TO CLOSE\n",
         {1, 1, 0, 2}, 2},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse("VARIABLES u v\nDEFINITIONS\n k = 1\nBOUNDARIES\n" + c.boundaries);
        Domain& d = p.domain();
        d.sort_materials(p.run.defs.parameters);
        EXPECT_EQ(std::vector<int>(d.matmap.begin(), d.matmap.end()), c.matmap) << c.what;
        EXPECT_EQ(d.nmaterials, c.materials) << c.what;
        for (int r = 1; r <= d.regions.count(); ++r)
            if (d.regions[r].kind == includereg) { EXPECT_EQ(d.regions[r].material, c.matmap[r - 1]) << c.what; }
    }
}

// Regions whose lists of active variables differ in length cannot be compared.
TEST(Materials, ActiveVariableListsOfUnequalLengthsAreAnInternalError) {
    Domain d{nullptr};
    d.dim = 2;
    for (int n : {1, 2}) {
        int r = region_of(d, line_loop(d, {{0, 0}, {1, 0}, {1, 1}}));
        d.regions[r].bytes.resize(n, n);
        d.regions[r].bytes.fill(1);
    }
    ParameterList parameters;
    EXPECT_NE(domain_test::raised([&] { d.sort_materials(parameters); }).message.find("Error: unequal lengths\n"),
              std::string::npos);
}

}  // namespace
