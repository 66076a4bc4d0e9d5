// The run stages of a job: functions over the run context that the state machine calls,
// one per job state, each returning the next job state. They carry class-style names
// (Control::do_parse) and belong to the subsystems that do the work; a stage whose
// subsystem is not built yet raises a fatal error naming it ("... is not available in
// this build"), which ends the run through PDEDone and PDEClose.
//
// The state machine reaches the stages through run_stages(), a table that starts with
// the Control functions; tests put their own stages in it.
#pragma once

class BString;
class PDEData;

namespace Control {

// Reads the descriptor: PDEParsed, PDEBatchrun for a BATCH list, PDEDone with the
// parse-only switch P, PDEClose when the descriptor cannot be opened.
int do_parse(PDEData& run);
// The end of a successful parse: numbers the monitors and plots for panes and for the
// plot file, binds them to the panes of the job's plot panel with their captions and,
// in the first stage, creates the panel and writes the plot file's header. The
// plotting subsystem supplies it.
void initialize_plots(PDEData& run);
// The caption of an eigenvalue run's pane: the title, then " #" and the mode number
// for a mode from 1 on.
void eig_caption(PDEData& run, int mode, int pane, const BString& title);
BString eig_caption_text(int mode, const BString& title);
int do_gridgen(PDEData& run);
// The start of a minimisation or maximisation run: the tolerances (OPTERRLIM, else the
// active error limit times 1e-4), the first simplex and the parameters of the first
// trial. Later trials pass through without a change.
void do_optimize(PDEData& run);
// After a solved trial: the objective there, the search advanced and the parameters of
// the next trial. A converged search is solved once more at its best vertex; false
// after that solve. An objective that is not finite ends the run.
bool do_nextoptimize(PDEData& run);
// The parameters of the optimisation variables from the search's next trial point.
void get_optvars(PDEData& run);
// Before a parse: the first parse of a run clears the search; a later one is given the
// search's variables and trial values, so that the re-declared variables take them.
void seed_optimiser(PDEData& run);
// After a parse: the job runs a search when the descriptor asks for one.
void note_optimisation(PDEData& run);
int do_analyze(PDEData& run);
int do_runjob(PDEData& run);
int do_finalplots(PDEData& run);
int do_nextstage(PDEData& run);
int do_stop(PDEData& run, int state);
// "END %s %s" to the job log and the debug file; closes the plot file. PDEIdle.
int do_close(PDEData& run);
// The restart TRANSFER file of a solved run (the script name + "_restart.xfr").
void write_restart(PDEData& run);
// The eigenvalue file of a modes run: the run header and each mode's eigenvalue, in
// name_eigen.txt (stage 0 or less) or name_eigen_<stage>.txt. "Can't open Eigenvalue
// File" when it cannot be written.
void eig_write(PDEData& run, int stage);
// The options line of the job log (workers, order, the variables' orders, the solver)
// and its LOG line in the debug file.
void log_options(PDEData& run);

// The stage's error limits (active, spatial, temporal), order, regrid switch and cell
// limit: the values of their definitions at the current stage, else the selectors'.
// An order that is not a whole number from 1 to 3 is refused at its definition.
void check_select_override(PDEData& run);
// The order each field variable asks for ("vorder", with "vcofnum" and "vbasisid") and
// the order it runs at against the active order; the highest order asked for (the
// active order when there are no variables).
int order_selection(PDEData& run);
// The order a variable runs at, and whether that is below the active order.
struct OrderChoice {
    int effective = 0;
    bool mixed = false;
};
OrderChoice order_choice(int requested, int active, bool quadratic_limit);
// The effective orders and the mixed-order flag against the current active order.
void effective_orders(PDEData& run);
// The grid stage's order: the active order becomes order_selection's result, and the
// effective orders follow it, so that the mesh is numbered at the order assembled.
void settle_order(PDEData& run);
// The run's sizes: the regrid limit, the solved-value vectors, the solution sets of
// the problem's kind, the status word and the steady status table, and the solver
// defaults (CHANGELIM, ENDTIME, OVERSHOOT, DEGRADECG) where the descriptor left them unset.
void sizes(PDEData& run);
// The mesh's link list of the run's coefficient vectors: one entry per variable in a
// steady run (named as the variable), six in a time-dependent one (u.P, u.N, u.M, u.L,
// u.T, u.TN), one per variable and eigenvector set in a modes run (u#1, u#2, ...).
void ulinks(PDEData& run);
// The stored initial mesh of an earlier run ("NO AUTOREAD" in the debug file when
// AUTOMESH is off or STAGEGRID on); it is not read in this build.
void stored_initial_mesh(PDEData& run);
// The stored initial mesh of a generated mesh; not written in this build.
void mesh_dump(PDEData& run);
// The per-region reconnection switches of the run (swaplegs ... recenternodes) and
// anyreconnect, from the domain's regions when the descriptor reconnects.
void reconnection_lists(PDEData& run);

}  // namespace Control

struct RunStages {
    int (*parse)(PDEData&) = Control::do_parse;
    int (*gridgen)(PDEData&) = Control::do_gridgen;
    void (*optimize)(PDEData&) = Control::do_optimize;
    int (*analyze)(PDEData&) = Control::do_analyze;
    int (*runjob)(PDEData&) = Control::do_runjob;
    int (*finalplots)(PDEData&) = Control::do_finalplots;
    int (*nextstage)(PDEData&) = Control::do_nextstage;
    int (*stop)(PDEData&, int) = Control::do_stop;
    int (*close)(PDEData&) = Control::do_close;
    void (*write_restart)(PDEData&) = Control::write_restart;
};

// The stages the state machine calls.
RunStages& run_stages();
