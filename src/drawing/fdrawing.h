// FDrawing: the front end's drawing, the one plots and the run's status views draw into.
// It adds the operations that move a finished page into view: swapping or merging the
// freshly written load lists into the display lists, repainting the pane, exploding a
// pane, marking it rotatable, and exporting the page as a graphic file. The window work
// goes through the job window services (run/job_window.h), which each program supplies:
// the batch program has no windows, so repaints and explodes do nothing there, and only
// the vector exports (EPS, SVG) write files; the desktop program writes them on its main
// thread and the bitmaps (PNG, JPEG) from the connected pane.
#pragma once

#include <cstdint>

#include "drawing/drawing.h"

class FDrawing : public Drawing {
public:
    // A drawing without a window and a style (FDrawing1).
    FDrawing();
    // A drawing connected to a plot window, with its style (FDrawing2).
    FDrawing(void* window, PlotStyle* plot_style);

    // Lets go of the pane before the page is freed.
    ~FDrawing() override;
    FDrawing(const FDrawing&) = delete;
    FDrawing& operator=(const FDrawing&) = delete;

    // Binds the drawing to a plot window of the job's plot panel.
    void connect(void* window, void* plot_panel = nullptr) {
        Drawing::connect(window);
        panel = plot_panel;
    }
    // Repaints the connected pane (waits for the main thread).
    void redraw() override;
    // The load lists become the display lists: at once on the main thread, else through
    // task 43 and a wait; then the pane is repainted.
    void swap_redraw();
    // The load lists are appended to the display lists through task 44 and a wait (run
    // at once on the main thread, which cannot wait for itself); then the pane is
    // repainted.
    void merge_redraw();
    // Shows the connected pane alone, enlarged; does not wait.
    void explode();
    // Marks the side panel's mesh pane (pane 0) as one the user may turn.
    void setrotatable(bool flag);
    // Writes the page as a graphic file: kinds 2 (EPS) and 3 (SVG) through the page
    // writer, kind 1 nothing, the bitmap kinds (4 PNG, 5 JPEG) from the connected pane.
    // False when this program writes no file of the kind (the batch program's bitmaps).
    bool exportplot(const char* file, int kind, int width, int pen_width);

    void* panel = nullptr;      // the job's plot panel; none until connected
    int16_t owner_thread = 0;   // the thread that made the drawing; tasks go in its name
};
