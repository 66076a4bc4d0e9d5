// Optimizer: the downhill-simplex search of a MINIMIZE or MAXIMIZE run. The job thread
// owns it so that the search outlives the run context of each trial; every trial is one
// stage of the run: current() gives the point to solve at, next() takes the objective
// value found there. The search works in scaled coordinates (a value divided by its
// variable's scale) and always minimises: the parse negates a MAXIMIZE objective.
#pragma once

#include <cstdint>

#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"

struct ParsedOptimiser;

class Optimizer {
public:
    // Phases of the search.
    static constexpr int kEvaluate = 1;   // the vertices still to be evaluated
    static constexpr int kReflect = 2;
    static constexpr int kExpand = 3;
    static constexpr int kContract = 4;
    static constexpr double kInitialStep = 0.5;   // in scaled coordinates

    // Clears indices, counts, flags, the phase and the lengths of every vector.
    void reset();
    // The variables of the search from the parse: parameters, starts, scales, ranges.
    void take_variables(const ParsedOptimiser& parsed);
    // The first simplex about the start point; a search started once keeps its simplex.
    void start(double function_tolerance, double point_tolerance);
    // Orders the vertices and gives the next trial point in the variables' own units.
    void current(DVector& point);
    // Advances the search with the objective value of the last trial point.
    void next(double f);
    // Converged, judged on the ordering made by the last current(): only once every
    // vertex has a value.
    bool converged() const;
    // The best vertex found, in the variables' units, clamped to their ranges.
    void best(DVector& point) const;

    // The downhill-simplex coefficients.
    double reflection = 0.9;
    double contraction = 0.6;
    double expansion = 1.8;
    double shrink_moved = 0.5;
    double one_plus_reflection = 1.9;
    double one_minus_contraction = 0.4;
    double one_minus_expansion = -0.8;
    double shrink_best = 0.5;

    int32_t highest = 0;
    int32_t lowest = 0;
    int32_t next_highest = 0;
    int32_t n = 0;                 // variables
    int32_t vertex_count = 0;      // n + 1
    int32_t started_once = 0;
    int32_t countdown = 0;         // the vertex to evaluate next in phase 1
    int32_t skip = 0;              // the vertex the countdown steps over (0: none)
    int32_t repeats = 0;           // the same trial point produced so many times in a row
    double spread = 0;             // squared distance of the highest and lowest vertex
    double unit = 1.0;
    double initial_step = kInitialStep;
    double function_tolerance = 0;
    double point_tolerance2 = 0;
    double highest_value = 0;
    double lowest_value = 0;
    double reflected_value = 0;
    double expanded_value = 0;
    double contracted_value = 0;
    double next_highest_value = 0;
    int32_t started = 0;
    int32_t phase = 0;
    bool maximise = false;
    bool final_trial = false;      // the converged search solves at its best vertex
    DVector values;                // objective value per vertex
    DVector centroid;
    DVector reflected;
    DVector expanded;
    DVector contracted;
    DVector last_point;
    DVector2 simplex;              // n + 1 vertices in scaled coordinates
    LVector variable_ids;          // the parameter of each variable
    DVector current_point;         // in the variables' units
    DVector start_point;
    DVector scales;
    DVector lower;
    DVector upper;
    LVector bounded;               // the variables with a range

private:
    void order();
    // The scaled candidate times the scales, each bounded coordinate within its range.
    void trial_point(const DVector& scaled, DVector& point) const;
    void replace_highest(const DVector& point, double value);
    void shrink();
    // One vertex evaluated: the countdown passes over the skip vertex.
    void count_down();
};
