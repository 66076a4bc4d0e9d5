// Function calls that stand for stored values: integral and FIT records interned so
// that equal uses share one record, region numbers read from the value of their
// argument, the ATAN2 notice, and the faults of the call, string, list and function
// actions that are mended here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "language/descriptor/definitions_fixture.h"

namespace {

using pde_test::DefinitionParse;
using pde_test::Failure;

std::string descriptor(const std::string& body) { return "TITLE 'calls'\n" + body + "\nEND\n"; }

TEST(PDECallRecords, EqualUsesShareOneRecord) {
    DefinitionParse p;
    p.parse(descriptor("VARIABLES u\nDEFINITIONS a = INTEGRAL(u)  b = INTEGRAL(u)  l = INTEGRAL(u, 'left')"
                       "  r = INTEGRAL(u, 'right')  f = FIT(u)  g = FIT(u)  s = AREA_INTEGRAL(u)"));
    const FitList& fits = p.run.defs.fits;
    EXPECT_EQ(p.entry("A")->value->index, p.entry("B")->value->index);
    EXPECT_NE(p.entry("L")->value->index, p.entry("R")->value->index);
    EXPECT_EQ(p.entry("F")->value->index, p.entry("G")->value->index);
    const Fit& left = fits[p.entry("L")->value->index];
    ASSERT_EQ(left.names.length(), 1);
    EXPECT_STREQ(left.names[1].c_str(), "left");
    EXPECT_EQ(left.kind, ops::volint);
    // AREA_INTEGRAL is a volume-integral record over the argument alone.
    const Fit& area = fits[p.entry("S")->value->index];
    EXPECT_EQ(area.kind, ops::volint);
    EXPECT_EQ(DefinitionParse::printed(area.expression), "U");
    // Integrands are simplified before they are interned: in a Cartesian system
    // INTEGRAL(u) is u times 1, the same record as AREA_INTEGRAL(u).
    EXPECT_EQ(p.entry("S")->value->index, p.entry("A")->value->index);
    EXPECT_EQ(fits.count(), 4);
}

// INTEGRAL weighs its argument by the coordinate system's volume factor;
// AREA_INTEGRAL does not; JACOBIAN keeps its two variables.
TEST(PDECallRecords, IntegralsOfACylindricalSystem) {
    DefinitionParse p;
    p.parse(descriptor("COORDINATES XCYLINDER\nVARIABLES u, v\nDEFINITIONS a = INTEGRAL(u)  b = AREA_INTEGRAL(u)"
                       "  j = JACOBIAN(u, v)"));
    const FitList& fits = p.run.defs.fits;
    const Tree* a = fits[p.entry("A")->value->index].expression;
    ASSERT_EQ(a->op, ops::mulop);
    EXPECT_EQ(DefinitionParse::printed(a->left), "U");
    EXPECT_EQ(a->right->op, ops::coordop);
    EXPECT_EQ(a->right->index, 2);
    EXPECT_EQ(DefinitionParse::printed(fits[p.entry("B")->value->index].expression), "U");
    const Fit& j = fits[p.entry("J")->value->index];
    EXPECT_EQ(j.kind, ops::jelem);
    EXPECT_EQ(j.variables[0], 1);
    EXPECT_EQ(j.variables[1], 2);
    ASSERT_EQ(p.run.defs.jacobians.size(), 1u);
}

// The number carried beside a power is its base, so the region is taken from the
// value of the argument: region 4, not 2.
TEST(PDECallRecords, RegionNumbersAreTheArgumentsValue) {
    DefinitionParse p;
    p.parse(descriptor("VARIABLES u\nDEFINITIONS a = INTEGRAL(u, 2^2)  b = BINTEGRAL(u, 6/3)"));
    const Fit& a = p.run.defs.fits[p.entry("A")->value->index];
    EXPECT_EQ(a.selector, 4);
    EXPECT_EQ(a.selector_letter, 'R');
    const Fit& b = p.run.defs.fits[p.entry("B")->value->index];
    EXPECT_EQ(b.kind, ops::bdryint);
    EXPECT_EQ(b.selector, 2);
    Failure f = pde_test::failure_of([] {
        DefinitionParse q;
        q.parse(descriptor("VARIABLES u\nDEFINITIONS a = INTEGRAL(u, u)"));
    });
    EXPECT_EQ(f.message, "A Constant value is required");
    EXPECT_EQ(f.line, 3);
    EXPECT_EQ(f.column, 29);
}

TEST(PDECallRecords, InterningMatchesItsKeys) {
    FitList list;
    auto leaf = [](double x) {
        Tree* t = Tree::allocate();
        t->init_real(x);
        return t;
    };
    int a = list.find_numbered(leaf(1), 2, ops::SAVE, 0);
    EXPECT_EQ(list.find_numbered(leaf(1), 2, ops::SAVE, 0), a);
    EXPECT_NE(list.find_numbered(leaf(1), 3, ops::SAVE, 0), a);
    EXPECT_NE(list.find_numbered(leaf(1), 2, ops::LUMP, 0), a);
    int p = list.find_pair(leaf(1), leaf(2), ops::fitfun);
    EXPECT_EQ(list.find_pair(leaf(1), leaf(2), ops::fitfun), p);
    EXPECT_NE(list.find_pair(leaf(1), nullptr, ops::fitfun), p);
    int n = list.find_named(leaf(1), 0, BString("left"), ops::volint);
    EXPECT_EQ(list.find_named(leaf(1), 0, BString("left"), ops::volint), n);
    EXPECT_NE(list.find_named(leaf(1), 0, BString("LEFT"), ops::volint), n);
    EXPECT_NE(list.find_named(leaf(1), 1, BString("left"), ops::volint), n);
    EXPECT_EQ(list[n].index, n);
    EXPECT_EQ(list.region_tree(n, 0, 0), list[n].expression);
    list[n].regional.resize(2, 2);
    list[n].regional[2] = leaf(5);
    EXPECT_EQ(list.region_tree(n, 1, 0), list[n].expression);
    EXPECT_EQ(list.region_tree(n, 2, 0), list[n].regional[2]);
    for (int i = 0; i < 20; ++i) list.grow();
    EXPECT_EQ(list.capacity(), 32);
}

// The notice of the changed ATAN2 range is shown once, and the parse goes on.
class Notices : public ParseNotices {
public:
    bool atan2_noticed() const override { return shown > 0; }
    void show_atan2_notice(const char* text) override {
        ++shown;
        last = text;
    }
    int shown = 0;
    std::string last;
};

// An integral of a user function's argument is marked as such; an EDGE_DISTANCE
// without a boundary of its own measures from the boundary of the integral around it.
TEST(PDECallRecords, IntegralRecordsKnowWhatTheirIntegrandUses) {
    DefinitionParse p;
    p.parse(descriptor("VARIABLES u\nDEFINITIONS f(w) = INTEGRAL(u*w)  g = INTEGRAL(u)\n"
                       "  e = BINTEGRAL(u*EDGE_DISTANCE(), 'arc')  k = BINTEGRAL(u*EDGE_DISTANCE('inner'), 'arc')"));
    const FitList& fits = p.run.defs.fits;
    bool argument_record = false;
    for (int n = 1; n <= fits.count(); ++n) {
        const Fit& fit = fits[n];
        if (fit.kind == ops::volint) {
            bool plain = DefinitionParse::printed(fit.expression) == "U";
            EXPECT_EQ(fit.uses_arguments, plain ? 0 : 1) << DefinitionParse::printed(fit.expression);
            argument_record |= !plain;
        }
    }
    EXPECT_TRUE(argument_record);
    const Fit& unnamed = fits[p.entry("E")->value->index];
    ASSERT_EQ(unnamed.kind, ops::bdryint);
    const Tree* edge = unnamed.expression->op == ops::Edgedistop ? unnamed.expression : unnamed.expression->right;
    ASSERT_TRUE(edge && edge->op == ops::Edgedistop) << DefinitionParse::printed(unnamed.expression);
    ASSERT_EQ(fits[edge->index].names.length(), 1);
    EXPECT_STREQ(fits[edge->index].names[1].c_str(), "arc");
    const Fit& named = fits[p.entry("K")->value->index];
    const Tree* inner = named.expression->op == ops::Edgedistop ? named.expression : named.expression->right;
    ASSERT_TRUE(inner && inner->op == ops::Edgedistop);
    ASSERT_EQ(fits[inner->index].names.length(), 1);
    EXPECT_STREQ(fits[inner->index].names[1].c_str(), "inner");
}

// XBOUNDARY, YBOUNDARY and ZBOUNDARY name a boundary record without a tree; the leaf
// holds the point to measure at (a zero leaf for the current point), and uses of one
// boundary share its record.
TEST(PDECallRecords, BoundaryPositions) {
    DefinitionParse p;
    p.parse(descriptor("COORDINATES CARTESIAN3\nVARIABLES u\nDEFINITIONS a = XBOUNDARY('outer')  "
                       "b = YBOUNDARY('outer', 2)  c = ZBOUNDARY('top', 1, 2)  d = ZBOUNDARY(3)  "
                       "e = XBOUNDARY('outer', 4, 5)"));
    const FitList& fits = p.run.defs.fits;
    struct Case {
        const char* name;
        int op;
        const char* boundary;
        const char* zeros;   // "" the current point, else the point's zero coordinates as "x", "yz", ...
    };
    const Case cases[] = {{"A", ops::bxposop, "outer", ""},
                          {"B", ops::byposop, "outer", "yz"},
                          {"C", ops::bzposop, "top", "z"},
                          {"E", ops::bxposop, "outer", "x"}};
    for (const Case& c : cases) {
        const Tree* leaf = p.entry(c.name)->value;
        ASSERT_EQ(leaf->op, c.op) << c.name;
        const Fit& fit = fits[leaf->index];
        EXPECT_EQ(fit.kind, c.op) << c.name;
        EXPECT_EQ(fit.expression, nullptr) << c.name;
        ASSERT_EQ(fit.names.length(), 1) << c.name;
        EXPECT_STREQ(fit.names[1].c_str(), c.boundary) << c.name;
        ASSERT_NE(leaf->left, nullptr) << c.name;
        if (!*c.zeros) {
            EXPECT_EQ(leaf->left->op, ops::realzero) << c.name;
            continue;
        }
        ASSERT_EQ(leaf->left->op, ops::pointval) << c.name;
        const Tree* coordinate[] = {leaf->left->left, leaf->left->right, leaf->left->extra};
        std::string zeros;
        for (int k = 0; k < 3; ++k)
            if (coordinate[k]->op == ops::realzero) zeros += "xyz"[k];
        EXPECT_EQ(zeros, c.zeros) << c.name;
    }
    EXPECT_EQ(p.entry("A")->value->index, p.entry("E")->value->index);
    const Tree* d = p.entry("D")->value;
    ASSERT_EQ(d->op, ops::bzposop);
    EXPECT_EQ(fits[d->index].number, 3);
    EXPECT_EQ(fits[d->index].selector_letter, 'S');
    Failure f = pde_test::failure_of([] {
        DefinitionParse q;
        q.parse(descriptor("VARIABLES u\nDEFINITIONS a = ZBOUNDARY(3)"));
    });
    EXPECT_EQ(f.message, "Allowed in 3D only");
}

TEST(PDECallRecords, TheAtan2NoticeIsShownOnceAndTheParseGoesOn) {
    DefinitionParse p;
    Notices notices;
    p.run.defs.notices = &notices;
    p.parse(descriptor("DEFINITIONS a = ATAN2(y, x)  b = ATAN2(x, y)  c = ATAN2PI(y, x)"));
    EXPECT_EQ(notices.shown, 1);
    EXPECT_EQ(notices.last.rfind("In Version 7, the result range for the \"ATAN2\" function \n", 0), 0u);
    EXPECT_EQ(p.dump("b"), "Atan2(X,Y)");
}

struct FaultCase {
    const char* text;
    const char* message;
    int line;
    int column;
};

TEST(PDECallRecords, MendedFaultsAreRefusedAtTheirPlaces) {
    const FaultCase cases[] = {
        // a star index left the value without a tree
        {"DEFINITIONS M = MATRIX ((1, 2), (3, 4))\n b = M[*, 1]", "A '*' index is not allowed here", 3, 8},
        {"DEFINITIONS M = MATRIX ((1, 2), (3, 4))\n b = M[1, *]", "A '*' index is not allowed here", 3, 11},
        // the width of a $ term went unchecked into a fixed buffer
        {"DEFINITIONS t = ('x' + $[100](PI))", "The width of a '$' term must be 1 to 64", 2, 26},
        {"DEFINITIONS t = ('x' + $[0](PI))", "The width of a '$' term must be 1 to 64", 2, 26},
        // a zero step divided by zero; a tiny one made an unbounded list
        {"DEFINITIONS A = ARRAY (0 BY 0 TO 1)", "Zero step", 2, 29},
        {"DEFINITIONS s = STAGED(1 BY 0 TO 3)", "Zero step", 2, 29},
        {"DEFINITIONS A = ARRAY (0 BY 1e-9 TO 1)", "A BY ... TO list may hold at most 100000 values", 2, 29},
        {"DEFINITIONS s = STAGED(0 BY 1e-9 TO 1)", "A BY ... TO list may hold at most 100000 values", 2, 29},
    };
    for (const auto& c : cases) {
        DefinitionParse p;
        Failure f = pde_test::failure_of([&] { p.parse(descriptor(c.text)); });
        EXPECT_EQ(f.message, c.message) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
        EXPECT_EQ(f.column, c.column) << c.text;
    }
}

// CURRENT_DIRECTORY was cut at 180 characters.
TEST(PDECallRecords, CurrentDirectoryIsTheWholePath) {
    pde_test::ScriptFolder folder;
    std::string deep = folder.path();
    while (deep.size() < 260) deep += "a_rather_long_folder_name/";
    std::filesystem::create_directories(deep);
    std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    std::string cwd = std::filesystem::current_path().string() + "/";
    DefinitionParse p;
    try {
        p.parse(descriptor("DEFINITIONS d = CURRENT_DIRECTORY  e = ('' + CURRENT_DIRECTORY)"));
    } catch (...) {
        std::filesystem::current_path(saved);
        throw;
    }
    std::filesystem::current_path(saved);
    EXPECT_EQ(p.dump("d"), "'" + cwd + "'");
    EXPECT_EQ(p.dump("e"), "'" + cwd + "'");
}

// A built-in call form never meets a user function: when it does, the lexer and the
// grammar disagree, which is an internal fault, not something to ask the user about.
TEST(PDECallRecords, AUserFunctionInABuiltinFormIsAnInternalError) {
    DefinitionParse p;
    IDRecord function(BString("F"));
    function.kind = idkind::FunctionParameter;
    PDEValue v[4];
    v[0].id = &function;
    v[2].tree = Tree::allocate();
    v[2].tree->init_real(1);
    try {
        PDEActionTable::program().run(p.parser, 436, v, 3);
        ADD_FAILURE() << "no error";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("Parser sees user function in fcall1"), std::string::npos);
        EXPECT_EQ(e.category(), stop_exec);
    }
    Free_Tree(&v[2].tree);
}

