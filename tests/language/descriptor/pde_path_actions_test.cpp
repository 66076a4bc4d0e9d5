// The point, path and segment actions: points read from descriptor text; and, run
// directly on a parse state standing inside a boundary path, lines, LIST chains, the
// arc constructions with their errors and the splitting of ANGLE arcs, fillets,
// labels, the conditions stamped on each edge and the radius check of cylindrical
// systems.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "geometry/domain/layered_domain.h"
#include "language/descriptor/definitions_fixture.h"
#include "language/descriptor/selector_link.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree.h"
#include "solve/formulation/evaluator.h"

namespace {

using pde_test::failure_of;
constexpr double kPi = std::numbers::pi;

// ---- points read from descriptors ----

struct PointCase {
    // The descriptor is passed to the parser as it stands. None of these texts closes with END, so
    // a refusal comes from the statement under test.
    const char* text;
    const char* error;   // "" when the descriptor is accepted
};

// The first three cases show that the number of coordinates must suit the geometry: one coordinate
// is refused where no COORDINATES section is given and accepted under CARTESIAN1, where two are
// refused. The fourth shows that a third coordinate is accepted without a COORDINATES section.
TEST(PointActions, WrittenPointsAndTheirDimensionChecks) {
    const PointCase cases[] = {
        {"DEFINITIONS P = POINT(1)", "Geometry is not 1D"},
        {"COORDINATES CARTESIAN1 DEFINITIONS P = POINT(1, 2)", "Geometry is only 1D"},
        {"COORDINATES CARTESIAN1 DEFINITIONS P = POINT(1)", ""},
        {"DEFINITIONS P = POINT(1, 2, 3)", ""},
        {"DEFINITIONS f(q) = VAL(q, 1, 2)", "Use EVAL here"},
        {"VARIABLES u DEFINITIONS a = LOOKUP(u, 0.5, 0)", "LOOKUP must reference a TABLE"},
        {"DEFINITIONS P = POINT(1, 2) a = SIN(P)", "Illegal Argument"},
    };
    for (const PointCase& c : cases) {
        pde_test::DefinitionParse p;
        std::string error = failure_of([&] { p.parse(c.text); }).message;
        // failure_of yields the text "(no error)" when nothing is thrown, so an empty expected
        // error is turned into that text before the comparison.
        EXPECT_EQ(error, *c.error ? c.error : "(no error)") << c.text;
    }
}

TEST(PointActions, NamedPointsInFormulas) {
    pde_test::DefinitionParse p;
    p.parse("VARIABLES u DEFINITIONS P = POINT(1, 2, 3) Q = MOVABLE POINT(4, 5)\n"
            "a = VAL(u, 1, 2) b = VAL(u, 1, 2) c = VAL(u, P)\n"
            "d = DISTANCE(P, (1, 1)) xp = XCOMP(P) yq = YCOMP(Q) e = EVAL(u, Q)");
    ParameterList& list = p.run.defs.parameters;
    // Each call looks the name up again and returns the tree held by the parameter list, so the
    // pointers belong to the run and must not be freed here.
    auto definition = [&](const char* name) { return list[p.entry(name)->index].definition; };

    // The third coordinate of P is kept.
    const Tree* pp = definition("P");
    ASSERT_EQ(pp->op, ops::pointval);
    EXPECT_EQ(pp->extra->val, 3);
    // One fit entry for the same expression at the same point; another at P.
    EXPECT_EQ(definition("a")->op, ops::valop);
    // For a VAL node the index is the number of its fit entry. a and b ask for u at (1, 2) and
    // share one entry, c asks at P and gets a second, which makes two; the EVAL in e adds none.
    EXPECT_EQ(definition("a")->index, definition("b")->index);
    EXPECT_NE(definition("c")->index, definition("a")->index);
    EXPECT_EQ(p.run.defs.fits.count(), 2);
    // DISTANCE keeps the difference unsimplified under the length.
    const Tree* dist = definition("d");
    ASSERT_EQ(dist->op, ops::vecleng);
    EXPECT_TRUE(dist->bitflags & tree_flag::DONTSIMPLIFY);
    EXPECT_EQ(dist->left->op, ops::subop);
    // A component of a named point names the point's parameter; the definitions'
    // simplification reads it off a fixed point.
    const Tree* yq = definition("yq");
    // Q is movable, so YCOMP(Q) has to stay a reference to coordinate 2 of Q's parameter; folding
    // it to 5 would freeze a value that may change. P is fixed, so XCOMP(P) folds to the number 1.
    ASSERT_EQ(yq->op, ops::nodexyz);
    EXPECT_EQ(yq->index, 2);
    EXPECT_EQ(yq->kdat, p.entry("Q")->index);
    EXPECT_EQ(definition("xp")->op, ops::realval);
    EXPECT_EQ(definition("xp")->val, 1);
    // A movable point is referred to by its parameter.
    const Tree* e = definition("e");
    ASSERT_EQ(e->op, ops::evalop);
    EXPECT_EQ(e->right->op, ops::movepoint);
    EXPECT_EQ(e->right->index, p.entry("Q")->index);
}

// ---- a parse state inside a boundary path ----

class PathRun : public pde_test::DefinitionRun, public pde_test::SelectorLink {
public:
    // The overrides below hand the actions this object's own domain and evaluator, so everything a
    // path action builds can be read back from the run afterwards.
    PathRun() { evaluator.attach(nullptr); }
    DomainSpec* domain_spec() override { return &domain; }
    RunLink* run_link() override { return this; }
    PlanEvaluator* plan_evaluator() override { return &evaluator; }

