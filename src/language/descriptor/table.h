// Table and TableList: the data tables of a run. A table holds the coordinates and
// values of one to three axes as they were read (from a TABLE file, or tabulated from
// an expression) and, built from them by a modifier, what the evaluator looks values up
// in: a linear interpolation record (unchanged, SMOOTHed or BLOCKed data) or the cubic
// spline interpolants of a SPLINE table. The modifiers never change the data as read,
// so a staged table is modified again at every stage from the same data.
//
// Names: the statement actions call Table::modify "Table::finish".
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/numerics/linear_table.h"
#include "baselib/numerics/nurb_spline.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree_vector.h"

class ParseContext;
class TableList;
struct Tree;

// Modifier codes.
namespace table_modifier {
enum : int32_t { none = 0, smooth = 1, block = 2, spline = 4 };
}

class Table {
public:
    static constexpr int kAxes = 3;
    static constexpr double kDefaultBlock = 0.1;   // BLOCK without an argument

    // The empty record: dimension 0, no coordinates or values, modifier 0.
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Applies a modifier (code 0, 1 SMOOTH, 2 BLOCK, 4 SPLINE) with its argument trees
    // (SMOOTH's distances, BLOCK's fraction; null when not given), evaluated through
    // the run. The trees are kept for restaging; they belong to the descriptor.
    void modify(int code, Tree* first, Tree* second, ParseContext& run);
    // The modifier again, from the data as read, with the arguments' current values.
    void remodify(ParseContext& run);
    // Destroys every table of the list, the last first (the list is left empty).
    static void destruct(TableList& list);

    // The value at the point (coordinates beyond the dimension ignored), or with s1,
    // s2 (axis numbers, 0 none) a first or second derivative: the linear record's
    // evaluate, derivative and curvature, or the spline's value and derivatives. This
    // is the look-up under the evaluator's table values.
    double lookup(const DPoint3& point, int s1, int s2);
    // Whether a look-up fell outside the table (a linear table: beyond half an end cell
    // on some axis; a spline: beyond its end points) and the point it was asked at.
    struct LookupRange {
        int outside = 0;
        DPoint3 point;
    };
    // The look-up, telling where it fell outside; the value is the table's there all
    // the same.
    double lookup(const DPoint3& point, int s1, int s2, LookupRange& range);

    // Sizes the value arrays to the grid of the coordinates (all 0).
    void size_values();
    // Points along an axis (0 beyond the dimension).
    int points(int axis) const;

    int32_t index = 0;        // position in the list, from 1
    int32_t dimension = 0;    // 1 to 3 axes
    bool spline_flag = false;
    bool staged = false;      // a modifier argument depends on the stage
    // Per axis the quantity that is its coordinate: 0 none, 1-3 a space coordinate,
    // 4 time, 4 + n variable n, 100 + n parameter n.
    uint16_t dependency[kAxes] = {};
    BString name;
    TextLoc place;            // the definition; modifier errors are reported there
    DVector2 coordinates;     // kAxes members, non-decreasing
    DVector values1;
    DVector2 values2;         // [j][i]: one member per second-axis point
    DVector3 values3;         // [k][j][i]
    std::unique_ptr<DLinearTable> interpolation;   // absent for a spline table
    std::unique_ptr<dnurbspline> spline1;
    std::unique_ptr<dnurbpatch> spline2;
    int32_t modifier = table_modifier::none;
    Tree* smoothing[2] = {};  // SMOOTH's distances along the first and second axis
    Tree* fraction = nullptr; // BLOCK's fraction (null: the default 0.1)

private:
    void copy_data();
    void smooth(ParseContext& run);
    void smooth_1d(double lambda);
    void smooth_2d(double lambda_x, double lambda_y);
    void block_table(ParseContext& run);
    void make_spline();
    double argument(const Tree* tree, double missing, ParseContext& run) const;
    double spline_lookup(const DPoint3& point, int s1, int s2, LookupRange& range);
};

// The run's tables, each in a record of its own, so that a table stays where it is
// while the list grows. The list is what the parameter list and the classifier see of
// the tables (ParameterTables).
class TableList : public ParameterTables {
public:
    static constexpr int kGrowth = 8;

    TableList() = default;
    ~TableList() override;
    TableList(const TableList&) = delete;
    TableList& operator=(const TableList&) = delete;

    // A new table named by the text, numbered with the new count.
    Table* add(const BString& name);
    // Keeps a modifier's argument tree for the life of the list (the tables refer to
    // it when they are modified again); null is not kept. Returns the tree.
    Tree* keep(Tree* tree);
    // At a new stage: every staged SMOOTH or BLOCK table modified again from its data.
    void restage(ParseContext& run);

    // ParameterTables
    int count() const override { return count_; }
    int argument_code(int table, int k) const override;
    const Table* table(int n) const override;

    Table& operator[](int n);
    int capacity() const { return capacity_; }

private:
    friend class Table;

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<std::unique_ptr<Table>[]> items_;   // 1-based
    TreeVector kept_;                                   // modifier arguments, owned
};