// A function header read inside a REGION block opened no table of its own while the
// body closed one, losing the table around it.
TEST(PDECallRecords, AFunctionRedefinedInARegionKeepsTheTablesAroundIt) {
    DefinitionParse p;
    p.parse(descriptor("DEFINITIONS f(a) = a + 1"));
    IDRecord* f = p.entry("F");
    ASSERT_EQ(f->kind, idkind::FunctionParameter);
    int depth = p.run.nest.depth();
    p.data.curregion = 2;
    PDEValue v[3];
    const PDEActionTable& actions = PDEActionTable::program();
    v[0].id = f;
    actions.run(p.parser, 96, v, 1);
    EXPECT_EQ(p.run.nest.depth(), depth + 1);
    v[1].id = p.data.new_undeclared(BString("A"), TextLoc{});
    actions.run(p.parser, 94, v, 1);
    actions.run(p.parser, 93, v, 1);
    v[2].tree = Tree::allocate();
    v[2].tree->init_real(7);
    actions.run(p.parser, 71, v, 2);
    EXPECT_EQ(p.run.nest.depth(), depth);
    EXPECT_EQ(p.entry("F"), f);
    EXPECT_EQ(DefinitionParse::printed(p.run.defs.parameters.get_at(f->index, 2, 0)), " 7");
}

}  // namespace
