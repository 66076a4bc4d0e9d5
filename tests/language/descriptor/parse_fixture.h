// A run context for front-end tests: the parse record, a symbol nest, coordinate
// names and a real coordinate system, with constants evaluated only when they are
// numbers already. ParseFixture adds a folder of descriptor files and a parse state
// reading one of them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/expressions/tree.h"
#include "solve/formulation/metric.h"

namespace pde_test {

class FakeRun : public ParseContext {
public:
    FakeRun() {
        names.create(Metric::kNameSlots, Metric::kNameSlots);
        const char* defaults[] = {"", "X", "Y", "Z", "R", "PHI", "T"};
        for (int k = 1; k <= 6; ++k) names[k] = defaults[k];
        nest.nest();
    }
    ~FakeRun() override {
        Free_Tree(&parsed.time.halt_condition);
        PDESymTable::release(nest);
    }

    ParseRecord& record() override { return parsed; }
    SymTableNest& symbol_nest() override { return nest; }
    BStringVector& coordinate_names() override { return names; }
    AnalysisContext* const* analysis_context() override { return nullptr; }
    int thread_index() const override { return 0; }
    int stage_number() const override { return stage; }
    BString script_folder() const override { return folder.c_str(); }
    bool coordinates_in_place() const override { return metric.built; }
    int select_coordinates(const BString& keyword, const BStringVector& given) override {
        return metric.set_coordinates(keyword, given, names);
    }
    void build_coordinates(int given_count) override { metric.build_coords(*nest.table(1), given_count, names); }
    int coordinate_dimension() const override { return metric.dimension; }
    int cylinder_axis() const override { return metric.family == Metric::Cylindrical ? metric.axis : 0; }
    void define_time() override { metric.define_time(*nest.table(1), names); }
    // Only numbers are evaluated here; with evaluate_any every tree has the value 1,
    // as an evaluator at some current point would give one.
    bool evaluate_constant(const Tree* tree, int, double& value) override {
        if (evaluate_any && tree) {
            value = 1;
            return true;
        }
        if (!tree || tree->op != ops::realval) return false;
        value = tree->val;
        return true;
    }
    double error_limit(int which) override { return limits[which]; }
    int add_parameter(IDRecord*, Tree*) override { return ++parameters; }
    bool depends_on_stage(const Tree*) const override { return false; }
    bool domain_name_in_use(const BString& name) const override { return domain_names.count(name.c_str()) > 0; }

    ParseRecord parsed;
    SymTableNest nest;
    BStringVector names;
    Metric metric;
    std::string folder;
    int stage = 1;
    int parameters = 0;
    bool evaluate_any = false;
    double limits[3] = {0.002, 0.003, 0.004};
    std::set<std::string> domain_names;
};

// A folder of its own under the system's temporary folder, removed with the fixture.
class ScriptFolder {
public:
    ScriptFolder() {
        char pattern[] = "/tmp/calydor_pde_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScriptFolder() { std::filesystem::remove_all(path_); }
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    // Writes a file under the folder (subfolders made as needed); its full path.
    std::string write(const std::string& name, const std::string& text) const {
        std::filesystem::path p = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p.string();
    }
    std::string path() const { return path_ + "/"; }

private:
    std::string path_;
};

// What a parse error said and where.
struct Failure {
    std::string message;
    int line = 0;
    int column = 0;
};

template <class F>
Failure failure_of(F&& f) {
    try {
        f();
    } catch (const RTException& e) {
        Failure failure{e.message() ? e.message() : ""};
        if (e.place()) {
            failure.line = e.place()->start_line;
            failure.column = e.place()->start_column;
        }
        return failure;
    }
    return Failure{"(no error)"};
}

// Runs the parser; the trees a failed parse leaves on the value stack are freed before
// its error goes on, as the run's parse stage does.
inline void parse_freeing(PDEParser& parser, PDEParserData& data) {
    try {
        parser.parse();
    } catch (...) {
        pde_actions::release_value_trees(data.values);
        throw;
    }
}

// A parse state over a descriptor of the folder.
struct ParseFixture {
    ScriptFolder scripts;
    FakeRun run;
    PDEParserData data{&run};

    ParseFixture() {
        run.folder = scripts.path();
        data.values.grow(4);
    }
    // Writes the main script and prepares its parse.
    void open(const std::string& text, const std::string& name = "main.pde") {
        std::string path = scripts.write(name, text);
        if (!data.initialize(path.c_str())) throw RTException("cannot open the test script", 1);
    }
    int next() { return data.readsymbol(1, 0); }
    PDEValue& value() { return data.values[1]; }
};

}  // namespace pde_test
