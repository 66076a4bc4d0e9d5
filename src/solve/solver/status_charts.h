// The solver's pushes to the side panel's charts that steady, time and modes runs share.
#pragma once

#include "run/job_window.h"
#include "run/pde_data.h"

// The node and cell counts of the run's mesh, as the next step of the Nodes/Cells chart.
inline void push_mesh_sizes(PDEData& run) {
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    job_window::status_push_step(run, job_window::StatusChart::kNodes, 0, nodes);
    job_window::status_push_step(run, job_window::StatusChart::kNodes, 1, cells);
    job_window::status_sync(run, job_window::StatusChart::kNodes);
}
