// The analysis object: construction, binding and release.
#include "language/expressions/modifier.h"

#include "baselib/runtime/thread_table.h"
#include "language/expressions/parameters.h"

Modifier::Modifier(AnalysisContext* const* run, int region_number, int stage_offset) {
    reset(run, region_number, stage_offset);
}

// The containers are members declared argclasses, classcalls, ..., fitlist, so they are
// released in the reverse order: fitlist, then classcalls, then argclasses with its
// element vectors.
Modifier::~Modifier() = default;

void Modifier::reset(AnalysisContext* const* run, int region_number, int stage_offset) {
    pdata = run;
    thread = find_thread_context(-1)->index;
    inlinefuncs = 0;
    markparams = 0;
    simpflag = 0;
    calldepth = 0;
    depth = 0;
    region = region_number;
    stage = stage_offset;
    argclasses.Resize(0, 0);
    classcalls.resize(0, 0);
    nintercept = 0;
    for (int k = 0; k <= kMaxIntercepts; ++k) iparams[k] = ivars[k] = icoords[k] = 0;
    // The object's own bookkeeping of open definitions, calls and value walks.
    classwalks_.resize(0, 0);
    open_definitions_.clear();
    open_keys_.clear();
    value_memo_.clear();
    value_memo_key_ = ValueMemoKey{};
    value_walk_depth_ = 0;
    for (int level = 0; level <= kMaxCallLevels; ++level) {
        level_busy_[level] = false;
        callfunc[level] = callargc[level] = 0;
        for (Tree*& argument : callargs[level]) argument = nullptr;
    }
}

// The memory of classified definitions lasts across value walks: a definition is
// classified once for as long as the definitions, the region, the stage offset and the
// run's dimensions and eigenvalue kind stay as they were. So a chain of definitions,
// each naming the one before, is classified link by link rather than from its start
// at every link.
Modifier::ValueMemoKey Modifier::value_memo_key() const {
    const AnalysisContext& run = run_context();
    const ParameterList* list = run.parameters();
    return {list ? list->revision() : 0, region, stage, run.space_dimensions(), run.complex_eigenvalue()};
}

void Modifier::fold_in_place(Tree*& tree, uint8_t& changed) {
    if (tree) simplify_slot(tree, changed);
}
