// Joints: the vertices of the domain. Every boundary point of the descriptor, every end
// of an edge and every point made by fillets, splits or the 3D build is a Joint in the
// domain's JointList, numbered from 1 in the order of creation and never removed: a
// joint that drops out keeps its number and is marked dead. Points within the lock
// sizes of each other become one joint (JointList::add_joint).
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/numerics/bounds.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/domain/owned_list.h"

class Domain;
class Metric;

// Bits of Joint::flags.
enum JointFlag : uint32_t {
    joint_fillet = 1,
    joint_bevel = 2,
    joint_fixpoint = 4,
    joint_fixpoint3 = 8,
    joint_spline = 16,
    joint_jump = 64,   // set by the jump mapping
};

struct Joint {
    static constexpr const char* kListName = "JointList";
    static constexpr int kPeriodicSlots = 3;

    uint8_t alive = 1;      // 0 when the joint no longer belongs to the domain ("DEAD")
    char axis = 0;          // 'x' or 'y' in a cylindrical 3D system about that axis, else 0
    int32_t number = 0;
    int32_t bcset = 0;      // boundary-condition set, 0 = none
    DPoint3 pos;            // Cartesian position
    DPoint3 orig;           // position as the descriptor gave it, in the problem's coordinates
    int32_t base = 0;       // the joint this one derives from; its own number at creation
    int32_t merge_region = 0;
    uint32_t flags = 0;     // JointFlag bits
    int32_t pmaster[kPeriodicSlots] = {};   // periodic maps under which this joint is an image
    int32_t pimage = 0;     // on an image joint: its direct periodic master joint,
    int32_t pimage_map = 0; // and the map that leads from it
    LVector edges;          // edges that end at the joint, ascending (Edge::joinings)
    LVector faces;
    LVector regions;
    NVector sheets;         // extrusion sheets; the first is the joint's sheet in TRANSFER files
    NVector spaces;
    double featuresize = 0;
    TextLoc loc;            // errors about the joint are raised here

    // Inclusive per-axis comparison of the point with pos.
    bool near_point(const DPoint3& point, const DPoint3& lock) const;
    int has_edge(int e) const { return edges.find(e) ? e : 0; }
    int has_face(int f) const { return faces.find(f) ? f : 0; }
    // Records a periodic map in the first free of three slots; nothing for 0 or a map
    // already recorded; "Too Many Periodic Images" at loc for a fourth distinct map.
    void add_image(int map);
    // The map in slot i (1..3), else 0.
    int pmaster_slot(int i) const { return i >= 1 && i <= kPeriodicSlots ? pmaster[i - 1] : 0; }
    // True when the joint is alive and j is its pimage or the master one of its maps
    // gives it.
    bool is_partner(int j, const Domain& domain) const;
    // +1 when j1 is such a partner, -1 when j2 is, else 0; the image is tested before
    // the maps.
    int partner_side(int j1, int j2, const Domain& domain) const;
    // pos from orig in the problem's cylindrical coordinates (the layered 3D build).
    void to_cartesian(const Metric* metric);
    // The two-line joint report.
    void print_joint(FILE* file, const Domain& domain) const;
};

class JointList {
public:
    explicit JointList(const Domain* owner = nullptr) : domain_(owner) {}

    // A new joint at the point: pos = orig = point, the axis tag, number = base = the
    // new count, alive.
    int new_joint(const DPoint3& point, char axis);
    // The first joint whose near_point holds, else 0 (dead joints included).
    int find_joint(const DPoint3& point, const DPoint3& lock) const;
    // With the owning domain's feature_induction above 0 an existing joint within the
    // lock sizes is returned; otherwise the box grows by the point, a new joint is made
    // and the tolerances are re-derived.
    int add_joint(const DPoint3& point, Bounds& bounds, char axis);
    // The second half of add_joint: the box grows by the point, a new joint is made and
    // the tolerances are re-derived (for callers that have looked for a joint there).
    int append_joint(const DPoint3& point, Bounds& bounds, char axis);
    // A new joint with the source's position, axis, orig, bcset, base, periodic slots,
    // image, flags, alive and loc; its lists start empty.
    int copy_joint(const Joint& source);

    int count() const { return list_.count(); }
    Joint& operator[](int i) { return list_.at(i); }
    const Joint& operator[](int i) const { return list_.at(i); }
    bool valid(int i) const { return list_.valid(i); }
    const Domain* domain() const { return domain_; }
    void set_domain(const Domain* owner) { domain_ = owner; }

private:
    OwnedList<Joint> list_;
    const Domain* domain_;
};
