// The stages of an assembly pass, kept on the thread from one pass to the next: a time
// run assembles its residual (and often its matrix) every step, and stages made anew
// each time grew again entry by entry. A pass met while another of the same kind is
// staging on the thread gets stages of its own, and stages that grew past a bound give
// their memory back after the pass.
//
//     KeptStages<StagedVectors> lease(ranges.count);
//     std::vector<StagedVectors>& stages = lease.stages();   // each one cleared
#pragma once

#include <cstddef>
#include <vector>

// Stage needs clear() and values_held(), the count of values it holds room for.
template <class Stage>
class KeptStages {
public:
    static constexpr size_t kKeptValues = size_t{1} << 20;

    explicit KeptStages(int count) : stages_(busy_ ? own_ : kept_), leased_(!busy_) {
        busy_ = true;
        stages_.resize(static_cast<size_t>(count));
        for (Stage& s : stages_) s.clear();
    }
    ~KeptStages() {
        if (!leased_) return;
        size_t values = 0;
        for (const Stage& s : stages_) values += s.values_held();
        if (values > kKeptValues) std::vector<Stage>().swap(stages_);
        busy_ = false;
    }
    KeptStages(const KeptStages&) = delete;
    KeptStages& operator=(const KeptStages&) = delete;

    std::vector<Stage>& stages() { return stages_; }

private:
    static thread_local std::vector<Stage> kept_;
    static thread_local bool busy_;
    std::vector<Stage> own_;
    std::vector<Stage>& stages_;
    bool leased_;
};

template <class Stage>
thread_local std::vector<Stage> KeptStages<Stage>::kept_;
template <class Stage>
thread_local bool KeptStages<Stage>::busy_ = false;
