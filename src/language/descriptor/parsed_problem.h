// ParsedProblem: what the EQUATIONS, CONSTRAINTS, INITIAL VALUES and control actions of
// a descriptor write into the run context: the equation list and its groups, the
// group sequences the solver shells walk, the constraints, the initial values and
// rates, the open REPEAT loops, the optimiser's objective and design variables, and
// the place of END. It is part of the run's parse record.
#pragma once

#include <cstdint>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/text_loc.h"
#include "language/descriptor/loop_stack.h"
#include "language/expressions/tree_vector.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"

struct Tree;

// The optimiser's part of the job: the MINIMIZE or MAXIMIZE objective and the VS list.
struct ParsedOptimiser {
    static constexpr double kNoBound = 1e300;

    ~ParsedOptimiser();
    // The position of a definition in the design variables, 0 when it is none: being
    // listed here is what marks a definition as a design variable.
    int position_of(int definition) const { return definitions.find(definition); }

    bool active = false;
    Tree* objective = nullptr;    // owned
    int32_t direction = 0;        // 0 minimise, 1 maximise
    bool started = false;         // set for the later parses of the same run
    LVector definitions;          // per design variable: its definition number
    DVector start;
    DVector step;
    DVector lower;
    DVector upper;
    DVector trial;                // the optimiser's current trial values
    LVector bounded;              // positions of the design variables with bounds
};

struct ParsedProblem {
    // The stage count of an optimisation run: it keeps staging until the optimiser stops.
    static constexpr int32_t kOptimiserStages = 268435455;

    ParsedProblem();
    ~ParsedProblem();
    ParsedProblem(const ParsedProblem&) = delete;
    ParsedProblem& operator=(const ParsedProblem&) = delete;

    // Formulas::define_initial_value: a value tree goes to the initial values, a rate
    // tree to the initial rates (either grows by 8 as needed); an earlier tree of the
    // variable is freed. A rate marks the variable as having an initial rate.
    void define_initial_value(int variable, Tree* tree, bool is_rate);

    EquationList equations;
    // The boundary conditions and BC sets of the BOUNDARIES section; the formulation
    // takes them over with the equations.
    BCSetTable bc_sets;
    EquationGroupTable groups;
    NVector group_sequence;       // main, THEN and FINALLY groups in order of appearance
    NVector initial_groups;       // the INITIAL EQUATIONS groups
    NVector iteration_groups;     // groups inside START_ITERATION ... END_ITERATION
    bool lagrangian = false;
    int32_t equation_count = 0;   // equations filed, component equations counted
    NVector constraint_equations;
    int32_t constraint_count = 0;

    TreeVector initial_values;    // per variable
    TreeVector initial_rates;     // per variable: the initial time derivative
    BVector has_initial_rate;
    TextLoc first_rate_place;     // where the first initial rate was given
    Tree* initial_eigenvalue = nullptr;
    NVector resolves;             // FIT records of the RESOLVE requests
    NVector fronts;               // FIT records of the FRONT requests

    LoopStack loops;              // the open REPEAT loops
    BStringVector sum_names;      // the SUM index names
    TextLoc end_place;            // END of the descriptor

    ParsedOptimiser optimiser;
};