    DomainSpec domain{nullptr};
    Evaluator evaluator;
};

struct PathBench {
    pde_test::ScriptFolder scripts;
    // The order of these members matters: data is built from the address of run and parser from
    // data, and destruction goes the other way, so each outlives what refers to it.
    PathRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    PDEValue v[8];
    // The same object as run.domain, seen through its base type. The per-layer tables are reached
    // through run.domain instead.
    Domain& domain = run.domain;
    test_support::LogCapture log;

    PathBench() {
        run.folder = scripts.path();
        parser.set_actions(&pde_test::DefinitionActions::table());
    }
    ~PathBench() {
        // The bench owns the trees still hanging in the values at the end of a test, including
        // those left behind when an action throws halfway.
        for (PDEValue& value : v) Free_Tree(&value.tree);
    }

    // The descriptor's head (coordinates, variables, definitions) read by the parser;
    // then the state of a path: one surface, no conditions yet.
    void head(const std::string& text) {
        // An empty head skips the parser altogether; the coordinates are still built, because
        // joint() passes data.axis on. The tables come last since their width is the number of
        // variables the parse has found.
        if (!text.empty()) parse(text);
        data.build_coords();
        surfaces(1);
    }
    // The BC tables and spacings of n surfaces, as the head of BOUNDARIES leaves them.
    void surfaces(int n) {
        data.nsurfaces = n;
        // At least one column is made even when no variable is declared, as after head(""), so
        // that index 1 exists in every table.
        int variables = std::max(run.parsed.variable_count, 1);
        for (NVector2* sets : {&data.curbcid, &data.curpvalid, &data.curdurfbcid, &data.gsurfbcid, &data.cursheetbcid}) {
            sets->Resize(n, n);
            // Rows are surfaces and columns are variables, both counted from 1, and 0 means that
            // no condition is set. Calling surfaces() again wipes what a test has entered, so it
            // has to come before any condition or spacing is written.
            for (int i = 1; i <= n; ++i) (*sets)[i].resize(variables, variables), (*sets)[i].fill(0);
        }
        for (LVector* spaces : {&data.layerspace, &data.sheetspace}) spaces->resize(n, n), spaces->fill(0);
    }
    void parse(const std::string& text) {
        std::string path = scripts.write("main.pde", text);
        // A script that cannot be opened is thrown as an error of its own, so it cannot pass for a
        // parse that was accepted.
        if (!data.initialize(path.c_str())) throw RTException("cannot open the test script", 1);
        pde_test::parse_freeing(parser, data);
    }
    // A place one column wide. Tests give the values different lines and columns so that the place
    // reported with an error shows which symbol it was taken from.
    static TextLoc at(int line, int column) {
        TextLoc t;
        t.set(nullptr, line, column, line, column + 1);
        return t;
    }
    // Gives the number of the joint at this position, making one if there is none. Asking twice
    // for the same point gives the same number, so tests also use it to look up where a chain has
    // ended.
    int joint(double x, double y) { return domain.joints.add_joint(DPoint3{x, y, 0}, domain.bounds, data.axis); }
    void start(double x, double y) {
        data.curloop = domain.loops.new_loop();
        // Both are set to the same joint: curjoint moves on with each segment while loopstart
        // stays, and the path is closed by going to loopstart. A second call opens another loop
        // and leaves the first in the domain.
        data.curjoint = data.loopstart = joint(x, y);
    }
    void to(int k, double x, double y, int line = 5) {
        v[k].clear();
        // A point that ends a segment reaches the action as a joint number in count, not as
        // coordinates, so the joint exists before the action runs.
        v[k].count = joint(x, y);
        v[k].loc = at(line, 3);
    }
    void number(int k, double x, int line = 5) {
        // The old tree is freed before clear() and before the pointer is overwritten, since the
        // same slot is filled several times within one test.
        Free_Tree(&v[k].tree);
        v[k].clear();
        v[k].tree = Tree::allocate();
        v[k].tree->init_real(x);
        v[k].loc = at(line, 9);
    }
    // Runs the program's own action routine on v, without tables or lexer. As in the dispatcher, n
    // counts the symbols after the first: PERIODIC ( 1 ) has four symbols and is run with n = 3.
    void act(int action, int n) { PDEActionTable::program().run(parser, action, v, n); }

