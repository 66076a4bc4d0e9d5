// The mesh reconnection operations a descriptor may switch on, by the codes of the
// run's reconnection order list (the order in which the refiner applies them), with
// the RECONNECT words that name them. The problem-wide settings, the region records
// and the per-layer switch vectors of a layered domain are all indexed by these codes.
#pragma once

namespace reconnect_op {

enum : int {
    swap = 1,
    split = 2,
    insert = 3,
    purge = 4,
    recenter = 5,
    count = 5,
};

// The RECONNECT word of each code; keep in step with the codes above.
inline constexpr const char* kWords[count + 1] = {"", "SWAP", "SPLIT", "INSERT", "PURGE", "RECENTER"};

}  // namespace reconnect_op
