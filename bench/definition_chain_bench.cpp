// The parse of a chain of definitions d_i = c*x + d_(i-1), each naming the one before,
// through the run's own parse link, lexer and actions, as Calydor8n -P reads it. Every
// definition is classified when it is read; the classification of a link reads the
// classes of the links before it, so the chain shows whether those are worked out once
// (the time grows with the length) or again at every link (with its square or cube).
//     build/<folder>/bench/definition_chain_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_sym_table.h"
#include "run/control_parse.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

std::string chain_descriptor(int links) {
    std::ostringstream d;
    d << "TITLE 'chain'\nCOORDINATES cartesian2\nVARIABLES\n  u\nDEFINITIONS\n  c = 2\n  d0 = 1\n";
    for (int i = 1; i <= links; ++i) d << "  d" << i << " = c*x + d" << i - 1 << "\n";
    d << "EQUATIONS\n  div(grad(u)) + d" << links << " = 0\n"
      << "BOUNDARIES\n  REGION 1\n    START(0,0)\n    VALUE(u) = 0\n"
      << "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    return d.str();
}

// One parse of the job's descriptor in a fresh run context, as the parse stage makes it.
void parse_once(const std::string& path) {
    PDEData run{nullptr, BString("chain"), BString(""), 1, false};
    Control::preset(run);
    RunParseLink link(run);
    PDEParserData data(&link);
    if (!data.initialize(path.c_str())) std::abort();
    // No listing of the text: a run without a job writes none.
    data.files->current_file()->set_listing(nullptr);
    data.files->reset(nullptr);
    data.token.set_file(data.files->current_file());
    link.symbol_nest().nest();
    data.endrequired = true;
    PDEParser parser(data);
    parser.parse();
}

void BM_DefinitionChain(benchmark::State& state) {
    const int links = static_cast<int>(state.range(0));
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("chain" + std::to_string(links) + ".pde");
    std::ofstream(path) << chain_descriptor(links);
    for (auto _ : state) parse_once(path.string());
    std::filesystem::remove(path);
    state.SetComplexityN(links);
    state.counters["links"] = links;
}

BENCHMARK(BM_DefinitionChain)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
