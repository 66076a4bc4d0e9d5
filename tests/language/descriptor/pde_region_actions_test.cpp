// Regions, boundary-condition sets, BC groups, materials, INACTIVE and EXPLICIT, read
// from descriptors into a domain, and the BC methods of the parse state run directly
// where the parse stands inside a region.
#include <gtest/gtest.h>

#include <string>

#include "language/descriptor/domain_parse_fixture.h"
#include "language/expressions/tree_builders.h"

namespace {

using pde_test::DomainParse;
using pde_test::failure_of;

TextLoc place_at(int line) {
    TextLoc t;
    t.set(nullptr, line, 1, line, 2);
    return t;
}

// A parse that stops inside region 1, with the parse standing in a path when asked.
struct InRegion : DomainParse {
    // The surfaces go into the domain before the parse, so they are already there when the region
    // is opened. They get names s1, s2 and so on only when there is more than one. The text ends
    // right after the region number, without END, which leaves region 1 current in data for the
    // direct calls that follow.
    explicit InRegion(const std::string& variables, int surfaces = 1) {
        for (int k = 1; k <= surfaces; ++k) {
            if (surfaces > 1) domain().sheetnames.push_text(("s" + std::to_string(k)).c_str());
            domain().sheetfuns.push(tree_build::leaf_op(ops::realzero));
        }
        parse("VARIABLES " + variables + "\nBOUNDARIES\nREGION 1\n");
    }
    // Opens a new loop and makes it the current one, which is the state setbc looks for when it
    // decides whether a condition stands inside a path. No START point is read.
    void in_path() { data.curloop = domain().loops.new_loop(); }
    // Reads the row of conditions now in force on one surface. The result is a condition number
    // counted from 1, and 0 means the variable has no condition there.
    uint16_t current(int surface, const char* name) { return data.curbcid[surface][variable(name)]; }
};

TEST(RegionMethods, ConditionsAreKeptOnceAndNeedAPath) {
    InRegion r("u v");
    // No loop is current yet, so setbc refuses even condition number 0. The same object is used
    // again after in_path, so the refusal must leave the parse state usable.
    pde_test::Failure f = failure_of([&] { r.data.setbc(r.variable("u"), 0, place_at(9)); });
    EXPECT_EQ(f.message, "Boundary conditions must be placed\ninside the boundary path\n(after START)");
    r.in_path();
    r.data.applybc(bc_kind::value, r.entry("u"), tree_build::real(3), place_at(9));
    int first = r.current(1, "u");
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(r.data.bcset);
    // The set number is taken before the row is cleared, so that it can be compared with the one
    // the rebuilt row gets below.
    int set = r.sets().intern(r.data.curbcid[1]);
    // The same statement on a second segment: one condition, one set.
    r.data.clear_bc(r.data.nsurfaces);
    // Clearing empties the current row but leaves the stored conditions alone. That is why the
    // next applybc can find condition 1 again instead of adding a second.
    EXPECT_EQ(r.current(1, "u"), 0);
    r.data.applybc(bc_kind::value, r.entry("u"), tree_build::real(3), place_at(10));
    EXPECT_EQ(r.current(1, "u"), first);
    EXPECT_EQ(r.sets().conditions().count(), 1);
    EXPECT_EQ(r.sets().intern(r.data.curbcid[1]), set);
    // A condition index a BC set cannot hold is refused.
    f = failure_of([&] { r.data.setbc(r.variable("v"), 65536, place_at(11)); });
    EXPECT_EQ(f.message, "Too many boundary conditions\n(at most 65535 can be given)");
}

TEST(RegionMethods, ValuesMatchTheVariableKind) {
    struct Case {
        const char* variables;
        const char* name;
        // A function pointer, so that each tree is built only when its case runs. The lambdas
        // below capture nothing, which is what lets them convert to it.
        Tree* (*value)();
        const char* message;   // "" when accepted
        // Number of stored conditions expected after an accepted value. Refused cases leave the
        // loop before this is compared, so their 0 is not checked.
        int conditions;
    };
    auto scalar = [] { return tree_build::real(3); };
    auto complex = [] { return tree_build::complex_of(tree_build::real(1), tree_build::real(2), nullptr); };
    auto vector = [] { return tree_build::vector_of(tree_build::real(1), tree_build::real(2), nullptr, nullptr); };
    const Case cases[] = {
        {"u = COMPLEX(ur, ui)", "u", scalar, "Complex value required", 0},
        {"u = COMPLEX(ur, ui)", "u", complex, "", 2},
        {"U = VECTOR(Ux, Uy)", "U", scalar, "Vector value required", 0},
        {"U = VECTOR(Ux, Uy)", "U", vector, "", 2},
        {"u", "u", vector, "Scalar value required", 0},
    };
    // Each case gets its own parse, so condition numbers start from 1 again and the checks for 1
    // and 2 below hold in any case order.
    for (const Case& c : cases) {
        InRegion r(c.variables);
        r.in_path();
        pde_test::Failure f =
            failure_of([&] { r.data.applybc(bc_kind::value, r.entry(c.name), c.value(), place_at(9)); });
        if (*c.message) {
            EXPECT_EQ(f.message, c.message) << c.variables;
            continue;
        }
        EXPECT_EQ(f.message, "(no error)") << c.variables;
        EXPECT_EQ(r.sets().conditions().count(), c.conditions) << c.variables;
        // Each part or component carries its own condition.
        int number = r.variable(c.name);
        EXPECT_EQ(r.data.curbcid[1][number], 1) << c.variables;
        EXPECT_EQ(r.data.curbcid[1][number + 1], 2) << c.variables;
        EXPECT_EQ(r.sets().conditions()[2].variable, number + 1) << c.variables;
    }
}

// Three surfaces enclose two layers, so a path has two sidewalls, rows 1 and 2. With no layer
// block open, a condition goes to both rows; with curlayer set to 2, it goes to row 2 alone.
TEST(RegionMethods, LayerBlocksChooseTheSidewall) {
    InRegion r("u", 3);
    r.in_path();
    r.data.applybc(bc_kind::value, r.entry("u"), tree_build::real(1), place_at(9));
    EXPECT_EQ(r.current(1, "u"), 1);
    EXPECT_EQ(r.current(2, "u"), 1);
    // Both rows must be emptied here. Otherwise the 1 left in row 1 by the first call would hide
    // whether the second call wrote to it.
    r.data.clear_bc(r.data.nsurfaces);
    r.data.curlayer = 2;
    r.data.applybc(bc_kind::value, r.entry("u"), tree_build::real(1), place_at(9));
    EXPECT_EQ(r.current(1, "u"), 0);
    EXPECT_EQ(r.current(2, "u"), 1);
}

TEST(RegionMethods, PointConditionsAreNeverSharedAndGoToTheJoint) {
    InRegion r("u v");
    // The joint is made directly in the domain, and in_path is not called: point conditions are
    // collected without an open loop and wait until they are given a joint.
    int joint = r.domain().joints.add_joint(DPoint3{1, 0, 0}, r.domain().bounds, 0);
    r.data.pointbc(bc_kind::point_value, r.entry("u"), tree_build::real(1));
    r.data.pointbc(bc_kind::point_value, r.entry("v"), tree_build::real(1));
    EXPECT_EQ(r.sets().conditions().count(), 2);
    EXPECT_EQ(r.sets().conditions()[1].priority, 3);
    // Turns the collected row into a set, writes its number into the joint, and then empties the
    // collection. The two checks for 0 below show that nothing is carried over to the next joint.
    r.data.apply_pointbcs(joint);
    int set = r.domain().joints[joint].bcset;
    // An assertion rather than an expectation, because the number is used as an index just below.
    ASSERT_GT(set, 0);
    EXPECT_EQ(r.sets().set(set)[r.variable("u")], 1);
    EXPECT_EQ(r.sets().set(set)[r.variable("v")], 2);
    EXPECT_EQ(r.data.curpvalid[1][r.variable("u")], 0);
    EXPECT_EQ(r.data.pointbcs, 0);
    // Nothing collected: the joint keeps its set.
    r.data.apply_pointbcs(joint);
    EXPECT_EQ(r.domain().joints[joint].bcset, set);
}

TEST(RegionDescriptors, ErrorsAtTheirPlaces) {
    struct Case {
        const char* text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"VARIABLES u\nDEFINITIONS\n k = 0\nBOUNDARIES\nREGION 1\n k = 1\n VALUE(u) = 0\n",
         "Boundary conditions must be placed\ninside the boundary path\n(after START)", 7},
        {"VARIABLES u\nDEFINITIONS\n k\nBOUNDARIES\nREGION 1\n k = 1\nREGION 2\n",
         "K is undefined in region 2\nProvide a definition in that region,or declare a default value in Definitions",
         7},
        {"COORDINATES CARTESIAN1\nVARIABLES u\nDEFINITIONS\n k = 0\nBOUNDARIES\nREGION 1\n k = 1\n VALUE(u) = 0\n",
         "1D scripts support only POINT boundary conditions.\nDid you omit the POINT qualifier?", 8},
        {"VARIABLES u\nBOUNDARIES\nREGION 1\n USE MATERIAL \"steel\"\n", "Undefined Material Name", 4},
        {"VARIABLES u\nDEFINITIONS\n k = 0\nBOUNDARIES\nREGION 1\n k = 1\n VELOCITY(u) = 0\n",
         "Variable is not a Mesh Mover", 7},
        {"VARIABLES u\nDEFINITIONS\n k = 0\nBOUNDARIES\nREGION 1\n k = 1\n FREEZE(u)\n", "Variable is not a Mesh Mover",
         7},
        {"VARIABLES u\nEQUATIONS\n u: div(grad(u)) = 0\n EXPLICIT(u) = 1\n", "Illegal EXPLICIT variable", 4},
        {"COORDINATES CARTESIAN3\nVARIABLES u\nBOUNDARIES\n", "3D Requires at least two surfaces\nin the EXTRUSION section",
         3},
        {"VARIABLES u\nMATERIALS\n \"Steel\": k = 3 k = 4\n", "Name has already been defined", 3},
        {"VARIABLES u\nMATERIALS\n \"Steel\": k = 3\nBOUNDARIES\nREGION 1\n USE MATERIAL \"steel\"\nREGION 2\n",
         "K is undefined in region 2\nProvide a definition in that region,or declare a default value in Definitions",
         7},
    };
    for (const Case& c : cases) {
        // The parse lives inside the lambda, so each case starts from an empty domain, and only
        // the message and place are kept for the checks.
        pde_test::Failure f = failure_of([&] {
            DomainParse p;
            p.parse(c.text);
        });
        EXPECT_EQ(f.message, c.message) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
    }
}

