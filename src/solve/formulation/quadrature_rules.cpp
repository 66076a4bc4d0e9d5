// The rule tables: Gauss-Legendre rules on the line, the symmetric triangle rules of
// degree 2, 3, 5 and 7 (the last two Dunavant's), and the tetrahedron rules of degree 3
// and 5 (the last Keast's). The values are held to the digits given here, so the weights
// of a rule sum to 1 only to about 13 digits.
#include "solve/formulation/quadrature_rules.h"

#include <initializer_list>

#include "baselib/runtime/error_raisers.h"

namespace {

// ---- line: the first half of the points (ascending; the rest mirror as 1 - xi) ----

struct LineRule {
    int count;
    std::initializer_list<double> xi;
    std::initializer_list<double> weight;
};

const LineRule kLineRules[] = {
    {2, {0.2113248654052}, {0.5}},
    {3, {0.11270166537926002, 0.5}, {0.27777777777775, 0.44444444444445}},
    {4, {0.06943184420297371, 0.33000947820757187}, {0.1739274225687269, 0.32607257743127305}},
    {5, {0.04691007703067002, 0.23076534494716, 0.5}, {0.118463442528095, 0.239314335249685, 0.284444444444445}},
    {7,
     {0.02544604382861998, 0.129234407200305, 0.2970774243113, 0.5},
     {0.064742483084435, 0.13985269574464, 0.19091502525256, 0.208979591836735}},
    {9,
     {0.015919880246185014, 0.08198444633668, 0.193314283649705, 0.337873288298095, 0.5},
     {0.040637194180785, 0.09032408034743, 0.13030534820147, 0.15617353852, 0.16511967750063}},
};

// ---- triangle and tetrahedron: every point in storage order ----

// The independent coordinates of one point (two on a triangle, three on a
// tetrahedron) and its weight.
struct RulePoint {
    double a, b, c, w;
};

struct SimplexRule {
    int count;
    std::initializer_list<RulePoint> points;
};

constexpr double kThird = 1.0 / 3;
constexpr double kSixth = 1.0 / 6;

// Degree 5: a, b; c, d.
constexpr double t7a = 0.1012865073235, t7b = 0.7974269853531, t7w1 = 0.1259391805448;
constexpr double t7c = 0.4701420641051, t7d = 0.0597158717898, t7w2 = 0.1323941527885;
// Degree 7: a, b; p, q, r; c, d.
constexpr double t13a = 0.0651301029022, t13b = 0.8697397941956, t13w1 = 0.0533472356088;
constexpr double t13p = 0.3128654960049, t13q = 0.0486903154253, t13r = 0.6384441885698, t13w2 = 0.0771137608903;
constexpr double t13c = 0.260345966079, t13d = 0.4793080678419, t13w3 = 0.1756152574332;

const SimplexRule kTriangleRules[] = {
    {3, {{kSixth, kSixth, 0, kThird}, {2.0 / 3, kSixth, 0, kThird}, {kSixth, 2.0 / 3, 0, kThird}}},
    {4,
     {{kThird, kThird, 0, -0.5625},
      {0.6, 0.2, 0, 0.5208333333333334},
      {0.2, 0.6, 0, 0.5208333333333334},
      {0.2, 0.2, 0, 0.5208333333333334}}},
    {7,
     {{t7a, t7a, 0, t7w1},
      {t7b, t7a, 0, t7w1},
      {t7a, t7b, 0, t7w1},
      {t7c, t7d, 0, t7w2},
      {t7c, t7c, 0, t7w2},
      {t7d, t7c, 0, t7w2},
      {kThird, kThird, 0, 0.225}}},
    {13,
     {{t13a, t13a, 0, t13w1},
      {t13b, t13a, 0, t13w1},
      {t13a, t13b, 0, t13w1},
      {t13p, t13q, 0, t13w2},
      {t13r, t13p, 0, t13w2},
      {t13q, t13r, 0, t13w2},
      {t13r, t13q, 0, t13w2},
      {t13p, t13r, 0, t13w2},
      {t13q, t13p, 0, t13w2},
      {t13c, t13c, 0, t13w3},
      {t13d, t13c, 0, t13w3},
      {t13c, t13d, 0, t13w3},
      {kThird, kThird, 0, -0.1495700444677}}},
};

// Keast's rule: a, A; b, B; c, d.
constexpr double k15a = 0.09197107805272303, k15A = 0.724086765841831, k15w1 = 0.07193708377901863;
constexpr double k15b = 0.3197936278296299, k15B = 0.04061911651111023, k15w2 = 0.06906820722627238;
constexpr double k15c = 0.05635083268962915, k15d = 0.4436491673103708, k15w3 = 0.05291005291005291;

const SimplexRule kTetRules[] = {
    {5,
     {{0.25, 0.25, 0.25, -0.8},
      {0.5, kSixth, kSixth, 0.45},
      {kSixth, 0.5, kSixth, 0.45},
      {kSixth, kSixth, 0.5, 0.45},
      {kSixth, kSixth, kSixth, 0.45}}},
    {15,
     {{0.25, 0.25, 0.25, 0.11851851851851852},
      {k15a, k15a, k15a, k15w1},
      {k15A, k15a, k15a, k15w1},
      {k15a, k15A, k15a, k15w1},
      {k15a, k15a, k15A, k15w1},
      {k15b, k15b, k15b, k15w2},
      {k15B, k15b, k15b, k15w2},
      {k15b, k15B, k15b, k15w2},
      {k15b, k15b, k15B, k15w2},
      {k15c, k15c, k15d, k15w3},
      {k15c, k15d, k15c, k15w3},
      {k15c, k15d, k15d, k15w3},
      {k15d, k15c, k15c, k15w3},
      {k15d, k15c, k15d, k15w3},
      {k15d, k15d, k15c, k15w3}}},
};

[[noreturn]] void illegal_selector() { exec_error("Illegal Quadrature selector"); }

// Point i: the given independent coordinates, the last one 1 minus their sum.
void set_point(QuadratureRule& rule, int i, std::initializer_list<double> independent, double weight) {
    RefPoint& point = rule.points[i];
    double sum = 0;
    int k = 0;
    for (double value : independent) {
        point.coord[k++] = value;
        sum += value;
    }
    point.coord[k] = 1 - sum;
    rule.weights[i] = weight;
}

void fill_line(QuadratureRule& rule, int count) {
    for (const LineRule& table : kLineRules) {
        if (table.count != count) continue;
        int half = static_cast<int>(table.xi.size());
        const double* xi = table.xi.begin();
        const double* weight = table.weight.begin();
        for (int i = 0; i < count; ++i) {
            int listed = i < half ? i : count - 1 - i;
            double x = i < half ? xi[listed] : 1 - xi[listed];
            set_point(rule, i + 1, {x}, weight[listed]);
        }
        return;
    }
    illegal_selector();
}

template <size_t N>
void fill_simplex(QuadratureRule& rule, int count, const SimplexRule (&tables)[N]) {
    for (const SimplexRule& table : tables) {
        if (table.count != count) continue;
        int i = 0;
        for (const RulePoint& p : table.points) {
            if (rule.kind == QuadratureRule::kTriangle)
                set_point(rule, ++i, {p.a, p.b}, p.w);
            else
                set_point(rule, ++i, {p.a, p.b, p.c}, p.w);
        }
        return;
    }
    illegal_selector();
}

}  // namespace

