// DoPlot: the run-time plot passes of a job. At each reporting point the solver shells
// and run stages hand a plot list to one of these passes, which draws every listed plot
// with two evaluators bound to the current solution, writes the plot file's group of
// records and runs the exports; the history sampler records one point of every history.
// All of them run on the job thread under the run's plot lock.
#pragma once

#include <cstdint>

#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/bstring.h"

class Evaluator;
class PDEData;
class SolutionSet;

namespace DoPlot {

// Draws the listed plots, then writes their group into the plot file. An export in the
// list raises "Export in plotlist" at its statement; a kind that is not drawn raises
// "Plot type not handled in Show_Plots!".
void show_plots(PDEData& run, const NVector& list);
// Draws the listed monitors unless fewer than interval ms have passed since the last
// monitor pass (BUSYMON draws every time); with HARDMONITOR they are written into the
// plot file too. Returns the milliseconds the pass took (0 when nothing was drawn).
uint32_t show_monitors(PDEData& run, const NVector& list, uint32_t interval);
// Runs the listed exports.
void do_exports(PDEData& run, const NVector& list);
// The plot-mesh pass: collects the distinct stale plot bases of the list and, with
// PREPLOT, builds them before the plots are drawn.
void get_mesh_list(PDEData& run, const NVector& list, const char* caption, Evaluator& e);
// The eigenvalue page of a modes run: the run's eigenvalue summary plot (its title, its
// reports once and per mode), or "Eigenvalues:" and one line per mode; with
// write_record its record goes into the plot file.
void eig_list(PDEData& run, bool write_record);
// The monitor and plot passes of a modes run: the eigenvalue page, then each mode's
// copies with the mode current, then the plots of no mode. The plot pass writes one
// group: the page's record and one per listed plot.
void show_eig_monitors(PDEData& run);
void show_eig_plots(PDEData& run);
// One sample of every history of the kind ('T' time, 'S' stage) at the abscissa.
void history_point(PDEData& run, SolutionSet* set, Evaluator& e, char kind, double abscissa);
// "name:  Grid#g  Pn  Nodes=N Cells=C RMS Err=e", or the time form of a
// time-dependent run.
void status_line(const PDEData& run, BString& out);

}  // namespace DoPlot