TEST(RegionDescriptors, MaterialsApplyTheirValuesToTheRegion) {
    DomainParse p;
    p.parse("VARIABLES u\nDEFINITIONS\n c = 1\nMATERIALS\n \"Steel\": k = 3\n \"Steel\": c = 2\n"
            "BOUNDARIES\nREGION 1\n USE MATERIAL \"steel\"\nREGION 2\n USE MATERIAL \"STEEL\"\n");
    // The two "Steel" entries add to one material, which then holds both k = 3 and c = 2. The
    // regions spell the name "steel" and "STEEL", so the lookup ignores case.
    EXPECT_EQ(p.data.materialnames.length(), 1);
    const ParameterList& params = p.run.defs.parameters;
    for (int region = 1; region <= 2; ++region) {
        const Tree* k = params.get_at(p.entry("k")->index, region, 0);
        const Tree* c = params.get_at(p.entry("c")->index, region, 0);
        // A null tree would mean that the material gave the region no value, so the test stops
        // here before reading val.
        ASSERT_TRUE(k && c);
        EXPECT_DOUBLE_EQ(k->val, 3);
        EXPECT_DOUBLE_EQ(c->val, 2);
    }
    // The global value of c stays.
    EXPECT_DOUBLE_EQ(params.get_at(p.entry("c")->index, 0, 0)->val, 1);
}

