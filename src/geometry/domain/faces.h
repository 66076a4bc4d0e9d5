// Faces: the bounded pieces of a 3D domain's boundaries and interfaces. A surface patch
// (shape 1) is the part of one extrusion surface over one region of that surface's plan;
// a sidewall (shape 2) stands on one edge of a layer's plan between the layer's two
// surfaces; a named face (shape 3) comes from an OBJ mesh import. Every face carries an
// implicit surface function F, zero on the face, and its gradient, which the projection
// onto surfaces and the surface mesher read. The domain keeps its faces in a
// DomainFaceList, numbered from 1.
//
// Sides: a patch's lreg is the 3D region below it and rreg the one above; a sidewall's
// lreg is the layer region on the left of its layer edge and rreg the one on the right.
// A region lists +f for a face whose lreg it is and -f where it is the rreg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/bstring.h"
#include "geometry/domain/owned_list.h"

class CompMesh;
class Domain;
class Modifier;
struct Edge;
struct Tree;

// Face shapes.
enum FaceShape : int32_t {
    face_patch = 1,
    face_sidewall = 2,
    face_named = 3,
};

struct Face {
    static constexpr const char* kListName = "DomainFaceList";
    static constexpr int kExtraReals = 6;

    Face() = default;
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    int32_t number = 0;
    int32_t bcset = 0;
    int32_t base = 0;           // patch: the plan region; sidewall: the first base of its layer edge
    int32_t layer = 0;          // patch: the surface; sidewall: the layer
    int32_t sheet_region = 0;   // patch: the region within the surface's own domain
    int32_t merge = 0;
    int32_t pmaster = 0;        // the periodic map under which the face is an image; 0 = none
    int32_t image = 0;          // the face's image under a periodic map
    int32_t image_pair = 0;     // and that map
    int32_t lreg = 0;
    int32_t rreg = 0;
    uint8_t alive = 0;          // bounds at least one ordinary region
    uint8_t curve = 0;          // the gradient is not constant
    uint8_t jump = 0;           // carries a jump (contact) condition
    int32_t shape = 0;
    Tree* surface_fn = nullptr;   // owned: F, zero on the face
    Tree* gradient_fn = nullptr;  // owned: grad F, a three-component vector node
    NVector spaces;
    double extra_reals[kExtraReals] = {};
    BString name;
    LVector loops;
    LVector bloops;
    CompMesh* mesh = nullptr;     // owned; made by the layer mesher

    // Enters the region on the first free side: -1 on lreg, +1 on rreg (also when it is
    // there already); 0, changing nothing, when both sides hold other regions.
    int add_region(int region);
    // The sidewall's F and gradient from its layer edge's plan curve, simplified and
    // classified; curve set when the gradient depends on the coordinates. "Illegal
    // Boundary Shape" for an edge whose curve has no such function (vline, arc3, BAD).
    void edge_face_function(const Edge& edge, Modifier& analysis);
    // The sidewall's F of an axial extrusion: coordinate 2 (type 1) or 1 (type 2)
    // becomes coordinate 4; the gradient is built again.
    void axiface_function(int type, Modifier& analysis);
    // The one-line report of the face, led by the domain's dimension.
    void print(FILE* file, const Domain& domain) const;

private:
    // Simplifies and classifies both trees and sets curve from the gradient's class.
    void settle_functions(Tree* f, Tree* gradient, Modifier& analysis);
};

class DomainFaceList {
public:
    // A new face of the shape: number = its place, alive, not curved.
    int new_face(int shape);
    // A new face of the source's shape with its bcset, sides, curve, jump, extra reals,
    // name, periodic master and image, base and layer; the rest starts empty.
    int copy_face(const Face& source);
    void destruct() { list_.clear(); }

    int count() const { return list_.count(); }
    Face& operator[](int i) { return list_.at(i); }
    const Face& operator[](int i) const { return list_.at(i); }
    bool valid(int i) const { return list_.valid(i); }

private:
    OwnedList<Face> list_;
};
