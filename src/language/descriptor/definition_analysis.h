// DefinitionAnalysis: the analysis object of a parse, reading what the definition
// actions wrote: the parameter list and the FIT records of a DefinitionRecord, and the
// coordinate system the descriptor chose; its simplifier switches are the run's
// DONTSIMPLIFY, DOMULMUL and DODIVDIV selectors as SELECT sets them. The run's parse
// link and the tests' runs hand it to the front end through
// ParseContext::analysis_context.
#pragma once

#include "language/expressions/analysis_context.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/selectors.h"
#include "solve/formulation/metric.h"

class DefinitionAnalysis : public AnalysisContext {
public:
    // selectors is the record the run's SELECT items write into; without one (a parse
    // that keeps no selectors) every switch reads as off.
    DefinitionAnalysis(DefinitionRecord& record, const Metric& metric, const SelectorValues* selectors = nullptr)
        : record_(record), metric_(metric), selectors_(selectors) {}
    bool dont_simplify() const override { return selectors_ && selectors_->dontsimplify; }
    bool do_mulmul() const override { return selectors_ && selectors_->domulmul; }
    bool do_divdiv() const override { return selectors_ && selectors_->dodivdiv; }
    ParameterList* parameters() const override { return &record_.parameters; }
    int space_dimensions() const override { return metric_.dimension; }
    const CoordinateMetric* coordinate_metric() const override { return &metric_.coordinate_metric(); }
    Tree* fit_expression(int record) const override { return record_.fits[record].expression; }
    // FIT records carry one expression for every region and layer until the domain exists.
    Tree* fit_region_tree(int record, int, int) const override { return record_.fits[record].expression; }
    // An imported item is a field item of its file (one that varies over space).
    bool transfer_field_varies(int file, int field) const override {
        if (file < 1 || file > static_cast<int>(record_.transfer_fields.size())) return false;
        const std::vector<uint8_t>& fields = record_.transfer_fields[static_cast<size_t>(file - 1)];
        return field >= 1 && field <= static_cast<int>(fields.size()) && fields[static_cast<size_t>(field - 1)] != 0;
    }

private:
    DefinitionRecord& record_;
    const Metric& metric_;
    const SelectorValues* selectors_;
};