TEST(RegionDescriptors, BCGroupsReplayTheirConditions) {
    DomainParse p;
    p.parse("VARIABLES u v\nBOUNDARY CONDITIONS\n \"wall\": VALUE(u) = 0 NOBC(v)\nBOUNDARIES\nREGION 1\n");
    ASSERT_EQ(p.data.bcdefnames.length(), 1);
    // The two statements VALUE and NOBC are stored with the group but not yet carried out, so the
    // condition table is still empty at this point.
    EXPECT_EQ(p.data.bcdeflists[1].length(), 2);
    EXPECT_EQ(p.sets().conditions().count(), 0);
    PDEValue v[3];
    v[0].loc = place_at(6);
    v[2].text = "Wall";
    v[2].loc = place_at(6);
    // The group is replayed on two paths. Both give u condition 1, and the count of 1 after the
    // loop shows that the second replay reused the stored condition.
    for (int path = 1; path <= 2; ++path) {
        p.data.curloop = p.domain().loops.new_loop();
        // Gives v a nonzero entry for NOBC(v) to clear. Without it the 0 expected below would hold
        // even if the group did nothing for v.
        p.data.setbc(p.variable("v"), 7, place_at(6));
        PDEActionTable::program().run(p.parser, 224, v, 2);
        EXPECT_EQ(p.data.curbcid[1][p.variable("u")], 1) << path;
        EXPECT_EQ(p.data.curbcid[1][p.variable("v")], 0) << path;
    }
    EXPECT_EQ(p.sets().conditions().count(), 1);
    // The stored name "wall" was found through "Wall", so letter case does not matter, but a name
    // not in the table is refused at the place carried in the values.
    v[2].text = "door";
    pde_test::Failure f = failure_of([&] { PDEActionTable::program().run(p.parser, 224, v, 2); });
    EXPECT_EQ(f.message, "Undefined BC Group Name");
    EXPECT_EQ(f.line, 6);
}

