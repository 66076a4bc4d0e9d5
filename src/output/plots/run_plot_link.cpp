// The run context as the PLOTS, MONITORS and HISTORIES actions see it: its plot,
// plot-base and plot-time lists (made when the first clause needs them), the plot
// numbers of each section, the plot defaults of its SELECT settings, and the names
// and boxes of its domain for the ON clauses. A run whose domain does not exist yet
// knows no domain names.
#include <memory>

#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/domain/regions.h"
#include "language/descriptor/plot_link.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "run/control_parse.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"

namespace {

class RunPlotLink : public PlotLink {
public:
    explicit RunPlotLink(PDEData& run) : run_(run) {}

    // Plots take their defaults from the plot selectors when they are made: the SELECT
    // items that came before them are in force.
    PDEData* run() override {
        Control::copy_plot_selectors(run_);
        return &run_;
    }
    PlotList& plots() override {
        if (!run_.plots) run_.plots = make_stage<PlotList>();
        return *run_.plots;
    }
    PlotBaseList& plot_bases() override {
        if (!run_.plot_bases) run_.plot_bases = make_stage<PlotBaseList>();
        return *run_.plot_bases;
    }
    PlotTimeList& plot_times() override {
        if (!run_.plot_times) run_.plot_times = make_stage<PlotTimeList>();
        return *run_.plot_times;
    }
    NVector& section_list(PlotSection which) override {
        switch (which) {
            case PlotSection::monitors: return run_.monitor_list;
            case PlotSection::plots: return run_.plot_list;
            case PlotSection::exports: return run_.export_list;
            case PlotSection::histories: return run_.history_list;
            case PlotSection::stage_histories: break;
        }
        return run_.stage_history_list;
    }
    const PlotSelectors& plot_selectors() override {
        Control::copy_plot_selectors(run_);
        return run_.plot_select;
    }
    bool desktop() const override { return !global_data().batch_program; }
    BString restart_file_name() const override {
        BString name;
        name.assign_concat(run_.script_name.c_str(), global_data().restart_suffix);
        return name;
    }
    void insert_critical_time(double time) override { run_.critical_times.insert_sorted(time); }
    bool take_summary(std::unique_ptr<Plot>& summary) override {
        if (run_.eig_summary) return false;
        run_.eig_summary = own_plot(std::move(summary));
        return true;
    }

    void bound_regions() override {
        if (Domain* d = domain()) d->bound_regions();
    }
    int find_loop(const BString& name) override { return domain() ? domain()->loops.find_loop(name) : 0; }
    int find_region_name(const BString& name) override { return domain() ? domain()->find_region_name(name) : 0; }
    int find_region_tag(int tag) override { return domain() ? domain()->find_region_tag(tag) : 0; }
    int region_count() override { return domain() ? domain()->regions.count() : 0; }
    DRect3 region_box(int region) override {
        Domain* d = domain();
        if (!d || region < 1 || region > d->regions.count() || !d->regions.valid(region)) return DRect3{};
        return d->regions[region].box;
    }
    int find_sheet_name(const BString& name) override { return domain() ? domain()->find_sheet_name(name) : 0; }
    int find_layer_name(const BString& name) override { return domain() ? domain()->find_layer_name(name) : 0; }
    // Every surface the EXTRUSION named has its entry in the surface names, named or not.
    int surface_count() override { return domain() ? domain()->sheetnames.length() : 0; }

private:
    Domain* domain() const { return run_.domain ? run_.domain.get() : run_.plain_domain; }

    PDEData& run_;
};

}  // namespace

std::unique_ptr<PlotLink> make_run_plot_link(PDEData& run) { return std::make_unique<RunPlotLink>(run); }