    // LINE TO (x, y) as the first or a further piece of the chain.
    void line_to(double x, double y, bool first = false, int line = 5) {
        // Clearing v[0] is right just for the first piece. Further pieces run action 243 on what
        // the piece before left there, so clearing it would cut the chain.
        if (first) v[0].clear();
        to(1, x, y, line);
        act(first ? 242 : 243, 1);
    }
    void closed_square() {
        start(0, 0);
        line_to(1, 0, true);
        line_to(1, 1);
        line_to(0, 1);
        v[1].clear();
        // The last side goes to loopstart by number, as a closing segment does. The result has
        // four joints and four edges, and curjoint is back at the start, which the fillet test
        // depends on.
        v[1].count = data.loopstart;
        act(243, 1);
    }
    // ARC(CENTER = cx, cy [ROTATE = tilt]) as the head in v[0].
    void centre_head(double cx, double cy, double tilt = 0) {
        v[0].clear();
        v[0].pair = DPoint2{cx, cy};
        // The tilt is in the unit chosen by data.degrees: 45 while that is true, pi / 4 once a
        // test has set it to false.
        v[0].number = tilt;
        v[0].loc = at(5, 1);
    }
    void arc_angle(double cx, double cy, double degrees) {
        centre_head(cx, cy);
        v[1].clear();
        // v[1] stands for the ANGLE symbol and carries nothing but its place. Errors about the
        // sweep are reported there, at column 20, and not at the head in column 1.
        v[1].loc = at(5, 20);
        number(2, degrees);
        act(246, 2);
    }
    void arc_to(double x, double y) {
        to(1, x, y);
        act(247, 1);
    }
    // Continues from the result that arc_to left in v[0], so it must follow an arc directly, with
    // no new head in between.
    void further_arc_to(double x, double y) {
        to(1, x, y, 6);
        act(250, 1);
    }
    // Edge numbers in chains and loops carry a sign: a negative one means the edge is run against
    // its own direction. The sign has to be dropped before the number is used as an index.
    const Edge& edge(int e) const { return domain.edges[std::abs(e)]; }
    const LVector& loop_edges(int loop) const { return domain.loops[loop].edges; }
    int bc(double value) {
        // The number returned is what goes into curbcid. Different values give different
        // conditions, which the conflict test relies on when it asks for bc(1) and bc(2).
        Tree* t = Tree::allocate();
        t->init_real(value);
        return run.parsed.problem.bc_sets.conditions().find_or_add(t, bc_kind::value, 1, 0);
    }
};

// Tests that loop over cases make a fresh PathBench for each case instead of using this one, so
// that edge and joint counts start at zero and a failed case leaves nothing to the next.
struct Path : PathBench, ::testing::Test {};

// Constant points: the coordinates as numbers, from a written point, a CENTER clause
// or a named point; a coordinate that varies is refused.
TEST_F(Path, ConstantPointsAndCentres) {
    head("DEFINITIONS P = POINT(4, 5)");
    auto written = [&](int k, Tree* x, Tree* y) {
        Free_Tree(&v[k].tree);
        v[k].clear();
        v[k].tree = Tree::allocate();
        v[k].tree->init_point(DPoint3{0, 0, 0});
        // The children made by init_point are freed before x and y take their place. From here on
        // the value owns the two trees passed in.
        Free_Tree(&v[k].tree->left);
        Free_Tree(&v[k].tree->right);
        v[k].tree->left = x;
        v[k].tree->right = y;
        v[k].loc = at(3, 7);
    };
    auto real = [](double x) {
        Tree* t = Tree::allocate();
        t->init_real(x);
        return t;
    };
    written(0, real(2), real(3));
    act(285, 0);
    EXPECT_EQ(v[0].pair.x, 2);
    EXPECT_EQ(v[0].pair.y, 3);
    EXPECT_EQ(v[0].number2, 0);
    ASSERT_NE(v[0].tree, nullptr);   // the point keeps its tree

    // The action before has left a tree in v[0], as the check above shows, so the slot is freed as
    // well as cleared before it plays the CENTER keyword.
    auto keyword = [&] {
        Free_Tree(&v[0].tree);
        v[0].clear();
    };
    keyword();
    written(2, real(-1), real(6));
    v[1].clear();
    act(277, 2);   // CENTER = -1, 6
    EXPECT_EQ(v[0].pair.x, -1);
    EXPECT_EQ(v[0].pair.y, 6);

    keyword();
    v[2].clear();
    // A named point arrives as a symbol with no tree of its own; its coordinates 4 and 5 come from
    // the definition that head() has parsed.
    v[2].id = pde_symbols::find(run.nest, BString("P"));
    act(279, 2);   // CENTER = P
    EXPECT_EQ(v[0].pair.x, 4);
    EXPECT_EQ(v[0].pair.y, 5);

    Tree* x = Tree::allocate();
    x->CoordTag(1);
    written(0, x, real(1));
    pde_test::Failure f = failure_of([&] { act(285, 0); });
    EXPECT_EQ(f.message, "A Constant value is required");
    EXPECT_EQ(f.line, 3);
}

TEST_F(Path, ARepeatedPointMakesOneEdge) {
    head("");
    start(0, 0);
    line_to(1, 0, true);
    // The target is joint 2 again, the joint the chain already stands on. No edge is made, the
    // loop does not grow, and v[0] goes on naming edge 1, so the next piece can follow as usual.
    line_to(1, 0);
    EXPECT_EQ(domain.edges.count(), 1);
    EXPECT_EQ(loop_edges(data.curloop).length(), 1);
    EXPECT_EQ(data.curjoint, 2);
    EXPECT_EQ(v[0].count, 1);
}

// ANGLE arcs are cut into the fewest pieces of at most ARCBREAK pi each.
TEST_F(Path, AngleArcsSplitByArcbreak) {
    struct Case {
        double degrees;
        double arcbreak;
        int pieces;
    };
    // A turn of 360 degrees is 2 pi, and 2 / 0.6 = 3.33 gives 4 pieces; 300 degrees gives 1.67 /
    // 0.6 = 2.78, so 3. At 0.25 the quotient is exactly 8 and must not be rounded up to 9. For
    // -360 the count follows the size of the sweep, and each piece keeps the minus sign.
    const Case cases[] = {{360, 0.6, 4}, {-360, 0.6, 4}, {180, 0.6, 2}, {90, 0.6, 1}, {300, 0.6, 3}, {360, 0.25, 8}};
    for (const Case& c : cases) {
        PathBench p;
        p.head("");
        p.run.select.arcbreak = c.arcbreak;
        p.start(1, 0);
        p.arc_angle(0, 0, c.degrees);
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees at ARCBREAK " << c.arcbreak);
        ASSERT_EQ(p.domain.edges.count(), c.pieces);
        for (int e = 1; e <= c.pieces; ++e) {
            EXPECT_NEAR(p.domain.edges[e].arc.sweep, c.degrees * kPi / 180 / c.pieces, 1e-12);
            EXPECT_NEAR(p.domain.edges[e].arc.rx, 1, 1e-12);
        }
        EXPECT_EQ(p.loop_edges(p.data.curloop).length(), c.pieces);
        // A whole turn ends where it started.
        if (std::fabs(c.degrees) == 360) { EXPECT_EQ(p.data.curjoint, p.data.loopstart); }
    }
}

TEST_F(Path, AngleArcsNeedAPositiveArcbreakAndABoundedCount) {
    struct Case {
        double degrees;
        double arcbreak;
        const char* error;
    };
    // At 0.6 a piece spans at most 108 degrees, so 1e9 degrees would need more than nine million
    // edges, far beyond the limit of 1000.
    const Case cases[] = {
        {360, 0, "ARCBREAK must be greater than zero"},
        {360, -0.5, "ARCBREAK must be greater than zero"},
        {1e9, 0.6, "The arc needs more than 1000 edges at this ARCBREAK"},
    };
    for (const Case& c : cases) {
        PathBench p;
        p.head("");
        p.run.select.arcbreak = c.arcbreak;
        p.start(1, 0);
        pde_test::Failure f = failure_of([&] { p.arc_angle(0, 0, c.degrees); });
        EXPECT_EQ(f.message, c.error);
        EXPECT_EQ(f.column, 20);   // at ANGLE
        // The sweep is refused before the first piece is made, so no part of the arc is left in
        // the domain.
        EXPECT_EQ(p.domain.edges.count(), 0);
    }
}

TEST_F(Path, TheArcConstructions) {
    struct Case {
        const char* what;
        std::function<void(PathBench&)> draw;
        int shape;
        double cx, cy, rx, ry, sweep;   // of the last edge
    };
    // The point (r2, r2) lies at distance 2 from the centre in the direction of 45 degrees, and
    // (-r2/2, r2/2) at distance 1 in the direction of 135. In axes turned by 45 degrees these are
    // (2, 0) and (0, 1), hence the radii 2 and 1 and a quarter turn.
    const double r2 = std::sqrt(2.0);
    // A positive sweep runs counterclockwise. With a centre and an end the shorter way is taken:
    // from (0, 2) to (2, 0) about the origin the sweep is -pi / 2, not 3 pi / 2.
    const Case cases[] = {
        {"centre and end", [](PathBench& p) { p.start(1, 0); p.centre_head(0, 0); p.arc_to(0, 1); }, shape_arc,
         0, 0, 1, 1, kPi / 2},
        {"centre and end, clockwise", [](PathBench& p) { p.start(0, 2); p.centre_head(0, 0); p.arc_to(2, 0); }, shape_arc,
         0, 0, 2, 2, -kPi / 2},
        {"rotated ellipse", [&](PathBench& p) { p.start(r2, r2); p.centre_head(0, 0, 45); p.arc_to(-r2 / 2, r2 / 2); },
         shape_erc, 0, 0, 2, 1, kPi / 2},
        {"rotated ellipse in radians",
         [&](PathBench& p) {
             // The unit must be changed before the action reads the tilt; pi / 4 then describes
             // the same ellipse as 45 did in the case above.
             p.data.degrees = false;
             p.start(r2, r2);
             p.centre_head(0, 0, kPi / 4);
             p.arc_to(-r2 / 2, r2 / 2);
         },
         shape_erc, 0, 0, 2, 1, kPi / 2},
        {"radius and end",
         [](PathBench& p) {
             p.start(1, 0);
             p.v[0].clear();
             // Two circles of radius 1 pass through (1, 0) and (0, 1), centred at (0, 0) and (1,
             // 1). The positive radius selects the first, which is run counterclockwise.
             p.v[0].number = 1;
             p.v[0].loc = at(5, 1);
             p.to(1, 0, 1);
             p.act(248, 1);
         },
         shape_arc, 0, 0, 1, 1, kPi / 2},
        {"three points",
         [](PathBench& p) {
             p.start(1, 0);
             p.v[0].clear();
             // The start and these two points fix the circle. The arc is kept as two edges that
             // meet at the middle point, so the last one covers the quarter from (0, 1) to (-1,
             // 0).
             p.to(1, 0, 1);
             p.to(2, -1, 0, 6);
             p.act(249, 2);
         },
         shape_arc, 0, 0, 1, 1, kPi / 2},
        {"further arc on the same centre",
         [](PathBench& p) { p.start(1, 0); p.centre_head(0, 0); p.arc_to(0, 1); p.further_arc_to(-1, 0); }, shape_arc,
         0, 0, 1, 1, kPi / 2},
    };
    for (const Case& c : cases) {
        PathBench p;
        p.head("");
        c.draw(p);
        SCOPED_TRACE(c.what);
        // Stops the case here if nothing was drawn, since v[0] would then name no edge to look up
        // below.
        ASSERT_GE(p.domain.edges.count(), 1);
        const Edge& e = p.edge(p.v[0].count);
        EXPECT_EQ(e.shape, c.shape);
        EXPECT_NEAR(e.arc.cx, c.cx, 1e-9);
        EXPECT_NEAR(e.arc.cy, c.cy, 1e-9);
        EXPECT_NEAR(e.arc.rx, c.rx, 1e-9);
        EXPECT_NEAR(e.arc.ry, c.ry, 1e-9);
        EXPECT_NEAR(e.arc.sweep, c.sweep, 1e-9);
        // An edge may be stored in the direction opposite to the path. The sign in v[0] tells
        // which of its two joints the path has reached.
        EXPECT_EQ(p.data.curjoint, p.v[0].count > 0 ? e.j2 : e.j1);
    }
}

TEST_F(Path, ArcErrors) {
    struct Case {
        const char* what;
        std::function<void(PathBench&)> draw;
        const char* error;
    };
    // In the first case an ellipse a x^2 + b y^2 = 1 through (1, 1) and (2, 3) would need a = 1.6
    // and b = -0.6, which is a hyperbola. In the last the further arc from (0, 1) to (0, -1) is a
    // half turn of 3.1416, just above the 3.14 allowed.
    const Case cases[] = {
        {"no ellipse", [](PathBench& p) { p.start(1, 1); p.centre_head(0, 0); p.arc_to(2, 3); },
         "Bad Arc. No ellipse passes through the given points."},
        {"ambiguous", [](PathBench& p) { p.start(1, 0); p.centre_head(0, 0); p.arc_to(-1, 2); },
         "Arc Specification is ambiguous\n(More than one ellipse satisfies the specification)"},
        {"radius not finite",
         [](PathBench& p) {
             p.start(1, 0);
             p.v[0].clear();
             p.v[0].number = INFINITY;
             p.v[0].loc = at(5, 1);
             p.to(1, 0, 1);
             p.act(248, 1);
         },
         "BAD ARC SPECIFICATION"},
        {"further arc beyond 3.14 radians",
         [](PathBench& p) { p.start(1, 0); p.centre_head(0, 0); p.arc_to(0, 1); p.further_arc_to(0, -1); },
         "BAD ARC SPECIFICATION"},
    };
    for (const Case& c : cases) {
        PathBench p;
        p.head("");
        EXPECT_EQ(failure_of([&] { c.draw(p); }).message, c.error) << c.what;
    }
}

// A centre arc to the joint it starts from makes nothing.
TEST_F(Path, AnArcToItsOwnStartMakesNothing) {
    head("");
    start(1, 0);
    centre_head(0, 0);
    // The end is given as a joint, and it is the current one, so there is nothing to sweep. A full
    // circle is written with ANGLE, where the sweep is given and not derived from the end.
    arc_to(1, 0);
    EXPECT_EQ(domain.edges.count(), 0);
}

TEST_F(Path, AFilletAtTheStartOfAClosedPath) {
    head("");
    closed_square();
    // Kept before the action runs, because the fillet moves curjoint to a new joint.
    int corner = data.loopstart;
    v[0].clear();
    number(1, 0.1);
    v[0].loc = at(7, 1);
    act(268, 1);
    int copy = data.curjoint;
    EXPECT_NE(copy, corner);
    // Two joints now share this place under different numbers. The fillet therefore cannot take
    // its joint by position, as joint() does, since that would give the corner back.
    EXPECT_EQ(domain.joints[copy].pos.x, 0);
    // The path's first edge now starts at the copy; the fillet edge joins the two.
    EXPECT_EQ(edge(loop_edges(data.curloop)[1]).j1, copy);
    const Edge& f = domain.edges[domain.edges.count()];
    EXPECT_EQ(f.j1, corner);
    EXPECT_EQ(f.j2, copy);
    EXPECT_TRUE(f.flags & edge_fillet);
    EXPECT_EQ(f.arc.rx, 0.1);
    // The four sides and the fillet edge, which is part of the loop like any other edge.
    EXPECT_EQ(loop_edges(data.curloop).length(), 5);
    EXPECT_TRUE(domain.curved);
}

TEST_F(Path, FilletAndBevelErrors) {
    head("");
    start(0, 0);
    line_to(1, 0, true);
    // Joint 1 has one edge here because the path is not closed, so there is no second side to
    // round off towards.
    data.curjoint = data.loopstart;   // back at the start with one edge attached
    EXPECT_EQ(failure_of([&] { data.bevlet(PDEParserData::kBevelBit, at(7, 1), 0.1); }).message,
              "Fillet or Bevel can be applied\nonly to joints with two attached edges");
    // The path is still in the state that was refused above, yet the message changes: the spline
    // check comes before the count of attached edges.
    data.inspline = true;
    EXPECT_EQ(failure_of([&] { data.bevlet(PDEParserData::kFilletBit, at(7, 1), 0.1); }).message,
              "Illegal in Spline");
}

TEST_F(Path, LabelsCollectTheSegmentsWhileOpen) {
    head("");
    start(0, 0);
    data.start_loopalias("outer", at(4, 1));
    data.start_loopalias("inner", at(4, 10));
    line_to(1, 0, true);
    data.end_loopalias("inner", at(5, 1));
    line_to(1, 1);
    EXPECT_EQ(loop_edges(data.curloop).length(), 2);
    // labelloops is numbered in the order the labels were opened. Edge 1 was drawn with both
    // labels open and belongs to the path, "outer" and "inner"; edge 2 came after "inner" was
    // ended, so it is missing there.
    EXPECT_EQ(loop_edges(data.labelloops[1]).length(), 2);
    EXPECT_EQ(loop_edges(data.labelloops[2]).length(), 1);
    EXPECT_EQ(domain.loops[data.labelloops[1]].name, "outer");
    EXPECT_EQ(edge(1).bloops.length(), 3);
    EXPECT_EQ(failure_of([&] { data.start_loopalias("outer", at(6, 1)); }).message, "Duplicate Label");
    EXPECT_EQ(failure_of([&] { data.end_loopalias("other", at(6, 1)); }).message, "Label does not exist");
}

TEST_F(Path, ConditionsStampedOnEdges) {
    head("VARIABLES u");
    int fixed = bc(1), other = bc(2);
    start(0, 0);
    // The indices are surface 1 and variable 1. The stamp is taken when a segment is made, so
    // conditions and spacing must be entered before line_to and stay in force for the segments
    // after it.
    data.curbcid[1][1] = static_cast<uint16_t>(fixed);
    data.curspace = 3;
    data.feature = true;
    line_to(1, 0, true);
    line_to(1, 1);
    EXPECT_EQ(edge(1).bcset, 1);
    EXPECT_EQ(edge(2).bcset, 1);   // one set for the same condition
    EXPECT_EQ(run.parsed.problem.bc_sets.set_count(), 1);
    EXPECT_EQ(edge(1).sheet, 1);
    EXPECT_EQ(edge(1).spaces.length(), 1);
    EXPECT_TRUE(edge(1).flags & edge_feature);
    EXPECT_EQ(edge(2).loc.start_line, 5);
    // The same edge again with another value for u: a conflict at the segment.
    data.curbcid[1][1] = static_cast<uint16_t>(other);
    data.curjoint = 1;
    pde_test::Failure f = failure_of([&] { line_to(1, 0, false, 9); });
    EXPECT_EQ(f.message,
              "Domain Boundary Condition Conflict!\nMore than one definition of the BC\n"
              "for variable 1 at a point or on a boundary.");
    EXPECT_EQ(f.line, 9);
}

// With layers every surface keeps its own spacings and conditions per edge; a
// periodic map in force marks the edge and its two joints.
TEST_F(Path, EdgesOfALayeredPathAndUnderAPeriodicMap) {
    head("VARIABLES u");
    int fixed = bc(1);
    // Two surfaces are made after the head and before any entry, because this call sets all tables
    // back to 0.
    surfaces(2);
    data.curbcid[2][1] = static_cast<uint16_t>(fixed);
    data.layerspace[2] = 7;
    data.curspace = 4;
    data.curperiodic = run.domain.plist.one_more();
    start(0, 0);
    line_to(1, 0, true);
    DomainSpec& layered = run.domain;
    EXPECT_EQ(layered.layeredgebc[1][1], 0);
    EXPECT_EQ(layered.layeredgebc[2][1], 1);
    EXPECT_EQ(layered.layeredgespaces[1][1][1], 4);   // the path's spacing where the layer has none
    // Surface 2 has a layer spacing of its own, 7, which wins over the path's 4. Its sheet spacing
    // was left at 0, so the sheet falls back to 4.
    EXPECT_EQ(layered.layeredgespaces[2][1][1], 7);
    EXPECT_EQ(layered.sheetedgespaces[2][1][1], 4);
    EXPECT_EQ(layered.bmerge[2].length(), 1);
    EXPECT_EQ(edge(1).bcset, 0);   // the plan edge itself carries none
    EXPECT_TRUE(edge(1).flags & edge_periodic);
    EXPECT_EQ(edge(1).pmaster[0], 1);
    EXPECT_EQ(domain.joints[1].pmaster[0], 1);
    EXPECT_EQ(domain.joints[2].pmaster[0], 1);
}

TEST_F(Path, PeriodicMapsAndTheirEntries) {
    head("VARIABLES u v w");
    auto name = [&](int k, const char* text) {
        v[k].clear();
        v[k].id = pde_symbols::find(run.nest, BString(text));
        v[k].loc = at(6, 10 * k);
    };
    // PERIODIC(1): the image's y is y itself.
    v[0].clear();
    v[0].loc = at(6, 1);
    // The keyword's action runs before the map is built and settles the sign of the weights: 266
    // for PERIODIC gives 1, and 267 for ANTIPERIODIC further down gives -1.
    act(266, 0);
    number(2, 1);
    act(259, 3);
    ASSERT_EQ(data.curperiodic, 1);
    Periodic& map = run.domain.plist[1];
    ASSERT_NE(map.pmap, nullptr);
    EXPECT_EQ(map.pmap->op, ops::vector);
    EXPECT_EQ(map.pmap->nleaf, 2);
    EXPECT_EQ(map.pmap->right->op, ops::coordop);
    EXPECT_EQ(map.pmap->right->index, 2);
    ASSERT_EQ(map.varmap.length(), 3);
    // A new map continues every variable into itself with the weight of the keyword. MAP entries
    // then replace single variables, and the others keep this default.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(map.varmap[i], i);
        EXPECT_EQ(map.perwate[i], 1);
    }
    // MAP(u) = -v: u continues into the negative of v.
    name(2, "U");
    // Action 262 opens the entry for u, and the right side's actions after it fill that entry, so
    // the order cannot be changed. Here 263 and 265 together lead to variable 2 with weight -1.
    act(262, 3);
    name(0, "V");
    act(263, 0);
    act(265, 1);
    EXPECT_EQ(map.varmap[1], 2);
    EXPECT_EQ(map.perwate[1], -1);
    // MAP(v) = 2: v continues into itself with the weight 2.
    name(2, "V");
    act(262, 3);
    number(0, 2);
    act(264, 0);
    EXPECT_EQ(map.varmap[2], 2);
    EXPECT_EQ(map.perwate[2], 2);
    name(2, "U");
    // u already has an entry of its own from MAP(u) above. The default set up with the map does
    // not count as one, or the first MAP(u) would have been refused too.
    EXPECT_EQ(failure_of([&] { act(262, 3); }).message, "Duplicate Periodic Map");
    // ANTIPERIODIC(1, y): a new map whose weights are -1.
    v[0].clear();
    act(267, 0);
    number(2, 1);
    number(3, 0);
    act(260, 4);
    EXPECT_EQ(data.curperiodic, 2);
    EXPECT_EQ(run.domain.plist[2].perwate[3], -1);
}

