/*
 * Carries out one write of an export: the kind picks the exporter, with the common plot setup run
 * first except for a restart. The exporter's result is dropped, so the caller does not learn here
 * whether a file was written.
 */
#include "output/transfer/data_export.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "output/plots/plot_kinds.h"
#include "output/transfer/cdf_writer.h"
#include "run/pde_data.h"

DataExport::DataExport(int k, PDEData* r) {
    Plot_init(k, r);
    // Without a run the threshold keeps its default, 1e-15.
    if (r) sp_cutoff = r->sp_cutoff;
}

// Defined here, where CDF is complete: the header only forward-declares it, and unique_ptr cannot
// delete an incomplete type.
DataExport::~DataExport() = default;

// CDF, TABLE and TRANSFER exports count their writes in plot_setup; a RESTART export counts its own,
// which number its files.
void DataExport::do_plot(bool draw, Evaluator& first, Evaluator& second) {
    TRACE_OWNED("DataExport::do_plot", thread_index);
    switch (kind) {
        case plot_kind::cdf:
            plot_setup(draw, first, second);
            cdf_export(first);
            break;
        case plot_kind::table:
            plot_setup(draw, first, second);
            table_export(first);
            break;
        case plot_kind::transfer:
            plot_setup(draw, first, second);
            transfer_export(first);
            break;
        case plot_kind::tecplot:
            plot_setup(draw, first, second);
            tecp_export(first);
            break;
        case plot_kind::vtk:
            plot_setup(draw, first, second);
            vtk_export(first);
            break;
        case plot_kind::vtk_linear:
            plot_setup(draw, first, second);
            vtklin_export(first);
            break;
        case plot_kind::restart:
            // Counted before the write, so a counter at 0 gives file number 1.
            ++draw_count;
            restart_export(first);
            break;
        default: unknown_kind();
    }
    run->check_interrupt();
}
