/*
 * Checks the square that a zoomed list shows of the unit square. Zooming in doubles the zoom and
 * may leave the square partly outside; panning and zooming out bring it back inside. The side is 1
 * / zoom, and corner and centre have to move together.
 */
#include "drawing/zoom_box.h"

#include <gtest/gtest.h>

namespace {

void expect_box(const ZoomBox& z, float zoom, float size, float x0, float y0, float cx, float cy) {
    EXPECT_FLOAT_EQ(z.zoom, zoom);
    EXPECT_FLOAT_EQ(z.size, size);
    EXPECT_FLOAT_EQ(z.x0, x0);
    EXPECT_FLOAT_EQ(z.y0, y0);
    EXPECT_FLOAT_EQ(z.cx, cx);
    EXPECT_FLOAT_EQ(z.cy, cy);
}

TEST(ZoomBox, ZoomingInCentresOnThePointEvenBeyondAnEdge) {
    ZoomBox z;
    z.zoom_in(0.9f, 0.5f);
    expect_box(z, 2, 0.5f, 0.65f, 0.25f, 0.9f, 0.5f);   // the right edge at 1.15
    z.zoom_in(0.9f, 0.5f);
    expect_box(z, 4, 0.25f, 0.775f, 0.375f, 0.9f, 0.5f);
}

TEST(ZoomBox, PansMoveByATenthOfHalfTheSideAndStopAtTheEdges) {
    struct Case {
        const char* pan;
        float x0, cx, y0, cy;   // after the pan, from zoom_in(0.9, 0.5)
    };
    // The step is 0.1 * 0.25 = 0.025. Going right, the room is 1 - 1.15 = -0.15, which takes x0
    // from 0.65 back to 0.5.
    const Case cases[] = {
        // The room to the right edge is negative: the square moves back inside.
        {"right", 0.5f, 0.75f, 0.25f, 0.5f},
        {"left", 0.625f, 0.875f, 0.25f, 0.5f},
        {"up", 0.65f, 0.9f, 0.275f, 0.525f},
        {"down", 0.65f, 0.9f, 0.225f, 0.475f},
    };
    for (const Case& c : cases) {
        ZoomBox z;
        z.zoom_in(0.9f, 0.5f);
        std::string pan = c.pan;
        if (pan == "right") z.pan_right();
        if (pan == "left") z.pan_left();
        if (pan == "up") z.pan_up();
        if (pan == "down") z.pan_down();
        expect_box(z, 2, 0.5f, c.x0, c.y0, c.cx, c.cy);
    }
    ZoomBox near_edge;
    near_edge.zoom_in(0.26f, 0.5f);   // x0 = 0.01, a step of 0.025
    near_edge.pan_left();
    EXPECT_FLOAT_EQ(near_edge.x0, 0);
    EXPECT_FLOAT_EQ(near_edge.cx, 0.25f);
}

TEST(ZoomBox, ZoomingOutCentresTheLargerSquareThenMovesItInside) {
    ZoomBox z;
    z.zoom_out(0.95f, 0.5f);
    expect_box(z, 1, 1, 0, 0, 0.5f, 0.5f);   // nothing at zoom 1
    z.zoom_in(0.9f, 0.5f);
    z.zoom_out(0.95f, 0.5f);
    expect_box(z, 1, 1, 0, 0, 0.5f, 0.5f);
    z.zoom_in(0.5f, 0.5f);
    z.zoom_in(0.1f, 0.9f);
    // Doubling the side about (0.1, 0.9) gives the corner (-0.15, 0.65), which is then moved to
    // (0, 0.5).
    z.zoom_out_centre();
    expect_box(z, 2, 0.5f, 0, 0.5f, 0.25f, 0.75f);
    z.reset();
    expect_box(z, 1, 1, 0, 0, 0.5f, 0.5f);
}

}  // namespace
