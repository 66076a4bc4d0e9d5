// RunParseLink: the run context as the descriptor front end sees it while it parses a
// job's descriptor (ParseContext and RunLink). It owns what the parse needs beside the
// run context: the parse record, the symbol-table nest, the coordinate system, the
// definition record with its analysis object and the plot actions' view of the run
// (plot_link); it answers the front end's questions through the program's dialogs.
#pragma once

#include <memory>

#include "baselib/runtime/sym_table.h"
#include "language/descriptor/definition_analysis.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/plot_link.h"
#include "language/descriptor/run_link.h"
#include "solve/formulation/metric.h"

class Modifier;
class PDEData;

// The run's plot lists and domain names as the plot actions see them; made with the
// plots, which this layer does not see.
std::unique_ptr<PlotLink> make_run_plot_link(PDEData& run);

// The analysis object of the parse, which puts the run's own stage into staged values
// and simplifies as the run's selectors say.
class RunDefinitionAnalysis : public DefinitionAnalysis {
public:
    RunDefinitionAnalysis(DefinitionRecord& record, const Metric& metric, const PDEData& run);
    int current_stage() const override;

private:
    const PDEData& run_;
};

class RunParseLink : public ParseContext, public RunLink {
public:
    explicit RunParseLink(PDEData& run);
    ~RunParseLink() override;
    RunParseLink(const RunParseLink&) = delete;
    RunParseLink& operator=(const RunParseLink&) = delete;

    // ---- ParseContext ----
    ParseRecord& record() override { return record_; }
    SymTableNest& symbol_nest() override { return nest_; }
    BStringVector& coordinate_names() override;
    AnalysisContext* const* analysis_context() override { return &analysis_pointer_; }
    int thread_index() const override;
    int stage_number() const override;
    BString script_folder() const override;
    bool coordinates_in_place() const override { return metric_.built; }
    int select_coordinates(const BString& keyword, const BStringVector& given) override;
    void build_coordinates(int given_count) override;
    int coordinate_dimension() const override { return metric_.dimension; }
    const Metric& metric() const { return metric_; }
    int cylinder_axis() const override;
    void define_time() override;
    // A constant folds to a number once the definitions it names are put in place of
    // their names and STAGE is the run's stage; what does not fold (functions the
    // simplifier leaves, SUMs) the evaluator works out without a cell.
    bool evaluate_constant(const Tree* tree, int region, double& value) override;
    double error_limit(int which) override;
    int add_parameter(IDRecord* entry, Tree* definition) override;
    bool depends_on_stage(const Tree* tree) const override;
    bool domain_name_in_use(const BString& name) const override;
    DomainSpec* domain_spec() override;
    // ASK USER: the number entry runs on the main thread (task 48) while the parse waits.
    void ask_number(double& value, const BString& prompt) override;
    // Before a script or TABLE file is read: the front end saves an editor's changes to it.
    void check_save(const BString& path) override;
    RunLink* run_link() override { return this; }
    PlotLink* plot_link() override { return plot_link_.get(); }
    DefinitionRecord* definitions() override { return &definitions_; }

    // ---- RunLink ----
    RunSelectors& selectors() override;
    // TRANSFER and RESTART inputs (run_transfer_link.cpp).
    bool locate_file(const BString& name, BString& path) const override;
    BString restart_name() const override;
    Transfer& new_transfer() override;
    bool read_obj(const BString& path, const TextLoc& place) override;
    Transfer*& mesh_source() override;
    void add_debug_switch(const char* name, int first, int second) override;
    void set_axis_name(int axis, const char* text) override;
    void named_font(const char* name) override;
    void batch_begin() override;
    BStringVector& batch_names() override;
    void set_batch_delay(int seconds) override;
    void set_batch_list() override;
    bool continue_without(const char* message) override;
    int status_row(int row, const char* label, const char* value) override;
    void clear_status_rows(int first_row) override;
    BString job_folder() const override;
    void warning(const char* title, const char* message) override;
    void message(const char* title, const char* message) override;

private:
    bool constant_value(Modifier& folder, Tree* folded, int region, double& value);

    PDEData& run_;
    ParseRecord record_;
    SymTableNest nest_;
    Metric metric_;
    DefinitionRecord definitions_;   // what the definition actions write
    RunDefinitionAnalysis analysis_{definitions_, metric_, run_};
    AnalysisContext* analysis_pointer_ = &analysis_;
    BStringVector no_batch_names_;   // the list of a run without a job thread
    std::unique_ptr<PlotLink> plot_link_;
};
