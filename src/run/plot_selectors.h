// PlotSelectors: the SELECT settings of a run that its plots take as their defaults
// (Plot::Plot_init), that choose the sample counts of new plot bases, and that the plot
// set-up reads. Control::preset puts them back to these defaults before each parse;
// the selector table writes them.
#pragma once

#include <cstdint>

#include "output/plots/plot_view.h"

struct PlotSelectors {
    // Sample counts of new plot bases.
    int32_t contour_grid = 101;      // "CONTOURGRID": contour plots, TABLE and TRANSFER exports
    int32_t surface_grid = 101;      // "SURFACEGRID": the other 2D value plots
    int32_t vector_grid = 71;        // "VECTORGRID"
    int32_t elevation_grid = 401;    // "ELEVATIONGRID"
    int32_t cdf_grid = 101;          // "CDFGRID"
    // Defaults of every new plot.
    int32_t contours = 32;           // "CONTOURS"
    int32_t log_limit = 15;          // "LOGLIMIT"
    int32_t pen_width = 0;           // "PENWIDTH"
    bool no_tips = false;            // "NOTIPS"
    bool no_tags = false;            // "NOTAGS"
    bool painted = false;            // "PAINTED"
    bool print_merge = false;        // "PRINTMERGE"
    bool show_minmax = true;         // the inverse of "NOMINMAX"
    bool thermal_colors = true;      // "THERMAL_COLORS"; "SPECTRAL_COLORS" stores the inverse
    int32_t font_family = 0;         // "SERIF" 1, "SANSERIF" 0
    int32_t font_style = 0;          // bits: "BOLD" 4, "ITALIC" 2
    PlotView view;                   // "VIEWPOINT", "VIEWANGLE": the view of plots without their own
    // Defaults of the mesh and 2D plots.
    bool paint_grid = true;          // "PAINTGRID"
    bool paint_regions = false;      // "PAINTREGIONS"; "PAINTMATERIALS" stores the inverse
    bool plot_integrate = true;      // "PLOTINTEGRATE"
    bool vtk_vectors = true;         // "VTK_VECTORS"
    // Monitors are written to the plot file too.
    bool hard_monitor = false;       // "HARDMONITOR"
};
