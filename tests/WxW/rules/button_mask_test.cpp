/*
 * Checks how a number whose bits stand for groups of commands becomes a list of enable and disable
 * switches. The tests reduce the list to sets of target and id pairs, so the order of the switches
 * and any duplicates play no part. ButtonMask remembers the mask it applied last and answers a
 * repeat with an empty list, so a test that needs the full list has to start from a new object.
 */
#include "WxW/rules/button_mask.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "WxW/rules/command_ids.h"

namespace {

using Command = std::pair<MaskTarget, int>;

std::set<Command> enabled_of(const std::vector<MaskSwitch>& switches) {
    std::set<Command> enabled;
    for (const MaskSwitch& s : switches)
        if (s.enabled) enabled.insert({s.target, s.id});
    return enabled;
}

// Collects what the mask has power over, enabled or not, so a command missing here keeps its state
// whatever the mask says.
std::set<Command> governed_of(const std::vector<MaskSwitch>& switches) {
    std::set<Command> governed;
    for (const MaskSwitch& s : switches) governed.insert({s.target, s.id});
    return governed;
}

TEST(ButtonMask, MaskZeroDisablesEveryGovernedCommandAndLeavesTheRestAlone) {
    ButtonMask mask;
    std::vector<MaskSwitch> switches = mask.apply(0);
    EXPECT_TRUE(enabled_of(switches).empty());
    std::set<Command> governed = governed_of(switches);
    EXPECT_TRUE(governed.count({MaskTarget::menu, kStopMenuWhole}));
    EXPECT_TRUE(governed.count({MaskTarget::menu, kEditMenuWhole}));
    EXPECT_TRUE(governed.count({MaskTarget::tool, command::kStopTool}));
    // These ids are looked up both as menu items and as tools, because the same id can be governed
    // under one target and free under the other.
    for (int untouched : {command::kNewScript, command::kOpenFile, command::kViewFile, command::kExit,
                          command::kStopBatch, command::kHelp, command::kAbout, command::kImportDxf}) {
        EXPECT_FALSE(governed.count({MaskTarget::item, untouched})) << untouched;
        EXPECT_FALSE(governed.count({MaskTarget::tool, untouched})) << untouched;
    }
}

TEST(ButtonMask, TheSameMaskTwiceChangesNothingTheSecondTime) {
    ButtonMask mask;
    // -1 stands for no mask yet. It differs from mask 0, so a first apply(0) still returns its
    // switches.
    EXPECT_EQ(mask.last(), -1);
    EXPECT_FALSE(mask.apply(0x1D9).empty());
    EXPECT_TRUE(mask.apply(0x1D9).empty());
    EXPECT_EQ(mask.last(), 0x1D9);
    // 0x1D9 is 256+128+64+16+8+1 and 0x185 is 256+128+4+1, so bits 64, 16 and 8 go off and bit 4
    // comes on.
    EXPECT_FALSE(mask.apply(0x185).empty());
}

TEST(ButtonMask, EachBitEnablesItsCommandsOnly) {
    using enum MaskTarget;
    struct Case {
        unsigned bit;
        std::set<Command> enabled;
    };
    const Case cases[] = {
        {1, {{item, command::kRunScript}, {tool, command::kRunScript}, {item, command::kDomainReview},
             {tool, command::kDomainReview}}},
        {2, {{menu, kStopMenuWhole}, {tool, command::kStopTool}}},
        {4, {{item, command::kShowEditor}, {tool, command::kShowEditor}}},
        {8, {{item, command::kShowPlots}, {tool, command::kShowPlots}}},
        {16, {{menu, kEditMenuWhole}}},
        {32, {{item, 1016}, {item, 1017}, {item, 1018}, {item, 1019}, {item, 1020}, {item, 1021}, {item, 1022},
              {item, 1023}, {item, 1024}}},
        {64, {{item, command::kPrintScript}, {tool, command::kPrintScript}, {item, command::kPrintPreview},
              {item, command::kPrintSetup}}},
        {128, {{item, command::kSaveScript}, {tool, command::kSaveScript}, {item, command::kSaveAs},
               {item, command::kSaveCopyAs}}},
        {256, {{item, command::kClose}}},
    };
    for (const Case& c : cases) {
        ButtonMask mask;
        // The sets must be equal, so a command enabled by a wrong bit fails the case just as a
        // missing one does.
        EXPECT_EQ(enabled_of(mask.apply(c.bit)), c.enabled) << "bit value " << c.bit;
    }
}

}  // namespace
