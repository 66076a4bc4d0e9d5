// The sidewalls of a REGULAR_MESH layer: the bottom and top edges of a wall are cut at
// the same grid lines, so the wall is meshed as columns of nodes standing on the bottom
// nodes, graded up to the top nodes, and neighbouring columns are zipped into triangles
// from the bottom up.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/front_end.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

constexpr double kColumnGrowth = 1.2;
constexpr double kUsedUp = 1e37;   // the height of a column that has no next node

// Inserts n at the front of the list unless the list holds it.
void push_front_once(std::vector<int>& list, int n) {
    if (std::find(list.begin(), list.end(), n) == list.end()) list.insert(list.begin(), n);
}

void push_back_once(std::vector<int>& list, int n) {
    if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
}

}  // namespace

void CoreMesh::spreadout(DVector& dist, DVector& scal, const DPoint3& spacings, int nmin, double length, double growth) {
    dist.set_name("dist");
    scal.set_name("scal");
    if (!(length > 0)) {
        dist.resize(1);
        scal.resize(1);
        dist[1] = scal[1] = 0;
        return;
    }
    const double hm = spacings.y;
    const double h0 = spacings.x > 0 ? spacings.x : hm;
    const double h1 = spacings.z > 0 ? spacings.z : hm;
    const double hmin = std::min({h0, h1, hm});
    const int o = static_cast<int>(std::floor(length / std::min(hmin, length)));
    const int N = std::max(o + 1, 2);
    std::vector<double> distab(N), scaltab(N), sumn(N);
    for (int j = 0; j < N; ++j) {
        distab[j] = j * length / std::max(o, 1);
        const double s = distab[j];
        scaltab[j] = std::min({h0 + growth * s, h1 + growth * (length - s), hm});
    }
    sumn[0] = 0;
    for (int j = 0; j + 1 < N; ++j) sumn[j + 1] = sumn[j] + (distab[j + 1] - distab[j]) / ((scaltab[j + 1] + scaltab[j]) / 2);
    const double S = sumn[N - 1];
    const int b = std::max(static_cast<int>(std::floor(S + 0.5)), nmin);
    const double step = S / std::max(b, 1);
    const int n = std::max(b + 1, 2);
    dist.resize(n);
    scal.resize(n);
    int k = 0;
    for (int j = 0; j < n; ++j) {
        const double t = j * step;
        while (k + 2 < N && !(sumn[k + 1] > t)) ++k;
        const double span = sumn[k + 1] - sumn[k];
        const double f = span > 0 ? (t - sumn[k]) / span : 0;
        dist[j + 1] = distab[k] + f * (distab[k + 1] - distab[k]);
        scal[j + 1] = scaltab[k] + f * (scaltab[k + 1] - scaltab[k]);
    }
    scal[1] = std::min(scal[1], dist[2] - dist[1]);
    for (int i = 2; i < n; ++i) scal[i] = std::min(scal[i], (dist[i + 1] - dist[i - 1]) / 2);
    scal[n] = std::min(scal[n], dist[n] - dist[n - 1]);
}

int DomainSpec::table_face(int f, CompMesh& volume, int l, Evaluator& evaluator) {
    TRACE_OWNED("DomainSpec::table_face", owner);
    Domain& D = *volume.domain;
    Face& face = D.faces[f];
    CompMesh& mesh = *face.mesh;
    const double fuzz = bounds.fuzz > 0 ? bounds.fuzz : 1e-9 * bounds.max_range;
    std::vector<int> bottom, top, up, down;
    DPoint3 normal{};
    for (int loop : face.loops)
        for (int signed_edge : D.loops[loop].edges) {
            const int e = std::abs(signed_edge);
            const Edge& edge = D.edges[e];
            const int sheet = edge.shape == shape_vline ? l - 1 : edge.sheet;
            const LVector& nodes = volume.enodelist[e];
            for (int k = 1; k <= nodes.length(); ++k) {
                const int v = signed_edge > 0 ? nodes[k] : nodes[nodes.length() + 1 - k];
                const int m = mesh.make_node(volume.pos[v], mesh.nnodes, fuzz);
                mesh.nodescale[m] = volume.nodescale[v];
                mesh.nodekind[m] = volume.nodekind[v];
                mesh.nbdid[m] = volume.nbdid[v];
                if (sheet == l) push_back_once(bottom, m);
                else if (sheet > l) push_front_once(top, m);
                else if (signed_edge < 0) push_front_once(down, m);
                else push_back_once(up, m);
            }
            avg_normal(normal, face.gradient_fn, D.joints[edge.j1].pos, evaluator);
            avg_normal(normal, face.gradient_fn, D.joints[edge.j2].pos, evaluator);
        }
    if (bottom.empty()) exec_error("A sidewall without nodes on its bottom edge");
    if (down.empty()) down.push_back(bottom.front());
    if (up.empty()) up.push_back(bottom.back());
    if (bottom.front() != down.front()) Dialog::askok("Warning", "SIDEWALL LOOP IS NOT CLOSED!");
    zip_columns(mesh, bottom, top, up, down, fuzz);
    // The links and the check see the wall laid flat, along it from the first joint and
    // up, where every triangle turns counter-clockwise.
    std::vector<DPoint3> standing(mesh.nnodes + 1);
    const DPoint3 origin = mesh.pos[bottom.front()];
    DPoint3 across = sub(mesh.pos[bottom.back()], origin);
    across.z = 0;
    if (norm(across) > 0) across = scaled(across, 1 / norm(across));
    for (int m = 1; m <= mesh.nnodes; ++m) {
        standing[m] = mesh.pos[m];
        const DPoint3 d = sub(mesh.pos[m], origin);
        mesh.pos[m] = DPoint3{dot(d, across), d.z, 0};
    }
    mesh.resolve_nabors2();
    mesh.check_mesh("MONITOR 4b TableFace 3D_DOMAIN", 9);
    for (int m = 1; m <= mesh.nnodes; ++m) mesh.pos[m] = standing[m];
    face_triangles_along(mesh, normal);
    for (int c = 1; c <= mesh.ncells; ++c) mesh.cellreg[c] = 1;
    return 1;
}