// BY directions must name the first or second coordinate; a traced curve may not end
// where it starts; a piece of the line x = 0 is traced, logged and ends the segment.
TEST_F(Path, CurveSegments) {
    head("VARIABLES u");
    auto by = [&](const char* name, int action) {
        v[0].clear();
        v[1].clear();
        v[1].id = pde_symbols::find(run.nest, BString(name));
        v[1].loc = at(5, 12);
        act(action, 1);
        return v[0].count;
    };
    // Each pairing of coordinate and action gives a bit of its own: 1 and 2 for the first
    // coordinate, 4 and 8 for the second, so directions can be told apart in a single number. u is
    // a known name but no coordinate, and is refused.
    EXPECT_EQ(by("X", 256), 1);
    EXPECT_EQ(by("X", 257), 2);
    EXPECT_EQ(by("Y", 256), 4);
    EXPECT_EQ(by("Y", 257), 8);
    EXPECT_EQ(failure_of([&] { by("U", 256); }).message, "Coordinate name required");
    start(0, 0);
    auto trace_to = [&](double x, double y) {
        Free_Tree(&v[0].tree);
        v[0].clear();
        v[0].tree = Tree::allocate();
        // The expression is the first coordinate, so the curve is x = 0. The point (1, 0) is off
        // it, while (0, 2) is on it at a length of 2 from the start.
        v[0].tree->CoordTag(1);
        v[1].clear();
        v[1].count = 1;
        to(2, x, y);
        act(251, 2);
    };
    EXPECT_EQ(failure_of([&] { trace_to(0, 0); }).message,
              "Starting and ending a curve at the same point is ambiguous.");
    EXPECT_EQ(failure_of([&] { trace_to(1, 0); }).message, "End point is not on the curve.");
    trace_to(0, 2);
    // The two refused traces have left neither an edge nor a changed curjoint, so the third still
    // starts at (0, 0) and makes edge 1.
    ASSERT_EQ(domain.edges.count(), 1);
    const Edge& e = domain.edges[1];
    EXPECT_EQ(e.shape, shape_implicit);
    EXPECT_NEAR(e.length, 2, 1e-9);
    EXPECT_EQ(data.curjoint, e.j2);
    EXPECT_EQ(domain.curved, 1);
}

