// Plots of solved runs drawn in the test: the descriptor goes through the parse, grid and
// analysis stages, the steady steps solve it, and a listed plot is drawn as the
// dispatcher draws it; the test reads the records of its page's lists.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "drawing/drawing_fixture.h"
#include "drawing/fdrawing.h"
#include "output/plots/plot.h"
#include "output/plots/plot_list.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/steady_fixture.h"

namespace drawn_plot {

using drawing_test::Record;

// The unit square with u = x^2 + 3y^2 on its border (and inside, solved exactly).
inline const char* const kSquare =
    "  REGION 1\n    START(0,0) VALUE(u)=x^2+3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

inline std::string job(const std::string& select, const std::string& boundaries, const std::string& plots) {
    return "TITLE 'plots'\nSELECT\n  NGRID=4\n  DIRECT=ON\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  k = 1\nEQUATIONS\n  div(k*grad(u)) = 8\nBOUNDARIES\n" + boundaries +
           "PLOTS\n" + plots + "END\n";
}

inline std::string text_of(const Record& r) {
    std::string text;
    for (uint32_t word : r.data)
        for (int b = 0; b < 4; ++b)
            if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) text += c;
    return text;
}

class DrawnPlotJob : public steady_fixture::SteadyJob {
protected:
    // Runs the descriptor, solves it and hands the run to the look.
    void solved(const std::string& text, const std::function<void(PDEData&)>& look) {
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            steady_fixture::prepare(run);
            InitialVal::initial_val(run, 0);
            {
                fit_fixture::BoundEvaluator bound(run);
                CGSolve::do_linear(run, true, bound.e, 1);
            }
            look(run);
        }))) << analysis_fixture::raised();
    }
    // Plot n drawn once; the records of list (1 the data list, 2 the labels).
    static std::vector<Record> drawn(PDEData& run, int n, int list = 1) {
        Plot& plot = run.plots->at(n);
        {
            fit_fixture::BoundEvaluator first(run);
            fit_fixture::BoundEvaluator second(run);
            plot.do_plot(false, first.e, second.e);
        }
        return records(plot, list);
    }
    static std::vector<Record> records(Plot& plot, int list) {
        return drawing_test::display_records(*plot.drawing->page->list(list));
    }
};

}  // namespace drawn_plot