// Column by column from the first joint's vertical edge: a column of nodes graded from
// each bottom node to the top node above it (the last column is the second joint's
// vertical edge), zipped to the column before.
void DomainSpec::zip_columns(CompMesh& mesh, const std::vector<int>& bottom, const std::vector<int>& top,
                             const std::vector<int>& up, const std::vector<int>& down, double fuzz) {
    std::vector<int> left = down, right;
    DVector dist, scal;
    const int n = static_cast<int>(bottom.size());
    for (int i = 2; i <= n; ++i) {
        if (i == n) {
            right = up;
        } else {
            if (i > static_cast<int>(top.size()))
                exec_error("The top and bottom edges of a sidewall have different node counts");
            const int b = bottom[i - 1], t = top[i - 1];
            const DPoint3 base = mesh.pos[b];
            const double s = mesh.nodescale[b];
            CoreMesh::spreadout(dist, scal, DPoint3{s, s, s}, 0, mesh.pos[t].z - base.z, kColumnGrowth);
            right.assign(1, b);
            for (int k = 2; k < dist.length(); ++k) {
                const int m = mesh.make_node(DPoint3{base.x, base.y, base.z + dist[k]}, mesh.nnodes, fuzz);
                mesh.nodescale[m] = scal[k];
                right.push_back(m);
            }
            if (t != b) right.push_back(t);
        }
        zip_pair(mesh, left, right);
        left = right;
    }
}

// Triangles between two columns from the bottom: the column whose next node is lower
// advances; on equal heights the right one does, so that a square splits from its
// lower left to its upper right corner.
void DomainSpec::zip_pair(CompMesh& mesh, const std::vector<int>& left, const std::vector<int>& right) {
    size_t j = 0, k = 0;
    while (j + 1 < left.size() || k + 1 < right.size()) {
        const double zl = j + 1 < left.size() ? mesh.pos[left[j + 1]].z : kUsedUp;
        const double zr = k + 1 < right.size() ? mesh.pos[right[k + 1]].z : kUsedUp;
        if (zl < zr) {
            mesh.new_cell2d(left[j], right[k], left[j + 1], 1);
            ++j;
        } else {
            mesh.new_cell2d(left[j], right[k], right[k + 1], 1);
            ++k;
        }
    }
}

// The triangles turned to face the way of the wall's normal, as the plane front's wall
// meshes do, so that the layer's front takes both kinds the same way.
void DomainSpec::face_triangles_along(CompMesh& mesh, const DPoint3& normal) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        const DPoint3 &a = mesh.pos[mesh.nodix(c, 1)], &b = mesh.pos[mesh.nodix(c, 2)], &q = mesh.pos[mesh.nodix(c, 3)];
        sum += dot(cross(sub(b, a), sub(q, a)), normal);
    }
    if (!(sum < 0)) return;
    for (int c = 1; c <= mesh.ncells; ++c) {
        std::swap(mesh.nodix(c, 2), mesh.nodix(c, 3));
        std::swap(mesh.nabor(c, 2), mesh.nabor(c, 3));
    }
}
