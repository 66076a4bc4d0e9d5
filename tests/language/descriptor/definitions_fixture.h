// Descriptors parsed through the definition actions: a run context that keeps a
// definition record and gives the analysis object its parameter list and coordinate
// system, a parse of a whole descriptor text, and a dump of what a name was defined
// as in descriptor notation. The end of the script is not part of these actions, so
// the parse runs with the end actions replaced by empty ones.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "language/descriptor/definition_analysis.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/parse_fixture.h"
#include "support/capture.h"

namespace pde_test {

class DefinitionRun : public FakeRun {
public:
    DefinitionRun() { analysis_pointer = &analysis; }
    DefinitionRecord* definitions() override { return &defs; }
    AnalysisContext* const* analysis_context() override { return &analysis_pointer; }
    // The predefined definitions (R, THETA) join the run's parameter list.
    int add_parameter(IDRecord* entry, Tree* definition) override {
        int number = defs.add_parameter(entry);
        defs.parameters.define(number, 0, 0, definition);
        return number;
    }
    void build_coordinates(int given_count) override {
        FakeRun::build_coordinates(given_count);
        defs.volume_factor = metric.coordinate_metric().h123;
    }

    DefinitionRecord defs;
    DefinitionAnalysis analysis{defs, metric};
    AnalysisContext* analysis_pointer = nullptr;
};

// The program's actions with empty end-of-script actions, and an optional step run
// after the DEFINITIONS header (to stand for a block or a state the parse would be in).
class DefinitionActions {
public:
    static std::function<void(PDEParserData&)>& after_header() {
        static std::function<void(PDEParserData&)> step;
        return step;
    }
    static const PDEActionTable& table() {
        static const PDEActionTable t = build();
        return t;
    }

private:
    static PDEActionTable build() {
        PDEActionTable t;
        const PDEActionTable& program = PDEActionTable::program();
        const int ends[] = {1, 2, 3, 5, 6};
        for (int a = 1; a <= PDEActionTable::kHighestAction; ++a)
            if (program.routine(a) && a != 66 && std::find(std::begin(ends), std::end(ends), a) == std::end(ends))
                t.set(a, program.routine(a));
        for (int a : ends) t.set(a, [](PDEParser&, PDEValue*, int) {});
        t.set(66, [](PDEParser& parser, PDEValue* v, int n) {
            PDEActionTable::program().routine(66)(parser, v, n);
            if (after_header()) after_header()(parser.data());
        });
        return t;
    }
};

struct DefinitionParse {
    ScriptFolder scripts;
    DefinitionRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;

    explicit DefinitionParse(std::function<void(PDEParserData&)> step = {}) {
        run.folder = scripts.path();
        parser.set_actions(&DefinitionActions::table());
        DefinitionActions::after_header() = std::move(step);
    }
    ~DefinitionParse() { DefinitionActions::after_header() = {}; }

    void parse(const std::string& text) {
        std::string path = scripts.write("main.pde", text);
        if (!data.initialize(path.c_str())) throw RTException("cannot open the test script", 1);
        pde_test::parse_freeing(parser, data);
    }

    // Names are read upper-cased.
    IDRecord* entry(const char* name) {
        BString upper(name);
        upper.upper();
        return pde_symbols::find(run.nest, upper);
    }

    static std::string printed(const Tree* t) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        Tree::pretty_print(t, f, "", "");
        std::fclose(f);
        std::string s(buffer, size);
        std::free(buffer);
        return s;
    }

    static std::string joined(const TreeVector& list) {
        std::string s;
        for (int i = 1; i <= list.count(); ++i) s += (i > 1 ? ", " : "") + printed(list[i]);
        return s;
    }

    // What the name stands for: a definition in descriptor notation, the elements of
    // an ARRAY or MATRIX, the values of a STAGED name, a function's arguments and body.
    std::string dump(const char* name) {
        IDRecord* e = entry(name);
        if (!e) return "(undefined)";
        ParameterList& list = run.defs.parameters;
        switch (e->kind) {
            case idkind::ArrayName: return "[" + joined(list[e->index].elements) + "]";
            case idkind::MatrixName: {
                std::string s = "[";
                const TreeVector2& rows = list[e->index].matrix;
                for (int i = 1; i <= rows.count(); ++i) s += (i > 1 ? ", [" : "[") + joined(rows[i]) + "]";
                return s + "]";
            }
            case idkind::StagedParameter: {
                std::string s = "STAGED(";
                int k = 0;
                for (int n = e->index; n <= list.count() && list[n].symbol->parameter_name() == e->name(); ++n)
                    s += (k++ ? ", " : "") + printed(list[n].definition);
                return s + ")";
            }
            case idkind::FunctionParameter: {
                std::string s = std::string(name) + "(";
                const UserFunction* f = run.defs.function(e->index);
                for (size_t k = 0; f && k < f->arguments.size(); ++k) s += (k ? "," : "") + std::string(f->arguments[k]->c_str());
                return s + ") = " + printed(list[e->index].definition);
            }
            case idkind::Parameter: return printed(list[e->index].definition);
            default: return std::string("kind ") + id_kind_name(e->kind);
        }
    }
};

}  // namespace pde_test
