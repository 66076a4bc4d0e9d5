/*
 * Measures triangles and stores one record for each. Both metric functions first run a shared step
 * for sides, ranks, radii and in-centre, then add the circumcentre and area by their own plane or
 * space formula. The radii rest on a floored Heron area, while the stored area comes from a cross
 * product without the floor, so the two can differ for slivers. The vector part manages 1-based
 * storage that is replaced only when it must grow.
 */
#include "baselib/containers/tri_quality.h"

#include <algorithm>
#include <cmath>

#include "baselib/containers/vector_record.h"

namespace {

constexpr double kAreaFloor = 0.001;   // Heron's area is at least kAreaFloor * s^2

struct Vec3 {
    double x, y, z;
};

Vec3 minus(const DPoint3& a, const DPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Sides, their ranks, the radii and the in-centre: the part the plane and space forms share.
void fill_shape(TriQuality& q, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3) {
    q.side1 = length(minus(p3, p2));
    q.side2 = length(minus(p1, p3));
    q.side3 = length(minus(p2, p1));
    q.longest = q.shortest = 1;
    // Sides 1 and 2 are ranked first, then side 3 displaces a winner only if strictly beyond both,
    // so ties keep the lower ranks: three equal sides give longest 1, shortest 2.
    if (q.side2 > q.side1)
        q.longest = 2;
    else
        q.shortest = 2;
    if (q.side3 > q.side1 && q.side3 > q.side2) q.longest = 3;
    if (q.side3 < q.side1 && q.side3 < q.side2) q.shortest = 3;

    double s = (q.side1 + q.side2 + q.side3) / 2;
    double heron_squared = (s - q.side1) * s * (s - q.side2) * (s - q.side3);
    // Rounding can push the product just below zero for a flat triangle, and the root would then
    // be NaN.
    double heron = std::sqrt(std::max(heron_squared, 0.0));
    // Collinear points at 0, 1 and 2 give s = 2 and Heron area 0, so f = 0.004, rin = 0.002 and
    // rout = 125.
    double f = std::max(kAreaFloor * s * s, heron);
    q.rin = f / s;
    q.rout = q.side1 * q.side2 * q.side3 / (4 * f);
    q.ratio = q.rout / q.rin;

    // Each vertex is weighted by the side opposite it.
    double perimeter = q.side1 + q.side2 + q.side3;
    q.in_centre.x = (q.side1 * p1.x + q.side2 * p2.x + q.side3 * p3.x) / perimeter;
    q.in_centre.y = (q.side1 * p1.y + q.side2 * p2.y + q.side3 * p3.y) / perimeter;
    q.in_centre.z = (q.side1 * p1.z + q.side2 * p2.z + q.side3 * p3.z) / perimeter;
}

DPoint3 lift(const DPoint2& p) { return DPoint3{p.x, p.y, 0}; }

}  // namespace

void triangle_metrics(TriQuality& q, const DPoint2& p1, const DPoint2& p2, const DPoint2& p3) {
    fill_shape(q, lift(p1), lift(p2), lift(p3));
    double ax = p2.x - p1.x, ay = p2.y - p1.y;
    double bx = p3.x - p1.x, by = p3.y - p1.y;
    double d = 2 * (ax * by - ay * bx);
    double a2 = ax * ax + ay * ay;
    double b2 = bx * bx + by * by;
    // Vertices (0,0), (4,0), (0,3) give d = 24 and centre (2, 1.5). Swapping two vertices flips
    // the area's sign but not the centre.
    q.circum_centre = DPoint3{p1.x + (a2 * by - b2 * ay) / d, p1.y + (b2 * ax - a2 * bx) / d, 0};
    // d is twice the cross product of the two edges, four times the signed area.
    q.area = d / 4;
    q.area_z = q.area;
}

double triangle_metrics_3d(TriQuality& q, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3) {
    fill_shape(q, p1, p2, p3);
    Vec3 a = minus(p2, p1);
    Vec3 b = minus(p3, p1);
    Vec3 n = cross(a, b);
    double a2 = dot(a, a);
    double b2 = dot(b, b);
    Vec3 towards = {a2 * b.x - b2 * a.x, a2 * b.y - b2 * a.y, a2 * b.z - b2 * a.z};
    // Perpendicular to n, so the centre stays in the triangle's plane.
    Vec3 offset = cross(towards, n);
    double scale = 2 * dot(n, n);
    q.circum_centre = DPoint3{p1.x + offset.x / scale, p1.y + offset.y / scale, p1.z + offset.z / scale};
    Vec3 twice = cross(minus(p1, p3), minus(p2, p1));
    q.area = length(twice) / 2;
    q.area_z = twice.z / 2;
    return q.area;
}

void DTransformVector::init(int length, int capacity) {
    int n = std::max(length, capacity);
    container::check_size(length, n, "DTransformVector::init");
    data_.reset();
    capacity_ = std::max(n, 0);
    // The extra element makes index capacity_ valid.
    if (capacity_ > 0) data_.reset(new TriQuality[capacity_ + 1]());
    length_ = length;
}

void DTransformVector::resize(int length, int capacity) {
    int n = std::max(length, capacity);
    container::check_size(length, n, "DTransformVector::resize");
    if (capacity_ < n) {
        std::unique_ptr<TriQuality[]> data(new TriQuality[n + 1]());
        // Copies the whole old capacity, so element 0 and records past the length survive too.
        if (data_) std::copy_n(data_.get(), capacity_ + 1, data.get());
        data_ = std::move(data);
        capacity_ = n;
    }
    length_ = length;
}

void DTransformVector::create(const char* name, int length, int capacity) {
    // Only the pointer is kept, so the text must outlive its use here.
    name_ = name;
    resize(length, capacity);
}

void DTransformVector::release() {
    data_.reset();
    length_ = 0;
    capacity_ = 0;
}

void DTransformVector::assign(const DTransformVector& source) {
    if (this == &source) return;
    resize(source.length_, source.capacity_);
    // Element 0 and the name are not copied.
    if (source.length_ > 0) std::copy_n(source.data_.get() + 1, source.length_, data_.get() + 1);
}
