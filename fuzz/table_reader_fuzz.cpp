// Fuzz target over the TABLE file reader: the bytes after the first are a table file
// in a folder of its own, read into one to three tables of a run whose global table
// knows X, Y, a variable U and a parameter P; each filled table is then modified and
// looked up. The first byte picks the options: bits 0-1 the target count - 1, bits 2-3
// the modifier (none, SMOOTH, BLOCK, SPLINE), bit 4 a dependency named by the
// statement, bits 5-7 the modifier's argument (eighths). Any RTException is an
// expected outcome; a crash, hang or sanitizer report is a fault.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/thread_table.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/descriptor/table_reader.h"
#include "fuzz_support.h"

namespace {

constexpr int kModifiers[] = {table_modifier::none, table_modifier::smooth, table_modifier::block,
                              table_modifier::spline};

class FuzzRun : public ParseContext {
public:
    FuzzRun(const std::string& folder, double argument) : folder_(folder.c_str()), argument_(argument) {
        names_.create(6, 6);
        const char* defaults[] = {"X", "Y", "Z", "R", "PHI", "T"};
        for (int k = 1; k <= 6; ++k) names_[k] = defaults[k - 1];
        SymTable* global = nest_.nest();
        enter(*global, "X", idkind::Coordinate, 1);
        enter(*global, "Y", idkind::Coordinate, 2);
        enter(*global, "U", idkind::Variable, 1);
        enter(*global, "P", idkind::Parameter, 2);
    }
    ~FuzzRun() override { nest_.release(true); }

    // One record for the whole fuzzing run, never destroyed: only its time flag is written.
    ParseRecord& record() override {
        static ParseRecord* shared = new ParseRecord;
        return *shared;
    }
    SymTableNest& symbol_nest() override { return nest_; }
    BStringVector& coordinate_names() override { return names_; }
    AnalysisContext* const* analysis_context() override { return nullptr; }
    int thread_index() const override { return 0; }
    int stage_number() const override { return 1; }
    BString script_folder() const override { return folder_; }
    bool coordinates_in_place() const override { return true; }
    int select_coordinates(const BString&, const BStringVector&) override { return 2; }
    void build_coordinates(int) override {}
    int coordinate_dimension() const override { return 2; }
    int cylinder_axis() const override { return 0; }
    void define_time() override { enter(*nest_.table(1), "T", idkind::Coordinate, 6); }
    // Every modifier argument has the value the options chose.
    bool evaluate_constant(const Tree*, int, double& value) override {
        value = argument_;
        return true;
    }
    double error_limit(int) override { return 0.002; }
    int add_parameter(IDRecord*, Tree*) override { return 0; }
    bool depends_on_stage(const Tree*) const override { return false; }
    bool domain_name_in_use(const BString&) const override { return false; }

private:
    static void enter(SymTable& table, const char* name, int kind, int index) {
        auto* entry = new IDRecord(BString(name));
        entry->kind = kind;
        entry->index = static_cast<uint16_t>(index);
        table.insert(entry);
    }

    SymTableNest nest_;
    BStringVector names_;
    BString folder_;
    double argument_;
};

const std::string& folder() { return fuzz_support::folder("table-fuzz"); }

// A stand-in for the argument trees: the run above never reads them.
Tree* argument_tree() {
    static char storage;
    return reinterpret_cast<Tree*>(&storage);
}

void look_up(Table& t) {
    DPoint3 p{0, 0, 0};
    double* c[3] = {&p.x, &p.y, &p.z};
    for (int a = 1; a <= t.dimension && a <= 3; ++a) {
        const DVector& axis = t.coordinates[a];
        *c[a - 1] = (axis[1] + axis[axis.length()]) / 2;
    }
    for (int s1 = 0; s1 <= t.dimension && s1 <= 2; ++s1) {
        // 3D tables have no curvature
        int s2 = t.dimension == 3 ? 0 : s1;
        (void)t.lookup(p, s1, s2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silence_reports();
    if (size == 0) return 0;
    uint8_t options = data[0];
    int targets = 1 + (options & 3);
    int modifier = kModifiers[(options >> 2) & 3];
    double argument = ((options >> 5) & 7) / 8.0;
    std::string path = folder() + "t.tbl";
    fuzz_support::write_file(path, data + 1, size - 1);
    FuzzRun run(folder(), argument);
    TableList list;
    TextLoc statement;
    Table* first = list.add(BString("t.tbl"));
    TableReader reader(first);
    try {
        reader.bind(&run, &list, statement);
        for (int k = 2; k <= targets; ++k) reader.add_target(*list.add(BString("t.tbl")));
        if (options & 16) reader.name_dependency(5);   // the statement names U (variable 1) first
        reader.open(BString("t.tbl"));
        reader.read();
        for (int n = 1; n <= list.count(); ++n) {
            Table& t = list[n];
            t.modify(modifier, argument_tree(), argument_tree(), run);
            look_up(t);
        }
    } catch (const RTException&) {
        // refused files and tables end the reading; nothing else may
    }
    return 0;
}
