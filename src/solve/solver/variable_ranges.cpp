// The variable ranges: one error scale per field variable and per global, taken from
// the solution before each measure, time step and assembly.
#include "solve/solver/measure.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/solver/solution_set.h"

namespace {

// Variables are numbered from 1, with the globals following the fields. Returns null without a
// parse link or for a number outside the table, and both callers then go on as if no threshold was
// given.
const VariableSettings* settings_of(PDEData& run, int number) {
    if (!run.parse_link) return nullptr;
    const DefinitionRecord& definitions = *run.parse_link->definitions();
    return number >= 1 && number < static_cast<int>(definitions.variables.size()) ? &definitions.variables[number]
                                                                                  : nullptr;
}

// The unknown-range error, at the declaration of the variable when it has one.
[[noreturn]] void unknown_range(PDEData& run, int number, const std::string& message) {
    // The place of the named declaration is used first. Without a parse link, a name for the
    // number or a place for the name, the error is raised without one.
    if (run.parse_link) {
        const NamedVarList& names = run.parse_link->record().named_variables;
        if (number >= 1 && number <= names.count() && names[number].place) names[number].place->parse_error(message.c_str());
    }
    parse_error(message.c_str());
}

// The error limit of the spatial measure: XERRLIM when given, else ERRLIM.
double spatial_limit(const PDEData& run) { return run.xerrlim > 0 ? run.xerrlim : run.errlim; }

struct Spread {
    // The limits start crossed, so a spread that took in no value keeps high below low.
    double sum = 0, low = 1e300, high = -1e300;
    int count = 0;
};

Spread nodal_spread(const CompMesh& mesh, const DVector& values) {
    Spread s;
    for (int j = 1; j <= mesh.nodecoflist.length(); ++j) {
        const LVector& map = mesh.nodecoflist[j];
        for (int n = 1; n <= mesh.nnodes; ++n) {
            const int k = n <= map.length() ? map[n] : 0;
            // A node with no entry in the map, or with an entry outside the values, adds nothing
            // to the sum or the limits.
            if (k < 1 || k > values.length()) continue;
            const double u = values[k];
            s.sum += std::fabs(u);
            s.low = std::min(s.low, u);
            s.high = std::max(s.high, u);
        }
    }
    s.count = mesh.nodecoflist.length() * mesh.nnodes;
    return s;
}

}  // namespace

namespace Measure {

void get_urange(PDEData& run, const SolutionSet& set) {
    const int fields = set.values.length();
    run.urange.resize(fields);
    run.umean.resize(fields);
    const CompMesh& mesh = *run.comp_mesh;
    for (int v = 1; v <= fields; ++v) {
        const Spread s = nodal_spread(mesh, set.values[v]);
        // The count covers node slots, including skipped ones, so it can be positive with no value
        // read; the test of high against low then gives 0 instead of -2e300.
        const double spread = s.count > 0 && s.high >= s.low ? s.high - s.low : 0;
        const double mean = s.count > 0 ? s.sum / s.count : 0;
        const VariableSettings* settings = settings_of(run, v);
        double scale = 0;
        if (settings && settings->threshold_set) {
            // The threshold is a floor under the spread: with threshold 0.5, a spread of 0.2 gives
            // 0.5 and a spread of 3 gives 3.
            scale = std::max(settings->threshold, spread);
        } else {
            // A nearly constant field still gets a usable scale: values all at 50 have spread 0
            // and scale 5. The mean is of magnitudes, so opposite signs do not cancel.
            scale = std::max(0.1 * mean, spread);
            // Only a variable with a moving coordinate must have a known range here; other fields
            // near zero go on to the fallback below.
            if (scale < 1e-14 && mean < 1e-14 && settings && settings->moving_coordinate > 0)
                unknown_range(run, v, format_text("Variable %s has unknown range\nProvide a Threshold clause ()\nto quantify error estimates.",
                                                  run.parse_link->record().named_variables[v].name.c_str()));
        }
        // The error limit gives a second floor, which can exceed even a given threshold: mean 1000
        // with limit 0.002 gives 2, over a scale of 0.5.
        double range = std::max(mean * spatial_limit(run), scale);
        if (range == 0) range = 1;
        run.urange[v] = range;
        run.umean[v] = mean;
    }
    // In an eigenvalue run all fields share the largest range, so 2 and 5 become 5 and 5. The
    // means stay separate.
    if (run.eigenvalue && fields > 0) {
        double largest = 0;
        for (int v = 1; v <= fields; ++v) largest = std::max(largest, run.urange[v]);
        run.urange.fill(largest);
    }
}

void get_grange(PDEData& run, const DVector& globals) {
    const int count = globals.length();
    // The field count comes from the run's own solution set and offsets the lookup: with 3 fields,
    // global 1 is variable number 4.
    const int fields = run.uset ? run.uset->values.length() : 0;
    run.grange.resize(count);
    run.gmean.resize(count);
    for (int g = 1; g <= count; ++g) {
        const double magnitude = std::fabs(globals[g]);
        const VariableSettings* settings = settings_of(run, fields + g);
        double range = std::max(magnitude, settings && settings->threshold_set ? settings->threshold : 0.0);
        if (range == 0) {
            // Zero is left only when the global is zero and no positive threshold is set. A
            // time-dependent run raises the error; any other takes 1.
            if (run.time_dependent)
                unknown_range(run, fields + g, "Variable has unknown range\nProvide a Threshold clause ()\nto quantify error estimates.");
            range = 1;
        }
        run.grange[g] = range;
        run.gmean[g] = magnitude;
    }
}

void get_range(PDEData& run, const SolutionSet& set) {
    get_urange(run, set);
    get_grange(run, set.globals);
}

}  // namespace Measure
