// Descriptors through the expression, call, variable, definition and ARRAY/MATRIX
// actions: what each name is defined as, in descriptor notation, the errors of these
// actions with their places, and the records that function calls intern.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "language/descriptor/definitions_fixture.h"

namespace {

using pde_test::DefinitionParse;
using pde_test::Failure;

std::string descriptor(const char* body) { return std::string("TITLE 'cases'\n") + body + "\nEND\n"; }

struct DefinitionCase {
    const char* text;   // the descriptor after its TITLE
    const char* name;
    // Compared character for character. A number carries a leading space, 0.4 prints as 0.40000
    // but 1e-4 as 1.00e-4, and script names such as x come out in capitals.
    const char* dump;
};

// Some rows check what is worked out at once and what stays symbolic: MAGNITUDE(-3) becomes 3 and
// SIZEOF(A) becomes 2, while 2*XERRLIM keeps its name and M[2, 1] stays an element reference
// instead of turning into 3.
TEST(PDEDefinitions, DescriptorsDefineTheirNames) {
    // A list with BY and TO closes on its end even where the step misses it: 0 BY 0.4 TO 1 gives
    // 0, 0.4, 0.8 and 1. Elements count from 1 and stay Null until set, so M[1, 2] = 5 fills row
    // 1, column 2. A table expression is worked out for each coordinate value, also through other
    // definitions: with g = 10*x and x = 1, 2, g + y gives 10+Y and 20+Y. The first FOR of a
    // MATRIX runs over the rows: x = 1, 2 and y = 1, 2, 3 give rows 1 2 3 and 2 4 6.
    const DefinitionCase cases[] = {
        {"DEFINITIONS A = ARRAY (0 BY 0.4 TO 1)", "A", "[ 0,  0.40000,  0.80000,  1]"},
        {"DEFINITIONS A = ARRAY (0 BY 1 TO 3)", "A", "[ 0,  1,  2,  3]"},
        {"DEFINITIONS A = ARRAY (1, 2 BY 2 TO 6, 9)", "A", "[ 1,  2,  4,  6,  9]"},
        {"DEFINITIONS s = STAGED(3 BY -1 TO 1)", "s", "STAGED( 3,  2,  1)"},
        {"DEFINITIONS s = STAGED(1 BY 1 TO 3)", "s", "STAGED( 1,  2,  3)"},
        {"DEFINITIONS s = STAGED(1, 4, 9)", "s", "STAGED( 1,  4,  9)"},
        {"DEFINITIONS s = STAGED('a', 'b')", "s", "STAGED('a', 'b')"},
        {"DEFINITIONS m = MIN(x, y, 3)", "m", "Min(X,Min(Y, 3))"},
        {"DEFINITIONS m = MIN(x, y, 3, y)", "m", "Min(Min(X,Y),Min( 3,Y))"},
        {"DEFINITIONS s = SIN(x DEGREES)", "s", "Sin(X* 0.01745)"},
        {"DEFINITIONS s = SIN(x)", "s", "Sin(X)"},
        {"DEFINITIONS m = MAGNITUDE(x)", "m", "Abs(X)"},
        {"DEFINITIONS m = MAGNITUDE(-3)", "m", " 3"},
        {"DEFINITIONS m = MAGNITUDE(-x)", "m", "Abs(X)"},
        {"DEFINITIONS a = b = 3", "a", " 3"},
        {"DEFINITIONS a = b = 3", "b", " 3"},
        {"DEFINITIONS a = b = 'text'", "a", "'text'"},
        {"DEFINITIONS a  a = 2*x", "a", " 2*X"},
        {"DEFINITIONS f(p1,p2,p3,p4,p5,p6,p7,p8,p9,p10) = p1+p10", "f",
         "f(P1,P2,P3,P4,P5,P6,P7,P8,P9,P10) = fun1zrg1+fun1zrg10"},
        {"DEFINITIONS f(p, q) = p*q  g = f(x, 2)", "g", "F(X, 2)"},
        {"DEFINITIONS p = 1  f(p) = p*y", "f", "f(P) = fun2zrg1*Y"},
        // the name after a definition is read while the arguments are in scope
        {"DEFINITIONS f(q) = 2*q\n q = 1", "q", " 1"},
        {"DEFINITIONS M = MATRIX ((1, 2), (3, 4))", "M", "[[ 1,  2], [ 3,  4]]"},
        {"DEFINITIONS M = MATRIX [2, 2]  M[1, 2] = 5", "M", "[[Null,  5], [Null, Null]]"},
        {"DEFINITIONS M = MATRIX [2, 3] ((1, 2, 3), (4, 5, 6))", "M", "[[ 1,  2,  3], [ 4,  5,  6]]"},
        {"DEFINITIONS A = ARRAY [3]  A[2] = x", "A", "[Null, X, Null]"},
        {"DEFINITIONS M = MATRIX ((1, 2), (3, 4))  e = M[2, 1]", "e", "M[ 2][ 1]"},
        {"DEFINITIONS A = CONST ARRAY (1+1, 2*3)", "A", "[ 2,  6]"},
        {"DEFINITIONS A = ARRAY (1, 2)  n = SIZEOF(A)", "n", " 2"},
        {"DEFINITIONS A = ARRAY FOR x(0 BY 0.25 TO 1) : 4*x", "A", "[ 0,  1,  2,  3,  4]"},
        {"DEFINITIONS A = ARRAY VERSUS x(0, 0.5, 1) : x^2", "A", "[ 0,  0.25000,  1]"},
        {"DEFINITIONS A = ARRAY FOR x(0, 1) : sin(x)", "A", "[ 0,  0.84147]"},
        {"VARIABLES u  DEFINITIONS A = ARRAY FOR x(1, 2) : u*x", "A", "[U, U* 2]"},
        {"DEFINITIONS k = 3  A = ARRAY FOR x(1, 2) : k*x", "A", "[ 3,  6]"},
        {"DEFINITIONS g = 10*x  A = ARRAY FOR x(1, 2) : g + y", "A", "[ 10+Y,  20+Y]"},
        {"DEFINITIONS A = ARRAY FOR s(1, 2) : s + 1", "A", "[ 2,  3]"},
        {"DEFINITIONS A = ARRAY FOR x(1, 2) : x  b = x", "b", "X"},
        {"DEFINITIONS xs = ARRAY (1, 3)  A = ARRAY FOR xs : 2*xs", "A", "[ 2,  6]"},
        {"DEFINITIONS xs = ARRAY (1, 3)  A = ARRAY FOR x(xs) : x + 1", "A", "[ 2,  4]"},
        {"DEFINITIONS A = CONST ARRAY FOR x(1, 2) : x/2", "A", "[ 0.50000,  1]"},
        {"DEFINITIONS M = MATRIX FOR x(1, 2) FOR y(1, 2, 3) : x*y", "M", "[[ 1,  2,  3], [ 2,  4,  6]]"},
        {"DEFINITIONS M = MATRIX VERSUS x(0, 1) VERSUS y(0, 1) : x - y", "M", "[[ 0,  -1], [ 1,  0]]"},
        {"VARIABLES u  DEFINITIONS M = MATRIX FOR x(1, 2) FOR y(1) : u*x + y", "M", "[[U+ 1], [(U* 2)+ 1]]"},
        {"DEFINITIONS M = MATRIX FOR x(1, 2) FOR y(3) : x*y  b = x + y", "b", "X+Y"},
        {"DEFINITIONS c = CONST(2*3)", "c", " 6"},
        {"DEFINITIONS a = IF x > 0 THEN 1 ELSE -1", "a", "if(X> 0) then( 1) else( -1)"},
        {"SELECT ERRLIM = STAGED(0.1, 0.01)", "errlim", "STAGED( 0.10000,  0.01000)"},
        {"SELECT ERRLIM = 1e-3/stage", "errlim", " 0.00100/Stage#"},
        {"SELECT ERRLIM 1e-4", "errlim", " 1.00e-4"},
        {"SELECT XERRLIM = 0.01  TERRLIM = 2*XERRLIM", "terrlim", " 2*XERRLIM"},
        {"DEFINITIONS a = COMPLEX(1, 2)  m = MAGNITUDE(a)", "m", "Cabs(A)"},
        {"VARIABLES u\nDEFINITIONS d = DX(u)", "d", "DX(U)"},
        {"DEFINITIONS t = 'one'", "t", "'one'"},
        {"DEFINITIONS t = ('pi is ' + $[3](PI))", "t", "'pi is 3.1'"},
        {"DEFINITIONS t = ('n' + $(7))", "t", "'n7'"},
        {"DEFINITIONS v = VECTOR(x, y)", "v", "vector(X,Y, 0)"},
        {"DEFINITIONS a = 2 - x - y", "a", "( 2-X)-Y"},
        {"DEFINITIONS a = 2*r", "a", " 2*R"},
        {"VARIABLES u(0.01)  DEFINITIONS a = u#2", "a", "U#2"},
    };
    for (const auto& c : cases) {
        // A new parse for each row, since many rows define the same names and a second definition
        // would be refused.
        DefinitionParse p;
        try {
            p.parse(descriptor(c.text));
        } catch (const RTException& e) {
            // Caught inside the loop so that one refused descriptor is reported with its text and
            // message and the rows after it still run.
            ADD_FAILURE() << c.text << ": " << e.message();
            continue;
        }
        EXPECT_EQ(p.dump(c.name), c.dump) << c.text;
    }
}

TEST(PDEDefinitions, AnArrayVariableDeclaresItsElements) {
    DefinitionParse p;
    p.parse(descriptor("VARIABLES A (THRESHOLD = 0.1) = ARRAY [3]  b"));
    const ParseRecord& r = p.run.parsed;
    // A_1 to A_3 and B make four; A itself is only a name for the group. Asserted, because the
    // names below are read by index.
    ASSERT_EQ(r.variable_count, 4);
    EXPECT_EQ(std::string(r.variable_names[1].c_str()), "A_1");
    EXPECT_EQ(std::string(r.variable_names[2].c_str()), "A_2");
    EXPECT_EQ(std::string(r.variable_names[3].c_str()), "A_3");
    EXPECT_EQ(std::string(r.variable_names[4].c_str()), "B");
    EXPECT_EQ(p.entry("A")->kind, idkind::VariableArray);
    EXPECT_EQ(p.entry("A_1")->index, 1);
    EXPECT_EQ(p.entry("A_3")->index, 3);
    // The threshold is written before ARRAY [3], so it is read before the number of elements is
    // known and still has to reach each of them; the last one is checked.
    EXPECT_TRUE(p.run.defs.variables[3].threshold_set);
    EXPECT_DOUBLE_EQ(p.run.defs.variables[3].threshold, 0.1);
}

TEST(PDEDefinitions, VariableQualifiersSetTheLastVariable) {
    DefinitionParse p;
    // A bare number in the brackets is the threshold, as with u. For v, QUADRATIC follows ORDER =
    // 2 without a comma and sets the interpolation, not the order.
    p.parse(descriptor("VARIABLES u (0.01)  v (THRESHOLD = 0.5, ORDER = 2 QUADRATIC)  w (ERRWEIGHT = 3)"));
    const DefinitionRecord& d = p.run.defs;
    EXPECT_TRUE(d.variables[1].threshold_set);
    EXPECT_DOUBLE_EQ(d.variables[1].threshold, 0.01);
    EXPECT_TRUE(d.variables[2].threshold_set);
    EXPECT_DOUBLE_EQ(d.variables[2].threshold, 0.5);
    EXPECT_EQ(d.variables[2].order, 2);
    EXPECT_EQ(d.variables[2].interpolation, 2);
    // w comes after two variables with thresholds and must not take over the one before it.
    EXPECT_FALSE(d.variables[3].threshold_set);
    EXPECT_DOUBLE_EQ(d.variables[3].error_weight, 3);
}

// A name given a value on the command line keeps it: the script's definition of it
// is passed over, silently.
TEST(PDEDefinitions, CommandLineDefinitionsStand) {
    DefinitionParse p;
    // The two lists run in step: a name and its text have the same position, the name in capitals
    // and the text a whole definition. Both must be filled before parse() reads the descriptor.
    p.run.defs.command_names.create(0, 2);
    p.run.defs.command_texts.create(0, 2);
    p.run.defs.command_names.push_text("K");
    p.run.defs.command_texts.push_text("k = 5");
    p.run.defs.command_names.push_text("M");
    p.run.defs.command_texts.push_text("m = k + 1");
    // The script gives k a value, m only a name, and j a reference to k. So k shows 5 and not 2, m
    // shows the command line's K+ 1, and j keeps the name K instead of the number.
    p.parse(descriptor("DEFINITIONS k = 2  m  j = k"));
    EXPECT_EQ(p.dump("k"), " 5");
    EXPECT_EQ(p.dump("m"), "K+ 1");
    EXPECT_EQ(p.dump("j"), "K");
}

struct ErrorCase {
    const char* text;       // the descriptor after its TITLE line (line 2 on)
    const char* message;
    int line;
    int column;
};

// step lets a table put the parser's data into a state that its short texts do not bring about;
// left empty, the text alone decides. The range is a pair of pointers, end one past the last row,
// so tables of different lengths share the loop.
void expect_errors(const ErrorCase* begin, const ErrorCase* end, std::function<void(PDEParserData&)> step = {}) {
    for (const ErrorCase* c = begin; c != end; ++c) {
        DefinitionParse p(step);
        // failure_of turns the error into a value, so a text that is accepted shows up as a wrong
        // message instead of passing unseen.
        Failure f = pde_test::failure_of([&] { p.parse(descriptor(c->text)); });
        EXPECT_EQ(f.message, c->message) << c->text;
        EXPECT_EQ(f.line, c->line) << c->text;
        EXPECT_EQ(f.column, c->column) << c->text;
    }
}

// Some rows sit just past a limit that the table of good descriptors reaches. Ten function
// arguments are accepted there, and the eleventh, a11 at column 46, is refused here; MIN takes
// four values there and fails here at the comma after the fourth, column 31. For an ARRAY [2] both
// 0 and 3 are refused, at the index itself.
TEST(PDEDefinitions, ErrorsAreRaisedAtTheirPlaces) {
    const ErrorCase cases[] = {
        {"DEFINITIONS a = SIN(1, 2)", "Wrong Number of Arguments", 2, 17},
        {"DEFINITIONS a = MIN(1, 2, 3, 4, 5)", "Calydor grammar does not allow '<comma>' in this location.\nAllowable symbols are:\n<)>\n", 2, 31},
        {"DEFINITIONS f(p, q) = p + q\n a = f(1, 2, 3)", "Wrong number of arguments", 3, 15},
        {"DEFINITIONS a = IF x > 0 THEN 1", "'ELSE' Clause Required.", 2, 31},
        {"DEFINITIONS a = 1\n a = 2", "Name has already been defined", 3, 2},
        {"VARIABLES u\nDEFINITIONS u = 2", "Name has already been defined", 3, 13},
        {"VARIABLES u, u", "Name has already been defined", 2, 14},
        {"VARIABLES A_2  A = ARRAY [3]", "Name has already been defined", 2, 16},
        {"VARIABLES u\nVARIABLES v", "This SECTION may not be duplicated", 3, 1},
        {"VARIABLES u\nDEFINITIONS\nGLOBAL VARIABLES g", "Section Must follow VARIABLES", 4, 8},
        {"VARIABLES u (FOO)", "Illegal Qualifier", 2, 14},
        {"VARIABLES u (FOO = 2)", "Illegal Qualifier", 2, 14},
        {"VARIABLES u  v = MOVE(w)", "Coordinate Name Required", 2, 23},
        {"DEFINITIONS M = MATRIX ((1, 2), (3))", "Incompatible Row Length (2 : 1)", 2, 34},
        {"DEFINITIONS M = MATRIX [2, 3] ((1, 2))", "Incompatible Row Length (3 : 2)", 2, 33},
        {"DEFINITIONS M = MATRIX [2, 2] ((1, 2), (3, 4), (5, 6))", "Incompatible Column Length (2 : 3)", 2, 32},
        {"DEFINITIONS A = ARRAY [3] (1, 2, 3, 4)", "Incompatible ARRAY Length (3 : 4)", 2, 28},
        {"DEFINITIONS A = ARRAY (3 BY 1 TO 0)", "Empty List", 2, 34},
        {"DEFINITIONS A = CONST ARRAY (1, x)", "A Constant value is required", 2, 33},
        {"DEFINITIONS A = ARRAY [2]  A[3] = 1", "Invalid ARRAY Index", 2, 30},
        {"DEFINITIONS A = ARRAY [2]  A[0] = 1", "Invalid ARRAY Index", 2, 30},
        {"VARIABLES u  DEFINITIONS A = CONST ARRAY FOR x(1, 2) : u*x", "A Constant value is required", 2, 56},
        {"DEFINITIONS A = ARRAY FOR x(1 BY 1 TO 0) : x", "Empty List", 2, 39},
        {"DEFINITIONS A = ARRAY FOR x(1, y) : x", "A Constant value is required", 2, 29},
        {"DEFINITIONS M = MATRIX FOR x(1) FOR x(2) : x", "Duplicate Table Coordinate Name", 2, 37},
        {"DEFINITIONS a = LAMBDA", "LAMBDA is reserved for eigenvalue problems", 2, 17},
        {"DEFINITIONS a = b", "Undefined Name: B\n", 2, 17},
        {"DEFINITIONS a = u#2", "The name of a VARIABLE is required", 2, 17},
        {"VARIABLES u\nDEFINITIONS a = u#4", "Illegal time index", 3, 19},
        {"DEFINITIONS a = MODE#1", "Illegal Form", 2, 17},
        {"DEFINITIONS f(a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,a11) = 1", "Too many Function arguments", 2, 46},
        {"DEFINITIONS f(p, p) = 1", "Name has already been defined", 2, 18},
        {"DEFINITIONS a = ('x' + $(x))", "A Constant value is required", 2, 25},
        {"DEFINITIONS a = b = VECTOR(1, 2)  c = a[1]", "Name is not an ARRAY", 2, 40},
        {"DEFINITIONS a = 1  c = a[1, 2]", "Name is not a MATRIX", 2, 25},
        {"DEFINITIONS a = SIZEOF(b)", "Illegal Argument", 2, 24},
        {"VARIABLES u\nDEFINITIONS j = JUMP(2)", "Variable Name Required", 3, 22},
        {"COORDINATES CARTESIAN3\nVARIABLES u\nDEFINITIONS a = BINTEGRAL(u, 1)", "Allowed in 2D Only", 4, 27},
        {"VARIABLES u\nDEFINITIONS a = SPACE_ERROR(2)", "Variable Name required", 3, 29},
        {"DEFINITIONS a = CEXP(2)", "Complex argument required", 2, 22},
        {"DEFINITIONS a = MAGNITUDE(TENSOR(VECTOR(1, 2), VECTOR(3, 4)))", "Illegal argument type", 2, 27},
        {"SELECT NGRID = STAGED(1, 2)", "This Selector cannot be staged", 2, 8},
        {"SELECT ERRLIM = 1e-3  ERRLIM = 2e-3", "Name has already been defined", 2, 23},
        {"SELECT TERRLIM = STAGED(1, 2)  TERRLIM = 3", "Name has already been defined", 2, 32},
        // refused while the definition is analysed: its tree is freed
        {"DEFINITIONS a = 1 + SUM(i, 1, 3, VECTOR(1, 2))", "RESULT IS NOT SCALAR", 2, 21},
    };
    expect_errors(std::begin(cases), std::end(cases));
}

// Errors that depend on the state the parse is in when a definition is read: a
// REGION block, a section other than DEFINITIONS, a declared number of stages.
TEST(PDEDefinitions, ErrorsOfTheStateADefinitionIsReadIn) {
    // curregion is set to 1 for these rows, as inside a REGION block. Outside one, the same texts
    // can fare differently: t = 'one' is accepted, and u = 2 for a variable u is refused with the
    // message that the name has already been defined.
    const ErrorCase in_region[] = {
        {"DEFINITIONS a", "Only redefinitions of known names\ncan appear here.", 2, 13},
        {"DEFINITIONS A = ARRAY (1, 2)", "This construct is not allowed here", 2, 17},
        {"DEFINITIONS M = MATRIX ((1, 2))", "This construct is not allowed here", 2, 17},
        {"DEFINITIONS t = 'one'", "This definition must appear in the DEFINITIONS section", 2, 13},
        {"DEFINITIONS a = 2", "Undefined Name: A\n", 2, 13},
        {"VARIABLES u\nDEFINITIONS u = 2", "This name cannot be redefined", 3, 13},
    };
    expect_errors(std::begin(in_region), std::end(in_region), [](PDEParserData& d) { d.curregion = 1; });
    // The text opens a DEFINITIONS section, but the step makes the parser take it for the
    // equations section, so STAGED is refused at its own name, column 17.
    const ErrorCase in_equations[] = {
        {"DEFINITIONS s = STAGED(1, 2)", "This Construct is not allowed here.", 2, 17},
    };
    expect_errors(std::begin(in_equations), std::end(in_equations),
                  [](PDEParserData& d) { d.section = pde_section::equations; });
    // Two values for three declared stages. The number of values is known only when the list ends,
    // so the place is the closing bracket, column 28, and not STAGED at column 17.
    const ErrorCase staged_three[] = {
        {"DEFINITIONS s = STAGED(1, 2)", "Not Enough STAGE Values.", 2, 28},
    };
    expect_errors(std::begin(staged_three), std::end(staged_three),
                  [](PDEParserData& d) { d.ctx->record().declared_stages = 3; });
    // The same text once more; with time_dependent set the refusal is placed at STAGED, not at the
    // end of the list.
    const ErrorCase timed[] = {
        {"DEFINITIONS s = STAGED(1, 2)", "Time Dependent Problems Cannot Be Staged.", 2, 17},
    };
    expect_errors(std::begin(timed), std::end(timed), [](PDEParserData& d) { d.ctx->record().time_dependent = true; });
}

}  // namespace
