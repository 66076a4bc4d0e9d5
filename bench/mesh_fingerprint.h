// A fingerprint of a mesh for the mesher benchmarks: FNV-1a over the bits of every live
// node's position and every live cell's first `corners` nodes, in number order. Two
// builds that make the same mesh give the same text, "nodes=<live nodes> mesh=<hash>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "geometry/mesh/comp_mesh.h"

inline std::string mesh_fingerprint(const CompMesh& mesh, int corners) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    int nodes = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        const double xyz[3] = {mesh.pos[n].x, mesh.pos[n].y, mesh.pos[n].z};
        mix(xyz, sizeof xyz);
        ++nodes;
    }
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        int cell[4] = {};
        for (int k = 0; k < corners; ++k) cell[k] = mesh.nodix(c, k + 1);
        mix(cell, sizeof(int) * corners);
    }
    char text[64];
    std::snprintf(text, sizeof text, "nodes=%d mesh=%016llx", nodes, static_cast<unsigned long long>(hash));
    return text;
}
