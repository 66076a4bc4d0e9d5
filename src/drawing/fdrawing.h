// FDrawing: the front end's drawing, the one plots and the run's status views draw into.
// It adds the operations that move a finished page into view: swapping or merging the
// freshly written load lists into the display lists, repainting the pane, exploding a
// pane, marking it rotatable, and exporting the page as a graphic file. The batch
// program has no windows: repaints, explodes and rotation marks do nothing, and only the
// vector exports (EPS, SVG) write files.
#pragma once

#include <cstdint>

#include "drawing/drawing.h"

class FDrawing : public Drawing {
public:
    // A drawing without a window and a style (FDrawing1).
    FDrawing();
    // A drawing connected to a plot window, with its style (FDrawing2).
    FDrawing(void* window, PlotStyle* plot_style);

    void connect(void* window) { Drawing::connect(window); }
    // The batch program has no pane to repaint.
    void redraw() override {}
    // The load lists become the display lists: at once on the main thread, else through
    // task 43 and a wait.
    void swap_redraw();
    // The load lists are appended to the display lists through task 44 and a wait (run
    // at once on the main thread, which cannot wait for itself).
    void merge_redraw();
    void explode() {}
    void setrotatable(bool) {}
    // Kinds 2 (EPS) and 3 (SVG) write the page on the calling thread (Drawing::export_page);
    // kind 1 writes nothing, and the bitmap kinds (4 PNG, 5 JPEG) need a window.
    void exportplot(const char* file, int kind, int width, int pen_width);

    int16_t owner_thread = 0;   // the thread that made the drawing; tasks go in its name
};
