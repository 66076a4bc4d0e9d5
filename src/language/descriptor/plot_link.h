// PlotLink: what the PLOTS, MONITORS and HISTORIES actions need of the run they parse
// for: its plot, plot-base and plot-time lists, the plot numbers of each section, the
// plot defaults of SELECT, and the few facts of the run and program the clauses read.
// The run context implements it; the parse context hands it out
// (ParseContext::plot_link). The plots belong to the run from the moment they are listed.
#pragma once

#include <memory>

#include "baselib/runtime/bstring.h"
#include "baselib/numerics/points.h"

class NVector;
class PDEData;
class Plot;
class PlotBaseList;
class PlotList;
class PlotTimeList;
struct PlotSelectors;

// The run's plot-number lists, one per section kind.
enum class PlotSection { monitors, plots, exports, histories, stage_histories };

class PlotLink {
public:
    virtual ~PlotLink() = default;

    // The run context handed to new plots and plot bases (may be null in tests).
    virtual PDEData* run() = 0;
    virtual PlotList& plots() = 0;
    virtual PlotBaseList& plot_bases() = 0;
    virtual PlotTimeList& plot_times() = 0;
    virtual NVector& section_list(PlotSection which) = 0;
    virtual const PlotSelectors& plot_selectors() = 0;
    // The desktop program, which shows every plot in a pane of its own.
    virtual bool desktop() const = 0;
    // The restart file of EXPORT RESTART: the descriptor name with the restart suffix.
    virtual BString restart_file_name() const = 0;
    // Into the run's critical times, kept ascending and each time once.
    virtual void insert_critical_time(double time) = 0;
    // The eigenvalue summary of a modes run, when none is set yet; false when one is.
    virtual bool take_summary(std::unique_ptr<Plot>& summary) = 0;

    // ---- the domain, for the ON clauses (0: no such name or tag) ----

    // Every region's bounding box, computed by the PLOTS head for ON REGION.
    virtual void bound_regions() = 0;
    virtual int find_loop(const BString& name) = 0;
    virtual int find_region_name(const BString& name) = 0;
    virtual int find_region_tag(int tag) = 0;
    virtual int region_count() = 0;
    // The bounding box of a region, as the PLOTS head computed it.
    virtual DRect3 region_box(int region) = 0;
    virtual int find_sheet_name(const BString& name) = 0;
    virtual int find_layer_name(const BString& name) = 0;
    // The extrusion surfaces of a 3D domain.
    virtual int surface_count() = 0;
};
