// Creep: the downhill-simplex (Nelder-Mead) minimiser over a vector of parameters. A
// derived class supplies the objective; minimize moves a simplex of n + 1 parameter
// vectors towards a minimum with fixed reflection (0.9), expansion (1.8), contraction
// (0.6) and shrink (0.5) factors, until the evaluation budget is spent or the spread of
// the vertex values or the size of the simplex falls within its tolerance.
//
//     struct Fit : Creep {
//         double objective(const DVector& p) override { return (p[1] - 3) * (p[1] - 3); }
//     };
//     double spread = fit.minimize(start, 200, 1.0, 1e-12, 1e-12);   // start holds the best point
#pragma once

#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"

class Creep {
public:
    Creep();
    virtual ~Creep() = default;
    Creep(const Creep&) = delete;
    Creep& operator=(const Creep&) = delete;

    // The value to be minimised at a parameter vector of length n.
    virtual double objective(const DVector& point) = 0;

    // Minimises from the start point, writes the best vertex of the last ranking back into
    // it and returns the spread (highest less lowest vertex value). The budget is tested
    // after each whole step, so a run makes at least the n + 1 start evaluations and one
    // step. An empty start point is evaluated once and returned as it is.
    double minimize(DVector& point, int max_evaluations, double step, double value_tolerance,
                    double size_tolerance);

    int evaluations = 0;   // 1 at the start of a run, plus one per objective call
    double size = 0;       // during a run the squared distance of the highest and lowest
                           // vertex; at the end its square root
    double spread = 0;
    double lowest = 0;
    DVector values;        // the objective at each vertex, 1..n + 1
    DVector centroid;      // of all vertices but the highest
    DVector reflected;
    DVector expanded;
    DVector contracted;
    DVector2 simplex;      // the n + 1 vertices

private:
    double evaluate(const DVector& point);
    // Moves the highest vertex towards a minimum: reflection, expansion, contraction or
    // shrink. Returns the highest value as the step leaves it for the stopping test.
    double step_once(int n, int hi, int lo, double h, double second);
};