QuadratureRule::QuadratureRule() { weights.set_name("weights"); }

QuadratureRule::~QuadratureRule() { points.destruct(); }

void QuadratureRule::construct(int new_kind, int new_count) {
    points.destruct();
    weights.resize(0);
    kind = kPoint;
    select(new_kind, new_count);
}

void QuadratureRule::select(int new_kind, int new_count) {
    if (new_kind < 0) return;
    if (new_kind == kind && new_count == weights.length()) return;
    // A point rule has its one point whatever it is asked for.
    if (new_kind == kPoint) new_count = 1;
    kind = new_kind;
    points.resize(new_count, new_count);
    for (int i = 1; i <= new_count; ++i) points[i] = RefPoint{};
    weights.resize(new_count);
    weights.fill(0);
    switch (kind) {
        case kPoint: set_point(*this, 1, {}, 1); break;
        case kLine: fill_line(*this, new_count); break;
        case kTriangle: fill_simplex(*this, new_count, kTriangleRules); break;
        case kTetrahedron: fill_simplex(*this, new_count, kTetRules); break;
        default: break;
    }
}

void QuadratureRule::print(FILE* file) const {
    for (int i = 1; i <= count(); ++i) {
        const double* c = points[i].coord;
        switch (kind) {
            case kLine: std::fprintf(file, "QUADAC[%d]=(%g,%g)", i, c[0], c[1]); break;
            case kTriangle: std::fprintf(file, "QUADAC[%d]=(%g,%g,%g)", i, c[0], c[1], c[2]); break;
            case kTetrahedron: std::fprintf(file, "QUADAC[%d]=(%g,%g,%g,%g)", i, c[0], c[1], c[2], c[3]); break;
            default: break;
        }
        std::fprintf(file, " W=%g\n", weights[i]);
    }
}