TEST_F(Path, ListSegmentsFromArrays) {
    head("VARIABLES u DEFINITIONS xs = ARRAY(0, 1, 1, 1, 0) ys = ARRAY(0, 0, 0, 1, 1)\n"
         "short = ARRAY(0, 1) m = MATRIX((0, 2, 2), (0, 0, 2)) odd = MATRIX((0, 1), (0, 1), (1, 1))\n"
         "varying = ARRAY(0, u)");
    auto name = [&](int k, const char* text) {
        v[k].clear();
        v[k].id = pde_symbols::find(run.nest, BString(text));
        v[k].loc = at(8, k);
    };
    start(0, 0);
    name(3, "XS");
    name(5, "YS");
    // The pairs are (0,0), (1,0), (1,0), (1,1) and (0,1). Three of them lead to a new place, which
    // gives three edges, and the start makes the fourth joint.
    data.bdryarray(v[3], v[5], true);
    // The repeated (1, 0) and the first point, which is the start, make no edge.
    EXPECT_EQ(domain.edges.count(), 3);
    EXPECT_EQ(data.listedges.length(), 3);
    EXPECT_EQ(data.listjoints.length(), 4);
    EXPECT_EQ(data.curjoint, joint(0, 1));

    start(5, 5);
    name(3, "M");
    // The first row holds x and the second y, giving (0,0), (2,0) and (2,2). This path starts at
    // (5, 5), away from the first point, so an edge leads there as well and three more edges are
    // made.
    data.bdrymatrix(v[3], false);
    EXPECT_EQ(domain.edges.count(), 6);
    EXPECT_EQ(data.curjoint, joint(2, 2));

    struct Case {
        const char* x;
        const char* y;   // null: a matrix
        const char* error;
    };
    // SHORT and VARYING have two values each, so the length check passes and the varying value is
    // what gets refused. ODD has three rows, where a list of plane points needs one row for x and
    // one for y.
    const Case cases[] = {
        {"XS", "SHORT", "ARRAY lengths don't match"},
        {"M", "YS", "Array Required"},
        {"SHORT", "VARYING", "A Constant value is required"},
        {"XS", nullptr, "Matrix Required"},
        {"ODD", nullptr, "Position Matrix must have two rows"},
    };
    for (const Case& c : cases) {
        name(3, c.x);
        if (c.y) name(5, c.y);
        std::string error = failure_of([&] {
                                if (c.y) data.bdryarray(v[3], v[5], false);
                                else data.bdrymatrix(v[3], false);
                            }).message;
        EXPECT_EQ(error, c.error) << c.x;
    }
}

