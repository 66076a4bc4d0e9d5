// PlotMesh::linearize: straight sub-cells for curved or higher-order plot cells.
#include "output/plots/plot_mesh.h"

#include "baselib/runtime/error_raisers.h"

void PlotMesh::linearize(const BasisDesc&) { exec_error("Plot mesh linearisation is not available in this build."); }
void PlotMesh::linearize1(int) { exec_error("Plot mesh linearisation is not available in this build."); }
void PlotMesh::linearize2(int) { exec_error("Plot mesh linearisation is not available in this build."); }