TEST(RegionDescriptors, InactiveAndExplicitVariablesOfARegion) {
    DomainParse p;
    p.parse("VARIABLES U = VECTOR(Ux, Uy) w\nBOUNDARIES\nREGION 1\n INACTIVE(U)\n EXPLICIT(w) = 2\n");
    const Region& region = p.domain().regions[1];
    int ux = p.variable("Ux"), uy = p.variable("Uy"), w = p.variable("w");
    // INACTIVE(U) names the vector, but the marks go to its components. In bytes, 0 marks an
    // inactive variable and 2 an explicit one.
    EXPECT_EQ(region.bytes[ux], 0);
    EXPECT_EQ(region.bytes[uy], 0);
    EXPECT_EQ(region.bytes[w], 2);
    // The lists count from 1, so entry 2 is the second component. The length is asserted first
    // because that entry is read next.
    ASSERT_EQ(p.domain().reginactive[1].length(), 2);
    EXPECT_EQ(p.domain().reginactive[1][2], uy);
    EXPECT_EQ(p.domain().regexplicit[1][1], w);
    EXPECT_DOUBLE_EQ(region.explicit_trees[w]->val, 2);
    EXPECT_TRUE(p.record().inactive_variables);
    EXPECT_TRUE(p.record().explicit_variables);
}

// Globals are numbered among the variables in the order of declaration; each global
// has the slot of its position among the globals.
TEST(RegionDescriptors, GlobalExplicitEquationsTakeTheGlobalsOwnSlot) {
    DomainParse p;
    p.parse("VARIABLES u v\nGLOBAL VARIABLES g h\nEQUATIONS\n u: div(grad(u)) = 0\n v: div(grad(v)) = 0\n"
            " g: g = 1\n h: h = 1\n EXPLICIT(h) = 2\n");
    ASSERT_EQ(p.record().gvaractive.length(), 2);
    EXPECT_EQ(p.record().gvaractive[1], 0);
    // h is the fourth name declared but the second global, so its mark belongs in slot 2. Indexing
    // by the variable number would run past this list of two.
    EXPECT_EQ(p.record().gvaractive[2], 2);
    ASSERT_EQ(p.record().gexpliciteq.count(), 2);
    EXPECT_DOUBLE_EQ(p.record().gexpliciteq[2]->val, 2);
}

