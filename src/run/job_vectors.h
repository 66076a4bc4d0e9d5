// JobVectors: the curves of the stage histories, kept by the job thread while the run
// context of a finished stage is freed and the next one is built, so that a history
// against the stage number goes on from stage to stage. Plot::save_histories fills it,
// Plot::restore_histories reads it back; the save of one stage replaces the one before.
#pragma once

#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"

struct JobVectors {
    DVector2 curves;       // one saved value curve per code
    DVector2 abscissas;    // one saved abscissa per stage history
    // Code k describes curve k: (history << 16) | (function << 8) | AT point, the
    // history 1-based in the stage-history list, function and AT point below 256.
    LVector codes;
    LVector counts;        // the draw count of each stage history

    static constexpr int kHistoryShift = 16;
    static constexpr int kFunctionShift = 8;
    static constexpr int kFieldMask = 255;
};
