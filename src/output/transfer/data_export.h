// DataExport: the plot kinds 13 to 19, whose drawing operation writes a data file (text
// table, netCDF, Tecplot, VTK, TRANSFER, restart) instead of drawing. The descriptor's
// export forms make one like any other plot and list it in the run's export list; the
// exporters add their own members with the writers.
#pragma once

#include "output/plots/plot.h"

class DataExport : public Plot {
public:
    // The export forms construct with kind 0 and set the kind from the header word.
    DataExport(int kind, PDEData* run);
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;
};
