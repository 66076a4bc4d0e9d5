// The analysis of a parse remembers the value classes of the definitions it classified
// from one definition to the next, and forgets them when a name they use is defined.
#include <gtest/gtest.h>

#include <string>

#include "language/descriptor/definitions_fixture.h"

namespace {

// The value classes of definitions are remembered from one definition to the next,
// until a name they use gets its definition: a declared name that becomes a vector
// makes what was read through it a vector too.
TEST(DefinitionAnalysis, ALaterDefinitionOfADeclaredNameReachesWhatUsesIt) {
    struct Case {
        const char* definitions;
        int valclass;   // of t
    };
    const Case cases[] = {
        {"v  w = v  s = w  t = s*s", vclass::Scalar},
        {"v  w = v  s = w  v = vector(1, 2)  t = s*s", vclass::Tensor},
        {"v  w = v  s = w  t0 = s*s  v = vector(1, 2)  t = s*s", vclass::Tensor},
        {"v  w = v  v = vector(1, 2)  s = w  t = s + 1", vclass::Vector},
    };
    for (const Case& c : cases) {
        pde_test::DefinitionParse d;
        d.parse(std::string("DEFINITIONS ") + c.definitions + "\n");
        IDRecord* t = d.entry("t");
        ASSERT_NE(t, nullptr) << c.definitions;
        EXPECT_EQ(d.run.defs.parameters[t->index].valclass, c.valclass) << c.definitions;
    }
}

}  // namespace
