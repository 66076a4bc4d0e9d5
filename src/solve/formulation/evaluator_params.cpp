// The evaluation of a numbered definition by itself, as the stage-dependent selector
// overrides (ERRLIM = 1e-3/stage, ORDER = STAGED(1, 2)) ask for it.
#include "baselib/runtime/error_raisers.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/parameters.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// The values of a STAGED definition are consecutive parameters of its symbol, the first
// one holding the number the symbol names.
bool is_staged(const Parameter& p) {
    const auto* entry = dynamic_cast<const IDRecord*>(p.symbol);
    return entry && entry->kind == idkind::StagedParameter;
}

}  // namespace

double Evaluator::eval_param(int number, const Tree** evaluated) {
    if (evaluated) *evaluated = nullptr;
    if (number < 1) return 0;
    const ParameterList* list = parameters();
    if (!list) exec_error("UNDEFINED PARAM");
    const int stage = run ? run->stage : 0;
    if (stage > 0 && is_staged((*list)[number])) number += stage - 1;
    const Tree* tree = list->get(number, 0);
    if (evaluated) *evaluated = tree;
    return eval_root(tree);
}
