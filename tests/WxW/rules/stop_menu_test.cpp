/*
 * Checks the rules that decide which Stop menu items a run offers, in what order, and which stop
 * level an item asks for. The tests pass plain values to the rule functions, so no window or
 * running job is needed.
 */
#include "WxW/rules/stop_menu.h"

#include <gtest/gtest.h>

#include <set>

#include "WxW/rules/command_ids.h"

namespace {

using namespace command;

// A set drops the order of the items, so this tells only which ids are enabled.
std::set<int> enabled_items(const StopRun& run) {
    std::set<int> enabled;
    for (const StopItem& item : stop_items(run))
        if (item.enabled) enabled.insert(item.id);
    return enabled;
}

TEST(StopMenu, TheItemsFollowTheKindOfRun) {
    const std::set<int> always = {kStopNow, kStopSolver, kFinishIteration, kPause};
    struct Case {
        const char* run;
        StopRun shape;
        std::set<int> extra;   // enabled beyond the four that always are
    };
    // The second flag swaps kFinishGrid for kFinishTimestep, also in the last row where all kinds
    // meet. Stage counts 0 and 1 give no kFinishStage; 2 and 3 do.
    const Case cases[] = {
        {"steady, one stage", {false, false, 0, false}, {kFinishGrid}},
        {"time-dependent, one stage", {false, true, 1, false}, {kFinishTimestep}},
        {"modes", {true, false, 0, false}, {kFinishModes, kFinishGrid}},
        {"two stages", {false, false, 2, false}, {kFinishGrid, kFinishStage}},
        {"time-dependent in stages", {false, true, 3, false}, {kFinishTimestep, kFinishStage}},
        {"a BATCH list", {false, false, 0, true}, {kFinishGrid, kStopBatch}},
        {"every kind", {true, true, 2, true}, {kFinishModes, kFinishStage, kFinishTimestep, kStopBatch}},
    };
    for (const Case& c : cases) {
        std::set<int> expected = always;
        expected.insert(c.extra.begin(), c.extra.end());
        EXPECT_EQ(enabled_items(c.shape), expected) << c.run;
    }
}

TEST(StopMenu, TheNineItemsComeInMenuOrder) {
    const int order[] = {kStopNow, kStopSolver, kFinishModes, kFinishIteration, kFinishGrid,
                         kFinishStage, kFinishTimestep, kPause, kStopBatch};
    // Items this run cannot use are expected too: they stay in the list, marked by their enabled
    // flag.
    auto items = stop_items({});
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].id, order[i]) << i;
}

TEST(StopMenu, EachFinishingItemAsksItsStopLevel) {
    // Levels do not follow the menu order. Ids without a stop level give 0.
    const std::pair<int, int> levels[] = {
        {kStopNow, 108},  {kStopSolver, 107}, {kFinishModes, 105}, {kFinishIteration, 104},
        {kFinishGrid, 103}, {kFinishStage, 102}, {kFinishTimestep, 106},
        {kPause, 0}, {kStopBatch, 0}, {kRunScript, 0},
    };
    for (auto [id, level] : levels) EXPECT_EQ(stop_level(id), level) << id;
}

}  // namespace
