#include "baselib/numerics/tet_quality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "baselib/numerics/point_math.h"

using namespace point_math;

namespace {

// Two edges from a corner whose unit directions have a cosine beyond this are taken as
// collinear: the corner has no solid angle.
constexpr double kCollinearCosine = 0.999999;

// The unit vector along v; false for an edge of no length.
bool unit(DPoint3& u, const DPoint3& v) {
    double length = norm(v);
    u = length != 0 ? scaled(v, 1 / length) : v;
    return length != 0;
}

// The dihedral angle at the edge along a between the faces (a, b) and (a, c), all unit.
double dihedral(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    double cosine = (dot(b, c) - dot(a, b) * dot(a, c)) / (norm(cross(a, b)) * norm(cross(a, c)));
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

}  // namespace

double TetQuality::compute(const DPoint3& p0, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3) {
    const DPoint3* ends[kEdges + 1][2] = {{&p0, &p0}, {&p1, &p2}, {&p0, &p2}, {&p0, &p1},
                                          {&p0, &p3}, {&p1, &p3}, {&p2, &p3}};
    for (int i = 1; i <= kEdges; ++i) edge2[i] = norm2(sub(*ends[i][1], *ends[i][0]));
    longest = shortest = 1;
    for (int i = 2; i <= kEdges; ++i) {
        if (edge2[i] > edge2[longest]) longest = i;
        if (edge2[shortest] > edge2[i]) shortest = i;
    }

    DPoint3 e1 = sub(p1, p0), e2 = sub(p2, p0), e3 = sub(p3, p0);
    DPoint3 na = cross(e2, e3), nb = cross(e3, e1), nc = cross(e1, e2);   // faces opposite p1, p2, p3
    double k = dot(e1, na);   // six times the signed volume
    Vol = std::fabs(k) / 6;

    double la = norm(na), lb = norm(nb), lc = norm(nc);
    double twice_surface = la + lb + lc + norm(add(add(na, nb), nc));
    Rin = k / twice_surface;
    Cin = scaled(add(add(scaled(e1, la), scaled(e2, lb)), scaled(e3, lc)), 1 / twice_surface);

    DPoint3 v = add(add(scaled(na, norm2(e1)), scaled(nb, norm2(e2))), scaled(nc, norm2(e3)));
    Cout = scaled(v, 0.5 / k);
    Rout = norm(v) * (0.5 / k);

    for (int i = 1; i <= kEdges; ++i) edge[i] = std::sqrt(edge2[i]);
    Ratio = Rout / Rin;
    return Ratio;
}

void TetQuality::copy_results(const TetQuality& other) {
    Rin = other.Rin;
    Rout = other.Rout;
    Ratio = other.Ratio;
    Vol = other.Vol;
    Cin = other.Cin;
    Cout = other.Cout;
}

void TetQuality::print(FILE* file, int number) const {
    std::fprintf(file, "%d Rin=%g Rout=%g Ratio=%g Vol=%g Cin=(%g,%g,%g) Cout=%g,%g,%g)\n", number, Rin, Rout, Ratio,
                 Vol, Cin.x, Cin.y, Cin.z, Cout.x, Cout.y, Cout.z);
}

double DPoint3::solid_angle_fraction(const DPoint3& b, const DPoint3& c, const DPoint3& d) const {
    DPoint3 u1, u2, u3;
    // A corner with an edge of no length is flat: no solid angle (rather than 0/0).
    bool lengths = unit(u1, sub(b, *this));
    lengths &= unit(u2, sub(c, *this));
    lengths &= unit(u3, sub(d, *this));
    if (!lengths) return 0;
    if (std::fabs(dot(u2, u3)) > kCollinearCosine || std::fabs(dot(u3, u1)) > kCollinearCosine ||
        std::fabs(dot(u2, u1)) > kCollinearCosine)
        return 0;
    double sum = dihedral(u1, u2, u3) + dihedral(u2, u3, u1) + dihedral(u3, u1, u2);
    return (sum - std::numbers::pi) / (4 * std::numbers::pi);
}