TEST_F(Path, TheRadiusOfAPlaneCylinderIsNotNegative) {
    struct Case {
        const char* system;
        double x, y;
        bool refused;
    };
    // The radius is x under YCYLINDER and y under XCYLINDER. The other coordinate runs along the
    // axis and may be negative, and CARTESIAN2 has no radius to check.
    const Case cases[] = {
        {"YCYLINDER", -1, 2, true}, {"YCYLINDER", 1, -2, false}, {"XCYLINDER", 1, -2, true},
        {"XCYLINDER", -1, 2, false}, {"CARTESIAN2", -1, -1, false},
    };
    for (const Case& c : cases) {
        PathBench p;
        p.head(std::string("COORDINATES ") + c.system);
        std::string error = failure_of([&] { p.data.check_joint(c.x, c.y, at(3, 1)); }).message;
        EXPECT_EQ(error, c.refused ? "Negative Radius is Illegal in Cylindrical Geometry." : "(no error)")
            << c.system << " " << c.x << "," << c.y;
    }
}

// ---- whole descriptors ----

struct DomainCase {
    const char* what;
    const char* path;   // the one path of REGION 1
    int joints, edges, loops, sets;
};

// Two joints share one edge per shape. In "repeated point" the closing line runs back over the
// edge just drawn, which leaves 1 edge; in "centre and end" it joins the same joints as the arc
// but is straight, so there are 2. A label adds a loop, and a path without conditions makes no
// set.
TEST(PathDescriptors, TheDomainsOfOnePath) {
    const DomainCase cases[] = {
        {"unit square", "START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE", 4, 4, 1, 1},
        {"circle by angle", "START(1,0) VALUE(u)=0 ARC(CENTER=0,0) ANGLE=360", 4, 4, 1, 1},
        {"repeated point", "START(0,0) LINE TO (1,0) TO (1,0) TO CLOSE", 2, 1, 1, 0},
        {"centre and end", "START(1,0) ARC(CENTER=0,0) TO (0,1) LINE TO CLOSE", 2, 2, 1, 0},
        {"radius and end", "START(1,0) ARC(RADIUS=1) TO (0,1) LINE TO CLOSE", 2, 2, 1, 0},
        {"three points", "START(1,0) ARC TO (0,1) TO (-1,0) LINE TO CLOSE", 3, 3, 1, 0},
        {"rotated ellipse",
         "START(1.4142135623730951,1.4142135623730951) ARC(CENTER=0,0 ROTATE=45) "
         "TO (-0.70710678118654757,0.70710678118654757) LINE TO CLOSE",
         2, 2, 1, 0},
        {"labelled", "START(0,0) LABEL 'base' LINE TO (1,0) ENDLABEL 'base' LINE TO (1,1) TO CLOSE", 3, 3, 2, 0},
        {"two conditions", "START(0,0) VALUE(u)=0 LINE TO (1,0) NATURAL(u)=1 LINE TO (1,1) TO CLOSE", 3, 3, 1, 2},
    };
    for (const DomainCase& c : cases) {
        // Here the parser runs the whole descriptor, so head() is not used: the section keywords
        // set up the surfaces and the path state themselves.
        PathBench p;
        std::string text = std::string("VARIABLES u\nBOUNDARIES\nREGION 1\n") + c.path + "\n";
        std::string error = failure_of([&] { p.parse(text); }).message;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(error, "(no error)");
        EXPECT_EQ(p.domain.joints.count(), c.joints);
        EXPECT_EQ(p.domain.edges.count(), c.edges);
        EXPECT_EQ(p.domain.loops.count(), c.loops);
        EXPECT_EQ(p.run.parsed.problem.bc_sets.set_count(), c.sets);
    }
}

