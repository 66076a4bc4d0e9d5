// TableReader and TableParser: one reading of a TABLE file into the tables of the
// statement that names it. The file holds one to three axis headers (a name, a point
// count and that many non-decreasing coordinates) and then one DATA block per target
// table with the values over the grid, the first axis fastest:
//
//     x 3 0 1 2  y 2 0 10  DATA 1 2 3  4 5 6
//
// The parser (grammar "Table", table_tables.h) reduces every production that ends in a
// token as that token is shifted, so its actions store each number where it belongs at
// once; nothing is kept on a value stack. Every failure is a parse error at the
// current place in the table file, so a reader that failed must stay alive while the
// error is shown: its file is the error's place (the parse state keeps it until the
// run's parse state goes).
//
// The statement drives a reader: construct it for the first table, bind it to the run,
// add the further targets and the dependencies the statement names, open the file,
// read, then apply the modifier to every target (Table::modify).
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/parser.h"
#include "baselib/runtime/text_loc.h"
#include "language/descriptor/table_token.h"

class IDRecord;
class ParseContext;
class Table;
class TableList;
class TableReader;

class TableParser final : public Parser {
public:
    explicit TableParser(TableReader& reader);
    ~TableParser() = default;

protected:
    int next_token(int position) override;
    void syntax_error(int state, int symbol, const uint16_t* expected, int count, int highest_terminal) override;
    void resize_values(int capacity) override {}
    void release_values() override {}
    void copy_value(int to, int from) override {}
    void clear_value(int position) override {}
    void merge_location(int to, int from) override {}
    int stack_increment() override { return 100; }
    int reread_token(int position) override { return 0; }
    void reduce(int action, int position, int length_less_one) override;

private:
    TableReader& reader_;
};

class TableReader {
public:
    static constexpr int kAxes = 3;
    static constexpr int kWindowLines = 10000;   // lines of the file held at a time
    // The largest grid a file may declare (all axes together), so that a count read
    // from the file cannot size the arrays beyond what the containers hold.
    static constexpr uint64_t kMaxPoints = uint64_t{1} << 24;

    // A reader for the statement's first table; it makes its own parser.
    explicit TableReader(Table* first);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // The run (symbol tables, coordinate names, time flag, script folder), the list
    // holding the targets and the statement's place. The first table becomes the
    // first target.
    void bind(ParseContext* run, TableList* list, const TextLoc& place);
    // A further target, filled by the next DATA block.
    void add_target(const Table& table);
    // Sets the dependency of the next axis the statement has not named yet; false when
    // all three are named.
    bool name_dependency(int code);
    // Opens the file: in the descriptor's folder first, then by the name as written.
    // "Missing TABLE File %s" at the place given (else the statement) when neither
    // opens. The first table is named by the path opened.
    void open(const BString& name, const TextLoc* at = nullptr);
    // Parses the file into the targets; every DATA block must fill its grid and every
    // target must get a block.
    void read();
    // A parse error at the current place of the table file.
    [[noreturn]] void fail(const char* text) const;
    // The dependency code of a descriptor name: 1 to 3 a space coordinate, 4 time,
    // 4 + n variable n, 100 + n parameter n; 0 for a name no table can follow.
    static int dependency_code(const IDRecord& entry);

    // ---- the reduce actions ----
    void start_axis(bool quoted_name);
    void add_coordinate();
    void start_data();
    void add_value();
    [[noreturn]] void too_many() const;

    Table* first = nullptr;
    std::unique_ptr<TableParser> parser;
    ParseContext* run = nullptr;
    TableList* tables = nullptr;
    NVector targets;                 // table numbers, in the order the blocks fill them
    int32_t next_target = 0;         // blocks started
    TableToken token;
    int32_t counters[kAxes] = {};    // position of the next value along each axis
    int32_t grid[kAxes] = {};        // the declared counts I, J, K
    int32_t points_read = 0;         // coordinates of the current axis so far
    int32_t points_declared = 0;
    int32_t axis = 0;                // headers read
    DVector2 coordinates;            // kAxes members
    TextLoc place;                   // the statement
    uint16_t dependency[kAxes] = {};
    double number = 0;               // the number just read

private:
    int dependency_of(const BString& name);
    void check_axis_complete() const;
    void check_block_complete() const;
    Table* target(int n) const;

    Table* current_ = nullptr;       // the table of the open DATA block
    int64_t values_read_ = 0;        // values of the open block
};
