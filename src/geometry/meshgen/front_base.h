// NodeFront: what the advancing-front meshers share. It links the run, the domain and the
// computational mesh that receives the finished nodes and cells, owns the working
// FrontMesh whose nodes stand for mesh nodes through its parent array, keeps the region
// being meshed with a copy of its sizing features, maps 3D points to two plane
// coordinates (so that a surface is meshed in a plane) and reports the meshing progress.
// The plane mesher NodeFront2d derives from it.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "geometry/meshgen/front_mesh.h"

class CompMesh;
class Domain;
class Drawing;
class PDEData;
struct Tree;

class NodeFront {
public:
    // The front mesh is made with (run, front kind, REJECT_FACELINK, 1.75, 0), linked to
    // the mesh and the domain, with node scales on and the line basis. Without a domain
    // the domain size and second value are the two values given.
    NodeFront(const std::unique_ptr<PDEData>* context, CompMesh* mesh, Domain* domain, bool front_kind,
              double value1, double value2);
    virtual ~NodeFront();
    NodeFront(const NodeFront&) = delete;
    NodeFront& operator=(const NodeFront&) = delete;

    // The run context, or null.
    PDEData* run() const;

    // ---- the plane mapping ----

    // The unit normal and the unit second axis (the direction, expected in the plane);
    // the first axis is second x normal. A zero vector is kept as it is.
    void set_mapping(const DPoint3& normal, const DPoint3& direction);
    // (p . first axis, p . second axis).
    DPoint2 mapped_point(const DPoint3& p) const;
    void mapped_line(Drawing& drawing, const DPoint3& a, const DPoint3& b) const;
    void mapped_cell(Drawing& drawing, const DPoint3& a, const DPoint3& b, const DPoint3& c, int colour,
                     int edge_colour) const;
    // Whether the mapped segments ab and cd cross with both parameters inside
    // (-margin, 1 + margin); nearly parallel segments never cross. The second form
    // returns the crossing in out.
    bool mapped_insect(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, double margin) const;
    bool mapped_insect(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, DPoint2& out,
                       double margin) const;

    // ---- bookkeeping ----

    // A mesh node at the point, found within 0.05 x scale on every axis among all
    // nodes; a new one takes the region as boundary id and the scale.
    int new_layout_node(const DPoint3& point, double scale);
    // "NODE_DISTANCES(%d)\n", then "DIST(%d,%d)=%g\n" for every front edge, to the
    // thread's debug file.
    void node_distances() const;
    // Reports once the meshed share (the mesh's measure over the progress total) has
    // grown by a whole percent; nothing while the total is not positive.
    void show_progress();

    // ---- the record ----
    int32_t region = 0;
    int16_t trace_owner = 0;
    const std::unique_ptr<PDEData>* context = nullptr;
    Domain* domain = nullptr;           // not owned; may be null
    CompMesh* mesh = nullptr;           // not owned
    std::unique_ptr<FrontMesh> front;
    double domain_size = 0;
    double domain_value2 = 0;
    DPoint3 plane_normal;
    DPoint3 plane_axis1;
    DPoint3 plane_axis2;
    NVector features;                   // the current region's sizing features
    // The current region's surface: function, gradient and curvature; not owned.
    const Tree* surface_fn = nullptr;
    const Tree* surface_grad = nullptr;
    const Tree* surface_curv = nullptr;
    // The amount the meshed measure is compared with (the drivers' estimate), the
    // percent last reported and the number of reports.
    double progress_total = 0;
    int32_t progress_percent = 0;
    int32_t progress_reports = 0;
};
