// ZoomBox: the part of a display list's unit square that is shown. The zoom and pan
// controls change it, and every device mapping of the list (on screen and in page
// export) takes it into account; the list's records never change. Zooming goes in
// steps of two, so zoom is a power of two and size its inverse.
#pragma once

struct ZoomBox {
    float zoom = 1;    // magnification
    float size = 1;    // side of the visible square, in unit coordinates
    float x0 = 0;      // lower left corner of the visible square
    float y0 = 0;
    float cx = 0.5f;   // its centre
    float cy = 0.5f;

    // The whole unit square.
    void reset() { *this = ZoomBox{}; }
    // Twice the magnification, centred on the point; the square may reach beyond an edge.
    void zoom_in(float px, float py);
    // Half the magnification (nothing at zoom 1 or less): the larger square is centred on
    // the point, then shifted to lie inside the unit square.
    void zoom_out(float px, float py);
    void zoom_out_centre() { zoom_out(cx, cy); }
    // Moves by a tenth of half the side, stopping exactly at the unit square's edge.
    void pan_left();
    void pan_right();
    void pan_down();
    void pan_up();
};
