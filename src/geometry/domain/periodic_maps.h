// Periodic and PeriodicList: the periodic maps of a domain. A map says that one part of
// the boundary is the image of another under a coordinate mapping and how each
// variable continues across it (into itself or another variable, with a weight whose
// sign makes it periodic or antiperiodic). The descriptor's PERIODIC clauses create the
// maps and set their mapping and variable lists; the domain fills the joint, edge and
// face pairs and the transforms when it pairs the boundaries.
//
// The list's operations carry the names of the map class elsewhere (Periodic::one_more
// is PeriodicList::one_more here).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/dtransform.h"
#include "baselib/containers/dvector.h"
#include "language/descriptor/int_pair_list.h"

class BStringVector;
struct Tree;

struct Periodic {
    static constexpr double kDefaultTolerance = 1e-9;

    // Empty vectors and pair lists, zero transforms, no mapping, both flags 0.
    Periodic();
    // Frees the mapping tree with the map.
    ~Periodic();
    Periodic(const Periodic&) = delete;
    Periodic& operator=(const Periodic&) = delete;

    // " %s:%s" (or " %s:-%s" for a negative weight) for every variable continued into
    // another one; names from the list, empty where it has none.
    void print_map(FILE* file, const BStringVector& variable_names) const;
    // "%s\n" with the title, then the joint, edge and face pairs; with full also the
    // coefficient pairs, the mapping, the weights and both transforms.
    void print(FILE* file, const char* title, bool full) const;
    // p carried by "Warp To" (forward) or "Warp From" lies within the tolerance of q.
    bool image_match(const DPoint3& p, const DPoint3& q, bool forward) const;

    int16_t owner = 0;          // the creating thread
    uint8_t skip = 0;           // left out of the pairing of edges
    uint8_t joint_map = 0;      // declared on a single joint (POINT PERIODIC)
    BVector mapped;             // per variable
    DVector perwate;            // per variable: weight of the continuation ("PERWATE")
    NVector varmap;             // per variable: the variable it continues into
    double tolerance = kDefaultTolerance;
    Tree* pmap = nullptr;       // the mapping as written, a vector of the image coordinates; owned
    DTransform warp_from = {};  // image to master
    DTransform warp_to = {};    // master to image
    IntPairList jointpairs;     // (master, image)
    IntPairList edgepairs;
    IntPairList facepairs;
    IntPairList coefficientpairs;
};

// The renumbering that keeps every number: an always empty map.
extern const NVector empty_renumbering;

// An optional title ("%s "), then the pairs as "(%d,%d)", ten to a line; a closing newline
// after a title unless the last line of ten has just ended.
void print_pairs(FILE* file, const IntPairList& pairs, const char* title);

class PeriodicList {
public:
    PeriodicList();

    // Appends a new empty map; its number.
    int one_more();
    int count() const { return static_cast<int>(maps_.size()); }
    // Map 1 to count; an index error outside.
    Periodic& operator[](int i);
    const Periodic& operator[](int i) const;
    // "\n        %s\n" with the title, then every map as "PERIODIC %d" without its details.
    void print(FILE* file, const char* title) const;
    // This list becomes a copy of the source's maps: skip flag, weights, variable map
    // and a copy of the mapping; unless no_pairs, the joint, edge and face pairs too,
    // each number through its map (an empty map, such as empty_renumbering, keeps the
    // numbers). Tolerance, transforms and coefficient pairs start anew.
    void copy_plist(const PeriodicList& source, bool no_pairs, const NVector& joint_map, const NVector& edge_map,
                    const NVector& face_map);

    int16_t owner = 0;          // the creating thread
    NVector master_joints;      // masters of periodic pairs, in the order found
    NVector master_edges;
    NVector master_faces;

private:
    std::vector<std::unique_ptr<Periodic>> maps_;
};