TEST(PathDescriptors, PathErrorsWithTheirPlaces) {
    struct Case {
        const char* path;
        const char* error;
        int line;
    };
    const Case cases[] = {
        {"START(1,1) ARC(CENTER=0,0) TO (2,3)", "Bad Arc. No ellipse passes through the given points.", 4},
        {"START(1,0) ARC(CENTER=0,0) TO (-1,2)",
         "Arc Specification is ambiguous\n(More than one ellipse satisfies the specification)",
         4},
        {"START(0,0) LABEL 'a' LINE TO (1,0) LABEL 'a'", "Duplicate Label", 4},
        {"START(0,0) LINE TO (1,0) ENDLABEL 'b'", "Label does not exist", 4},
        {"START(0,0)\nVALUE(u)=0 LINE TO (1,0)\nVALUE(u)=1 LINE TO (0,0)",
         "Domain Boundary Condition Conflict!\nMore than one definition of the BC\n"
         "for variable 1 at a point or on a boundary.",
         6},
    };
    for (const Case& c : cases) {
        PathBench p;
        std::string text = std::string("VARIABLES u\nBOUNDARIES\nREGION 1\n") + c.path + "\n";
        pde_test::Failure f = failure_of([&] { p.parse(text); });
        EXPECT_EQ(f.message, c.error) << c.path;
        EXPECT_EQ(f.line, c.line) << c.path;
    }
}

}  // namespace
