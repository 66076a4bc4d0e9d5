// Labelled curves and contour bands: curves drawn in axis space with short labels
// placed along them away from the labels already drawn, and triangles painted in the
// colour bands of a level list. Drawing declares the operations (curve_xy,
// curve_points, curve_labeled, curve_masked, axis_points, labeled_poly,
// paint_triangle); this header holds what their callers pass besides points.
//
//     DPoint2Vector placed;                      // shared by every curve of one plot
//     d.curve_points(line, placed, "a");         // the line, and "a" somewhere on it
//     d.paint_triangle(p1, p2, p3, levels, false, v1, v2, v3);
//
// Label positions are drawn from the drawing's label_random generator (the job's, so
// that a run gives the same pictures every time), or the process's when none is set.
#pragma once

#include <cstdint>

// The bytes of a curve mask, one per point.
namespace curve_mask {
constexpr uint8_t kSkip = 0;      // leaves the point out and ends the current run
constexpr uint8_t kTake = 1;      // takes the point (so does every other byte)
constexpr uint8_t kLast = 3;      // takes the point and ends the run after it
}  // namespace curve_mask

// Label placement: the tries per label, and the squared distance in text heights that
// ends them (labels keep about 1.4 text heights apart where they can).
constexpr int kLabelTries = 10;
constexpr double kLabelSpacing2 = 2;