TEST(RegionDescriptors, TagsLayersSurfacesAndSpacings) {
    // Three surfaces bound two layers. They are put in by hand, before the parse, because the
    // texts have no EXTRUSION section.
    auto three_surfaces = [](DomainParse& p) {
        for (const char* name : {"bottom", "middle", "top"}) {
            p.domain().sheetnames.push_text(name);
            p.domain().sheetfuns.push(tree_build::leaf_op(ops::realzero));
        }
    };
    DomainParse p;
    three_surfaces(p);
    p.parse("VARIABLES u\nBOUNDARIES\nREGION 3 \"core\"\n MESH_SPACING = 0.1\n MESH_DENSITY = 5\n"
            "LIMITED REGION 2\n LAYER 2 VOID\n SURFACE 3\n");
    const DomainSpec& d = p.domain();
    // Regions are stored in order of appearance, so the first one read has index 1, and the 3
    // written after REGION is kept only as its tag.
    EXPECT_EQ(d.regions[1].tag, 3);
    EXPECT_EQ(d.regions[1].name, BString("core"));
    EXPECT_EQ(d.regionnames[1], BString("core"));
    ASSERT_EQ(d.regspaces[1].length(), 2);
    EXPECT_EQ(d.regions[1].spaces.length(), 2);
    EXPECT_DOUBLE_EQ(p.record().spacing_values[1], 0.1);
    // A density is kept as the reciprocal of its value, so both statements end up as spacings: 0.1
    // for the first, and 1/5 for the second.
    EXPECT_EQ(p.record().spacing_trees[2]->op, ops::recipop);
    // A LIMITED region exists only where its blocks put it.
    EXPECT_TRUE(d.layermap[1].test(1));
    // Region 2 names only layer 2 and surface 3, so its bit for layer 1 stays clear, while the
    // ordinary region 1 has that bit without naming any layer.
    EXPECT_FALSE(d.layermap[2].test(1));
    EXPECT_TRUE(d.layermap[2].test(2));
    EXPECT_TRUE(d.sheetmap[2].test(3));
    EXPECT_EQ(d.voidregs[2][1], 2);

    // With three surfaces and two layers, LAYER 3 and SURFACE 4 are each one past the last valid
    // number.
    for (const char* block : {"LAYER 3", "SURFACE 4", "LAYER \"nowhere\"", "SURFACE \"nowhere\""}) {
        pde_test::Failure f = failure_of([&] {
            DomainParse q;
            three_surfaces(q);
            q.parse(std::string("VARIABLES u\nBOUNDARIES\nREGION 1\n ") + block + "\n");
        });
        // The expected text is chosen from the block itself. Position 6 follows "LAYER " and
        // position 8 follows "SURFACE ", so a quote there means a name was given. A bad surface
        // number gives the layer message too.
        const char* expected = block[0] == 'L' ? (block[6] == '"' ? "Unknown Layer Name" : "Bad Layer Number")
                                               : (block[8] == '"' ? "Unknown Surface Name" : "Bad Layer Number");
        EXPECT_EQ(f.message, expected) << block;
    }
}

// With layers, a definition without a global value is needed in every layer the
// region lies in, and not where it is void.
TEST(RegionDescriptors, DefinitionsNeededInEveryLayerOfTheRegion) {
    struct Case {
        const char* region;
        const char* message;   // "" when accepted
    };
    // There are two layers. In the first case k is missing in layer 2; in the second that layer is
    // void and needs no value; in the third k stands before any LAYER and so covers both.
    const Case cases[] = {
        {" LAYER 1 k = 1\n", "K is undefined in  Region 1\nProvide a definition in that region/layer,or declare a "
                             "default value in Definitions"},
        {" LAYER 1 k = 1\n LAYER 2 VOID\n", ""},
        {" k = 1\n", ""},
    };
    for (const Case& c : cases) {
        pde_test::Failure f = failure_of([&] {
            DomainParse p;
            for (const char* name : {"bottom", "middle", "top"}) {
                p.domain().sheetnames.push_text(name);
                p.domain().sheetfuns.push(tree_build::leaf_op(ops::realzero));
            }
            p.parse(std::string("VARIABLES u\nDEFINITIONS\n k\nBOUNDARIES\nREGION 1\n") + c.region);
        });
        EXPECT_EQ(f.message, *c.message ? c.message : "(no error)") << c.region;
    }
}

// Each new region starts with the problem-wide reconnection switches, in its record
// and on every surface.
TEST(RegionDescriptors, RegionsTakeTheProblemsReconnectionSwitches) {
    DomainParse p;
    p.parse("COORDINATES cartesian2\nSELECT RECONNECT(SWAP, PURGE)\nVARIABLES u\nBOUNDARIES\nREGION 1\nREGION 2\n");
    const DomainSpec& d = p.domain();
    for (int region = 1; region <= 2; ++region) {
        const Region& r = d.regions[region];
        EXPECT_EQ(r.reconnect[reconnect_op::swap], 1) << region;
        EXPECT_EQ(r.reconnect[reconnect_op::purge], 1) << region;
        // INSERT is not listed in the SELECT line and so stays 0, which shows that the switches
        // are copied one by one. Checking region 2 as well shows that opening region 1 does not
        // use them up.
        EXPECT_EQ(r.reconnect[reconnect_op::insert], 0) << region;
        EXPECT_EQ(d.layerregswap[1][region], 1) << region;
        EXPECT_EQ(d.layerregsplit[1][region], 0) << region;
    }
}

}  // namespace
