/*
 * Forwards each gauge call to the job window with the run it holds by reference, which must
 * outlive it.
 */
#include "run/run_mesh_gauge.h"

#include "run/job_window.h"

void RunMeshGauge::start(const char* caption, int maximum) {
    job_window::progress_start(run_, caption, maximum, false);
}

void RunMeshGauge::increment(int step) { job_window::progress_increment(run_, step); }

void RunMeshGauge::update(int value) { job_window::progress_update(run_, value); }

void RunMeshGauge::idle() { job_window::progress_idle(run_); }
