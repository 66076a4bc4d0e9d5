// AnalysisContext: what the analysis object (Modifier) reads of the run context it is
// bound to. The run context of a job implements it; the expression code sees nothing
// else of the run. A Modifier without a bound context reads every switch as off, which
// is the state of a descriptor whose SELECT section names none of them.
#pragma once

class AnalysisContext {
public:
    virtual ~AnalysisContext() = default;
    // SELECT DONTSIMPLIFY: the simplifier returns every tree unchanged.
    virtual bool dont_simplify() const = 0;
    // SELECT DOMULMUL: sums and differences of products factor out a common factor.
    virtual bool do_mulmul() const = 0;
    // SELECT DODIVDIV: sums and differences of quotients over one denominator are
    // put over it.
    virtual bool do_divdiv() const = 0;
};
