// The descriptor symbol table: the built-in functions and PI, the registration
// operations and their conflicts; the pair list and the loop stack.
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/bstring.h"
#include "language/descriptor/int_pair_list.h"
#include "language/descriptor/loop_stack.h"
#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree.h"

namespace {

// Walks the whole binary tree, counting 1 for each node and 0 for a null link, so an empty table
// gives 0.
int count_entries(const SymNode* node) {
    return node ? 1 + count_entries(node->less()) + count_entries(node->greater()) : 0;
}

TEST(PDESymTable, HoldsTheBuiltinsAndPi) {
    PDESymTable table;
    table.add_builtins();
    table.add_pi();
    // The total after both calls, so adding or removing a built-in name means changing this
    // number.
    EXPECT_EQ(count_entries(table.root()), 98);
    const IDRecord* pi = table.find("PI");
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(pi->kind, idkind::Literal);
    ASSERT_NE(pi->value, nullptr);
    EXPECT_EQ(pi->value->op, ops::realval);
    // Compared exactly, without a tolerance: the stored value must be the very double this literal
    // gives.
    EXPECT_EQ(pi->value->val, 3.141592653589793);
}

TEST(PDESymTable, EntriesCarryOperatorMaskAxisAndKind) {
    struct Case {
        const char* name;
        // In the spot functions deriv1 holds the axis: 2 for GLOBALMIN_Y, 3 for GLOBALMAX_Z and 6
        // for TIMEMAX_T, the same 6 that the coordinate T is given in a later test. For DEL2 and
        // DIV the deriv fields are flags of the operator.
        int op, deriv1, deriv2, mask, vector_args, elementary, kind;
    };
    const Case cases[] = {
        {"DEL2", ops::del2, 1, 1, 1, 0, 0, idkind::DifferentialOp},
        {"DIV", ops::vdiv, 1, 0, 7, 1, 0, idkind::DifferentialOp},
        {"SIN", ops::sinop, 0, 0, 1, 0, 1, idkind::Function},
        {"ATAN2PI", ops::atan2piop, 0, 0, 2, 0, 1, idkind::Function},
        {"ATAN2V6", ops::atan2piop, 0, 0, 2, 0, 1, idkind::Function},
        {"MAX", ops::maxop, 0, 0, 14, 0, 1, idkind::Function},
        {"FLOOR", ops::floorop, 0, 0, 4, 0, 0, idkind::Function},
        {"CEIL", ops::ceilop, 0, 0, 4, 0, 0, idkind::Function},
        {"MAGNITUDE", ops::vecleng, 0, 0, 7, 1, 0, idkind::Function},
        {"TIME_ERROR", ops::timerror, 0, 0, 17, 0, 0, idkind::Function},
        {"SWAGE", ops::swageif, 0, 0, 8, 0, 0, idkind::Function},
        {"GLOBALMIN", ops::globalmin, 0, 0, 7, 0, 0, idkind::Fit},
        {"GLOBALMIN_Y", ops::gminspot, 2, 0, 7, 0, 0, idkind::Fit},
        {"GLOBALMAX_Z", ops::gmaxspot, 3, 0, 7, 0, 0, idkind::Fit},
        {"TIMEMAX_T", ops::tmaxspot, 6, 0, 1, 0, 0, idkind::Fit},
        {"SURF_INTEGRAL", ops::surfint, 0, 0, 15, 0, 0, idkind::Fit},
        {"ZBOUNDARY", ops::bzposop, 0, 0, 5, 0, 0, idkind::Fit},
        {"EDGE_DISTANCE", ops::Edgedistop, 0, 0, 17, 0, 0, idkind::Fit},
    };
    PDESymTable table;
    table.add_builtins();
    for (const Case& c : cases) {
        const IDRecord* e = table.find(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->index, c.op) << c.name;
        EXPECT_EQ(e->deriv1, c.deriv1) << c.name;
        EXPECT_EQ(e->deriv2, c.deriv2) << c.name;
        EXPECT_EQ(e->arg_mask, c.mask) << c.name;
        EXPECT_EQ(e->vector_args, c.vector_args) << c.name;
        EXPECT_EQ(e->elementary, c.elementary) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        // Built-in functions carry no value tree, unlike PI, which is a literal with one.
        EXPECT_EQ(e->value, nullptr) << c.name;
    }
    EXPECT_EQ(table.find("GLOBALMIN")->index, ops::globalmin);
}

TEST(PDESymTable, ArgumentCountsAllowedByTheMasks) {
    PDESymTable table;
    table.add_builtins();
    struct Case {
        const char* name;
        int count;
        bool allowed;
    };
    // A count n from 1 to 4 is allowed by bit 1 << (n - 1), and a count of 0 by bit 16. So FLOOR
    // with mask 4 takes exactly three arguments, TIME_ERROR with 17 = 16 + 1 takes none or one,
    // and ZBOUNDARY with 5 = 4 + 1 takes one or three.
    const Case cases[] = {
        {"FLOOR", 1, false}, {"FLOOR", 3, true},       {"TIME_ERROR", 0, true}, {"TIME_ERROR", 1, true},
        {"TIME_ERROR", 2, false}, {"SWAGE", 3, false}, {"SWAGE", 4, true},      {"ZBOUNDARY", 1, true},
        {"ZBOUNDARY", 2, false}, {"ZBOUNDARY", 3, true}, {"SIN", 0, false},     {"MAX", 4, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ((table.find(c.name)->arg_mask & argmask::for_count(c.count)) != 0, c.allowed)
            << c.name << " with " << c.count;
}

TEST(PDESymTable, DuplicatesAreInternalErrors) {
    PDESymTable table;
    table.add_builtins();
    table.add_pi();
    // Repeats SIN with its own operator and mask, so even a harmless repeat is refused. The
    // message is searched for the text rather than compared whole.
    pde_test::Failure op = pde_test::failure_of([&] { table.add_operator("SIN", ops::sinop, 0, 0, 1, 0, 1, 10); });
    EXPECT_NE(op.message.find("DUPLICATE OPERATOR NAME SIN\n"), std::string::npos) << op.message;
    pde_test::Failure pi = pde_test::failure_of([&] { table.add_pi(); });
    EXPECT_NE(pi.message.find("DUPLICATE BUILTIN NAME"), std::string::npos) << pi.message;
}

TEST(PDESymTable, CoordinatesTakeOverUndeclaredNamesAndRefuseOthers) {
    SymTable table;
    auto* seen = static_cast<IDRecord*>(table.insert(new IDRecord(BString("X"))));
    // The entry made when the name was first seen is turned into the coordinate in place. The same
    // pointer comes back, so references already held to it stay good.
    EXPECT_EQ(pde_symbols::add_coordinate(table, "X", 1), seen);
    EXPECT_EQ(seen->kind, idkind::Coordinate);
    EXPECT_EQ(seen->index, 1);
    // T has not been seen before, so a new entry is made for it.
    IDRecord* fresh = pde_symbols::add_coordinate(table, "T", 6);
    EXPECT_EQ(fresh->index, 6);
    auto* parameter = static_cast<IDRecord*>(table.insert(new IDRecord(BString("Y"))));
    // Giving the entry a kind is what makes the name count as declared, and add_coordinate then
    // refuses it instead of taking it over.
    parameter->kind = idkind::Parameter;
    pde_test::Failure e = pde_test::failure_of([&] { pde_symbols::add_coordinate(table, "Y", 2); });
    EXPECT_EQ(e.message.rfind("Coordinate name 'Y' Conflicts with use of the name as a Parameter", 0), 0u)
        << e.message;
}

// A built-in name is read as a function name, so a definition of it reduces to the
// refusal, at the name.
TEST(PDESymTable, ABuiltinCannotBeRedefined) {
    pde_test::ParseFixture f;
    PDEParser parser(f.data);
    f.open("\n  Sin = 3");
    ASSERT_EQ(f.next(), pde_terminal::func_ident);
    PDEValue v[3];
    // Copies the scanned token into the first value, since the refusal takes its place from there.
    // The action is then run directly, without parsing the rest of the statement.
    f.data.equalst(v[0], f.value());
    pde_test::Failure e = pde_test::failure_of([&] { PDEActionTable::program().run(parser, 74, v, 3); });
    EXPECT_EQ(e.message, "Attempting to redefine a built-in function name.");
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.column, 3);
}

TEST(PDESymTable, EntriesAreTheSymbolsOfTheirParameters) {
    ParameterList list;
    struct Case {
        int kind;
        ParameterSymbol::Kind expected;
    } cases[] = {{idkind::Parameter, ParameterSymbol::plain}, {idkind::StagedParameter, ParameterSymbol::plain},
                 {idkind::ArrayName, ParameterSymbol::array}, {idkind::MatrixName, ParameterSymbol::matrix},
                 {idkind::FunctionParameter, ParameterSymbol::function}};
    IDRecord entries[std::size(cases)];
    // The kind is set before the entry is added. The number returned by add is then used to index
    // the list, and the symbol found there must report the kind derived from its entry: ordinary
    // and staged parameters both count as plain.
    for (size_t i = 0; i < std::size(cases); ++i) {
        entries[i].kind = cases[i].kind;
        int number = list.add(&entries[i]);
        EXPECT_EQ(list[number].kind(), cases[i].expected) << id_kind_name(cases[i].kind);
    }
    IDRecord named(BString("SPEED"));
    EXPECT_STREQ(list[list.add(&named)].name(), "SPEED");
}

TEST(PDESymTable, KindNamesFollowTheKindNumbers) {
    EXPECT_STREQ(id_kind_name(idkind::FunctionArgument), "Function Argument");
    EXPECT_STREQ(id_kind_name(idkind::RepeatVariable), "RepeatVariable");
    EXPECT_STREQ(id_kind_name(idkind::VectorVariable), "VectorVariable");
    // A number outside the known kinds gives a fixed text instead of reading past the names.
    EXPECT_STREQ(id_kind_name(99), "Illegal");
}

TEST(IntPairList, FindOrAddFillsUnknownValues) {
    IntPairList list;
    EXPECT_EQ(list.lookup(5), 0);
    // A value of 0 means not yet known, and lookup also gives 0 for a key that is absent. Adding
    // (5, 9) therefore fills in this pair, adding it again finds it, and (5, 7) disagrees with the
    // known 9 and so becomes a new pair.
    int first = list.add(5, 0);
    EXPECT_EQ(list.add(5, 9), first);
    EXPECT_EQ(list.lookup(5), 9);
    EXPECT_EQ(list.add(5, 9), first);
    EXPECT_EQ(list.add(5, 7), first + 1);
    EXPECT_EQ(list.capacity(), 100);
    // Two pairs are already stored, so 100 more make 102 and pass the capacity of 100. The last
    // check shows that the first pair keeps its value when the list grows.
    for (int k = 0; k < 100; ++k) list.add(100 + k, 1);
    EXPECT_EQ(list.capacity(), 225);
    EXPECT_EQ(list[first].value, 9);
}

TEST(LoopStack, GrowsBy32SlotsAndPopsTheInnermost) {
    LoopStack loops;
    TextLoc place;
    // Push returns the new depth, which is also the slot number, counted from 1. The loop's
    // current value begins at its start, here 0.
    EXPECT_EQ(loops.push("I", place, 0, 0.1, 0.3), 1);
    EXPECT_EQ(loops.capacity(), 32);
    EXPECT_EQ(loops[1].current, 0);
    // Brings the depth to 33, one more than the first 32 slots, so a second block is added. The
    // outermost loop must still be in slot 1 afterwards.
    for (int k = 2; k <= 33; ++k) loops.push("J", place, k, 1, 2 * k);
    EXPECT_EQ(loops.capacity(), 64);
    EXPECT_EQ(loops.top().start, 33);
    EXPECT_STREQ(loops[1].name.c_str(), "I");
    loops.pop();
    EXPECT_EQ(loops.count(), 32);
    // Gives back the slots themselves, while pop above only lowers the count.
    loops.release();
    EXPECT_EQ(loops.capacity(), 0);
}

}  // namespace
