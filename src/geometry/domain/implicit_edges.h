// What the descriptor's CURVE segments need of the domain beyond the edge constructors
// (Edge::make_implicit_edge and its companions in edges.h, built in implicit_edges.cpp).
#pragma once

class Domain;
class PlanEvaluator;

// The evaluator of the run that owns the domain, through which its implicit curves are
// traced while the descriptor is read; null for a domain without a run.
PlanEvaluator* run_curve_evaluator(const Domain& domain);
