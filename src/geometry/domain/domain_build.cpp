// The 2D build of the grid stage: the common analysis, the jump edges, the domain
// review that DEBUG DOMAIN or a review run asks for, the check that every history
// point lies in the domain, and the run's table of active variables.
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "geometry/domain/domain.h"
#include "output/plots/plot.h"
#include "output/plots/plot_list.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/evaluator.h"

namespace {

// A history point this close to an edge, as a share of the domain's size, is in.
constexpr double kHistoryReach = 0.01;

// The number a message shows for a region: its tag, else its base, else its number.
int shown_number(const Region& r) { return r.tag > 0 ? r.tag : r.base > 0 ? r.base : r.number; }

}  // namespace

int Domain::build_2d_domain(Evaluator& evaluator, const DomainFormulas& formulas) {
    TRACE_OWNED("Domain::build_2d_domain", owner);
    domain_analysis2(evaluator, formulas);
    BCSetTable none;
    map_jumps2(formulas.bc_sets ? *formulas.bc_sets : none);
    review_domain();
    check_history_points(evaluator);
    periodic_edges();
    fill_varactive(true);
    return 1;
}

void Domain::review_domain() const {
    if (!run || (!run->domain_review && !run->getdbflag("DOMAIN"))) return;
    TRACE_OWNED("Domain::review_domain", owner);
    FDrawing* drawing = run->status_drawing.get();
    if (drawing) drawing->explode();
    for (int r = 1; r <= regions.count(); ++r) {
        const Region& region = regions[r];
        if (region.kind != includereg) continue;
        const int shown = shown_number(region);
        if (drawing) {
            drawing->select_list(1);
            show_region(*drawing, r, true);
            std::string title = region.name.empty() ? format_text("Region %d", shown)
                                                    : format_text("Region %d %s", shown, region.name.c_str());
            drawing->print_xy(title.c_str(), 0, 0);
            drawing->redraw();
        }
        std::string message = region.name.empty() ? format_text("Region %d", shown)
                                                  : format_text("Region %d\n%s", shown, region.name.c_str());
        run->pause_quit(message.c_str(), true);
    }
    if (drawing) {
        // The frame's axes and their titles come with the drawing's axes; until then the
        // domain's box is the window.
        const DRect3& box = bounds.box;
        drawing->select_list(1);
        drawing->set_window(DRect2{box.x0, box.y0, box.x1, box.y1}, true);
        show_domain(*drawing, -1, false);
        drawing->redraw();
    }
    run->pause_quit("Domain Boundaries", true);
}

void Domain::check_history_points(Evaluator& evaluator) {
    TRACE_OWNED("Domain::check_history_points", owner);
    if (!run || !run->plots) return;
    const double reach = kHistoryReach * bounds.max_range;
    auto in_domain = [&](const DPoint3& p) {
        if (find_region(p.x, p.y) || find_region(p.x, p.y + bounds.fuzz) || find_region(p.x, p.y - bounds.fuzz))
            return true;
        DPoint3 foot;
        for (int e = 1; e <= edges.count(); ++e)
            if (edges[e].distance_to(p, foot, 0) <= reach) return true;
        return false;
    };
    for (int h : run->history_list) {
        const Plot& history = run->plots->at(h);
        for (int k = 1; k <= history.at_exprs.count(); ++k) {
            DPoint3 at;
            evaluator.eval_point(at, history.at_exprs[k], 2);
            if (in_domain(at)) continue;
            std::string point = format_text("\n(%g,%g)", at.x, at.y);
            history.statement_loc.parse_error("History point is outside domain.", point.c_str(),
                                              "\nClick 'Controls|Domain Review' to examine domain.");
        }
    }
}
