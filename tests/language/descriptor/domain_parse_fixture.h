// Descriptors parsed into a domain: a run context that keeps a definition record, a
// layered domain and an evaluator for the curves it traces, and a parse of a whole
// descriptor text through the program's actions (with empty end-of-script actions, so
// that a descriptor may stop anywhere).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/domain/layered_domain.h"
#include "language/descriptor/definitions_fixture.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_parser.h"
#include "solve/formulation/evaluator.h"

namespace pde_test {

// The run's evaluator traces implicit boundary curves; this one is bound to no run.
class DomainRun : public DefinitionRun {
public:
    DomainRun() { evaluator.attach(nullptr); }
    DomainSpec* domain_spec() override { return &domain; }
    PlanEvaluator* plan_evaluator() override { return &evaluator; }
    DomainSpec domain{nullptr};
    Evaluator evaluator;
};

struct DomainParse {
    ScriptFolder scripts;
    DomainRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;

    DomainParse() {
        run.folder = scripts.path();
        parser.set_actions(&DefinitionActions::table());
    }

    void parse(const std::string& text) {
        std::string path = scripts.write("main.pde", text);
        if (!data.initialize(path.c_str())) throw RTException("cannot open the test script", 1);
        pde_test::parse_freeing(parser, data);
    }

    DomainSpec& domain() { return run.domain; }
    BCSetTable& sets() { return run.parsed.problem.bc_sets; }
    ParseRecord& record() { return run.parsed; }
    // The variable number of a declared name (upper-cased).
    int variable(const char* name) {
        BString upper(name);
        upper.upper();
        IDRecord* e = pde_symbols::find(run.nest, upper);
        return e ? e->index : 0;
    }
    IDRecord* entry(const char* name) {
        BString upper(name);
        upper.upper();
        return pde_symbols::find(run.nest, upper);
    }

    // The domain report.
    std::string dump() {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        run.domain.print_domain(f, "TEST", "");
        std::fclose(f);
        std::string s(buffer, size);
        std::free(buffer);
        return s;
    }
};

}  // namespace pde_test
