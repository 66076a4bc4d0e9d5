/*
 * Creates, finds, compares and reports the joints of a domain. A point given to add_joint is first
 * looked up within the current lock sizes; if nothing is found, append_joint grows the box, makes
 * the joint through new_joint and then renews the tolerances, so what counts as the same point can
 * depend on the points added before it. The periodic methods read two records on a joint, its
 * direct master and its map numbers, and ask the domain which joint a map leads to. Numbers start
 * at 1, which leaves 0 to mean none.
 */
#include "geometry/domain/joints.h"

#include <cmath>
#include <memory>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "solve/formulation/metric.h"

namespace {
// The run's coordinate names 4 and 5: radius and angle of the 3D cylindrical systems.
constexpr int kRadialName = 4;
constexpr int kAngleName = 5;
}  // namespace

// The lock sizes form a box, not a circle: with a lock of 0.1 on each axis, a point 0.1 off in
// both x and y still matches although it lies 0.14 away. A zero lock demands equal coordinates.
bool Joint::near_point(const DPoint3& point, const DPoint3& lock) const {
    return std::fabs(point.x - pos.x) <= lock.x && std::fabs(point.y - pos.y) <= lock.y &&
           std::fabs(point.z - pos.z) <= lock.z;
}

void Joint::add_image(int map) {
    if (map == 0) return;
    // Slots fill from the front, so the first zero also proves that the map is not recorded
    // further on: {7,0,0} becomes {7,9,0} for map 9 and stays as it is for map 7.
    for (int32_t& slot : pmaster) {
        if (slot == map) return;
        if (slot == 0) {
            slot = map;
            return;
        }
    }
    loc.parse_error("Too Many Periodic Images");
}

bool Joint::is_partner(int j, const Domain& domain) const {
    if (!alive) return false;
    if (pimage > 0 && pimage == j) return true;
    for (int32_t map : pmaster)
        if (map > 0 && domain.periodic_master(map, domain_joint, number) == j) return true;
    return false;
}

int Joint::partner_side(int j1, int j2, const Domain& domain) const {
    if (!alive) return 0;
    if (pimage > 0 && pimage == j1) return 1;
    if (pimage > 0 && pimage == j2) return -1;
    // Slot order decides when several maps match: if the first map gives j2 and the second gives
    // j1, the answer is -1.
    for (int32_t map : pmaster) {
        if (map <= 0) continue;
        int master = domain.periodic_master(map, domain_joint, number);
        if (master == j1) return 1;
        if (master == j2) return -1;
    }
    return 0;
}

// orig keeps the axial coordinate, radius and angle the joint was given in.
void Joint::to_cartesian(const Metric* metric) {
    // A joint without an axis keeps its pos, and only a joint with one needs the metric.
    if (axis == 0) return;
    if (!metric) exec_error("NULL Metric pointer in Joint::to_cartesian");
    pos = metric->to_cartesian(orig);
}

void Joint::print_joint(FILE* file, const Domain& domain) const {
    std::fprintf(file, "%dD Joint%5d", domain.dim, number);
    std::fprintf(file, " (%s,%s,%s)=(%s,%s,%s)", domain.coordinate_name(1), domain.coordinate_name(2),
                 domain.coordinate_name(3), number_text_default(pos.x).c_str(), number_text_default(pos.y).c_str(),
                 number_text_default(pos.z).c_str());
    if (axis) {
        // orig in the cylindrical system about the x or the y axis: the axial
        // coordinate, the radius and the angle.
        const char* first = axis == 'x' ? domain.coordinate_name(1) : domain.coordinate_name(kRadialName);
        const char* second = axis == 'x' ? domain.coordinate_name(kRadialName) : domain.coordinate_name(2);
        std::fprintf(file, " (%s,%s,%s)=(%s,%s,%s)", first, second, domain.coordinate_name(kAngleName),
                     number_text_default(orig.x).c_str(), number_text_default(orig.y).c_str(),
                     number_text_default(orig.z).c_str());
    }
    std::fprintf(file, " base=%d", base);
    if (!alive) {
        std::fprintf(file, "  DEAD\n");
        return;
    }
    std::fprintf(file, " BCSET=%d", bcset);
    for (int32_t map : pmaster) {
        // Skips empty slots and numbers beyond the domain's periodic list before they are used to
        // look up a map.
        if (map < 1 || map > domain.periodic_count()) continue;
        std::fprintf(file, " pmaster=%d(%d)", domain.periodic_master(map, domain_joint, number), map);
        domain.print_periodic_map(file, map);
    }
    if (pimage > 0) std::fprintf(file, " pimage=%d(%d)", pimage, pimage_map);
    const struct {
        uint32_t bit;
        const char* word;
    } words[] = {{joint_fillet, " fillet"}, {joint_bevel, " bevel"}, {joint_fixpoint, " fixpoint"},
                 {joint_fixpoint3, " fixpoint3"}, {joint_spline, " spline"}};
    for (const auto& w : words)
        if (flags & w.bit) std::fputs(w.word, file);
    std::fprintf(file, "\n%14s", "");
    if (!edges.empty()) print_number_list(file, "Edges=(", edges);
    if (!faces.empty()) print_number_list(file, " Faces=(", faces);
    if (!regions.empty()) print_number_list(file, " Regions=(", regions);
    std::fputc('\n', file);
}

int JointList::new_joint(const DPoint3& point, char axis) {
    auto joint = std::make_unique<Joint>();
    joint->pos = point;
    joint->orig = point;
    joint->axis = axis;
    // The number is taken before the append, hence the count plus one.
    joint->number = joint->base = list_.count() + 1;
    joint->alive = 1;
    return list_.append(std::move(joint));
}

int JointList::find_joint(const DPoint3& point, const DPoint3& lock) const {
    for (int i = 1; i <= list_.count(); ++i)
        if (list_.at(i).near_point(point, lock)) return i;
    return 0;
}

int JointList::add_joint(const DPoint3& point, Bounds& bounds, char axis) {
    int induction = domain_ ? domain_->feature_induction : Domain::kDefaultFeatureInduction;
    if (induction > 0) {
        // The first match in order of creation wins, not the nearest. The joint found keeps its
        // own position and axis; the arguments do not alter it.
        int found = find_joint(point, bounds.lock);
        if (found) return found;
    }
    return append_joint(point, bounds, axis);
}

int JointList::append_joint(const DPoint3& point, Bounds& bounds, char axis) {
    bounds.add_point(point);
    int number = new_joint(point, axis);
    // Must follow add_point, because the tolerances are derived from the grown box.
    bounds.set_fuzz();
    return number;
}

int JointList::copy_joint(const Joint& source) {
    int number = new_joint(source.pos, source.axis);
    Joint& copy = list_.at(number);
    copy.orig = source.orig;
    copy.bcset = source.bcset;
    // Replaces the copy's own number that new_joint put here. In the same way alive, set below,
    // makes the copy of a dead joint dead.
    copy.base = source.base;
    for (int s = 0; s < Joint::kPeriodicSlots; ++s) copy.pmaster[s] = source.pmaster[s];
    // Taken over unchanged, so in another list it still holds a number of the source's list.
    copy.pimage = source.pimage;
    copy.pimage_map = source.pimage_map;
    copy.flags = source.flags;
    copy.alive = source.alive;
    copy.loc = source.loc;
    return number;
}
