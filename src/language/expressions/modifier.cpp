// The analysis object: construction, binding and release.
#include "language/expressions/modifier.h"

#include "baselib/runtime/thread_table.h"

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
    value_memo_.clear();
    value_walk_depth_ = 0;
    for (int level = 0; level <= kMaxCallLevels; ++level) {
        level_busy_[level] = false;
        callfunc[level] = callargc[level] = 0;
        for (Tree*& argument : callargs[level]) argument = nullptr;
    }
}
