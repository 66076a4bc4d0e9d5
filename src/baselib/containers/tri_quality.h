// TriQuality: the shape record of one triangle (side lengths, in- and circumradius,
// their ratio, area, in- and circumcentre), filled from three vertices in the plane or in
// space; DTransformVector holds one record per cell of a mesh ("circles", "xcircles").
// The area in the plane is signed, positive for counter-clockwise vertices. Heron's area
// is floored at 0.001 s^2 so that the radii stay finite for degenerate triangles.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/numerics/points.h"

struct TriQuality {
    int32_t longest = 0;    // number (1-3) of the longest side
    int32_t shortest = 0;   // number of the shortest side
    double spare = 0;       // not written by the metric functions; copied with the record
    double side1 = 0;       // |P3 - P2|, the side opposite vertex 1
    double side2 = 0;       // |P1 - P3|
    double side3 = 0;       // |P2 - P1|
    double rin = 0;
    double rout = 0;
    double ratio = 0;       // rout / rin: 2 for an equilateral triangle
    double area = 0;
    double area_z = 0;      // half the z component of (P1 - P3) x (P2 - P1)
    DPoint3 in_centre;
    DPoint3 circum_centre;

    void copy(const TriQuality& source) { *this = source; }
};

// Fills every field but spare from plane vertices (z of the centres 0).
void triangle_metrics(TriQuality& q, const DPoint2& p1, const DPoint2& p2, const DPoint2& p3);
// Fills every field but spare from space vertices; returns the (unsigned) area.
double triangle_metrics_3d(TriQuality& q, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3);

// DTransformVector: a 1-based vector of TriQuality records, element 0 spare. It has no
// reference flag and no owner, and its storage is not charged to any thread.
class DTransformVector {
public:
    DTransformVector() = default;
    DTransformVector(const DTransformVector&) = delete;
    DTransformVector& operator=(const DTransformVector&) = delete;

    // An empty record with storage for max(length, capacity) records.
    void init(int length, int capacity);
    // Grows to at least max(length, capacity) records, keeping them; never shrinks.
    void resize(int length, int capacity);
    void create(const char* name, int length, int capacity);
    // Frees the storage; the name stays.
    void release();
    void assign(const DTransformVector& source);

    TriQuality& operator[](int i) { return data_[i]; }
    const TriQuality& operator[](int i) const { return data_[i]; }
    int length() const { return length_; }
    int capacity() const { return capacity_; }
    const char* name() const { return name_; }

private:
    int length_ = 0;
    int capacity_ = 0;
    const char* name_ = nullptr;
    std::unique_ptr<TriQuality[]> data_;
};
