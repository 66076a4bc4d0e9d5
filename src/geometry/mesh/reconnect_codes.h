// The operator kinds of mesh reconnection and the result codes of its evaluators and
// operators, with the names the reports print. The kinds share their codes with the
// RECONNECT words of the descriptor (reconnect_op), so the run's order list of words
// is the order list of kinds.
#pragma once

#include "geometry/domain/reconnect_ops.h"

enum ReconnectKind : int {
    NORECONNECT = 0,
    SWAPLEG = reconnect_op::swap,
    SPLITLEG = reconnect_op::split,
    INSERTNODE = reconnect_op::insert,
    PURGENODE = reconnect_op::purge,
    RECENTERNODE = reconnect_op::recenter,
    kReconnectKinds = RECENTERNODE + 1,
};

// 0 means the evaluation found a candidate or the operator succeeded; any other code
// names the reason of a refusal.
enum RejectTag : int {
    RECONNECTOK = 0,
    FLAGOFF,
    NOTINTERIOR,
    MATERIALBOUNDARY,
    BUSYCELL,
    BUSYLEG,
    DEADCELL,
    DEADNODE,
    DEADSIDE,
    DEADLEG,
    NOTFLAT,
    BCBOUNDARY,
    CONCAVE,
    WORSERATIO,
    WORSELENGTH,
    INVERTED,
    BADCUTUP,
    BADRECONNECT,
    BADBOUNDARY,
    BADDIVV,
    LOOPING,
    BLOCKED,
    kRejectTags = BLOCKED + 1,
};

inline constexpr const char* kReconnectKindNames[kReconnectKinds] = {
    "NORECONNECT", "SWAPLEG", "SPLITLEG", "INSERTNODE", "PURGENODE", "RECENTERNODE"};

inline constexpr const char* kRejectTagNames[kRejectTags] = {
    "RECONNECTOK", "FLAGOFF",  "NOTINTERIOR", "MATERIALBOUNDARY", "BUSYCELL",    "BUSYLEG",
    "DEADCELL",    "DEADNODE", "DEADSIDE",    "DEADLEG",          "NOTFLAT",     "BCBOUNDARY",
    "CONCAVE",     "WORSERATIO", "WORSELENGTH", "INVERTED",       "BADCUTUP",    "BADRECONNECT",
    "BADBOUNDARY", "BADDIVV",  "LOOPING",     "BLOCKED"};
