/*
 * Checks the rules for opening files: the filter text of the file dialog, the kind told from an
 * extension, the text a new script starts with, and the placement of the preview frame. They are
 * free functions without shared state, so the tests do not depend on each other.
 */
#include "WxW/rules/file_kinds.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, EachOpenModePutsItsOwnKindFirst) {
    struct Case {
        int mode;
        const char* filter;
    };
    // Each entry is a label and a pattern joined by a bar. The mode's own kind moves to the front,
    // and the others follow in the order of mode 0.
    const Case cases[] = {
        {0, "Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|DXF(*.dxf)|*.dxf|OBJ(*.obj)|*.obj|All Files(*)|*.*"},
        {1, "Graphics(*.pg8)|*.pg8|Scripts(*.pde)|*.pde|DXF(*.dxf)|*.dxf|OBJ(*.obj)|*.obj|All Files(*)|*.*"},
        {2, "DXF(*.dxf)|*.dxf|Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|OBJ(*.obj)|*.obj|All Files(*)|*.*"},
        {3, "OBJ(*.obj)|*.obj|Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|DXF(*.dxf)|*.dxf|All Files(*)|*.*"},
        {4, "All Files(*)|*.*|Scripts(*.pde)|*.pde|Graphics(*.pg8)|*.pg8|DXF(*.dxf)|*.dxf"},
    };
    for (const Case& c : cases) EXPECT_STREQ(file_filter(c.mode), c.filter) << c.mode;
}

TEST(FileKindRule, TheFirstMarkFoundInTheUpperCasedExtensionDecides) {
    struct Case {
        const char* extension;
        FileKind kind;
    };
    // The mark may stand anywhere in the extension, so ".PDEX" is a script, and ".pg" is enough
    // for a plot whatever follows it. ".pd" falls short of a mark.
    const Case cases[] = {
        {".pde", FileKind::script}, {".PDE", FileKind::script}, {".PDEX", FileKind::script},
        {".pg8", FileKind::plot},   {".pg5", FileKind::plot},   {".Pg", FileKind::plot},
        {".dxf", FileKind::dxf},    {".DxF", FileKind::dxf},    {".obj", FileKind::obj},
        {".txt", FileKind::other},  {"", FileKind::other},      {".pd", FileKind::other},
        // A name that holds two marks goes by the first of the order, not of the text.
        {".obj.pde", FileKind::script}, {".dxf.pg8", FileKind::plot},
    };
    for (const Case& c : cases) EXPECT_EQ(file_kind(c.extension), c.kind) << c.extension;
}

TEST(NewScriptText, HasTwentyOneLinesEachEndedTheLastEnd) {
    const std::string& text = new_script_text();
    int lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 21);
    // Without this stop, size() - 4 on a shorter text would wrap round, since the type is
    // unsigned, and substr would throw.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "END\n");
    // The search starts just before the final line end and must find the previous one directly in
    // front of "END", so that END fills the last line alone.
    EXPECT_EQ(text.rfind('\n', text.size() - 2), text.size() - 5);
}

TEST(PreviewRect, StartsSixteenInAndNeverReachesPastTheDisplay) {
    struct Case {
        Place notebook;
        int display_width, display_height;
        Place frame;
    };
    // The cut keeps the corner and shortens the sides: 1280 - 46 = 1234 wide and 1024 - 46 = 978
    // high. Each side is limited by itself, as the last row shows with 1280 - 616 = 664.
    const Case cases[] = {
        {{30, 30, 800, 600}, 1280, 1024, {46, 46, 800, 600}},      // room to spare
        {{30, 30, 1220, 954}, 1280, 1024, {46, 46, 1220, 954}},    // just fits
        {{30, 30, 1250, 990}, 1280, 1024, {46, 46, 1234, 978}},    // cut on both sides
        {{600, 500, 1000, 300}, 1280, 1024, {616, 516, 664, 300}}, // cut in width only
    };
    for (const Case& c : cases) {
        Place got = preview_rect(c.notebook, c.display_width, c.display_height);
        EXPECT_EQ(got.x, c.frame.x);
        EXPECT_EQ(got.y, c.frame.y);
        EXPECT_EQ(got.width, c.frame.width);
        EXPECT_EQ(got.height, c.frame.height);
        EXPECT_LE(got.x + got.width, c.display_width);
        EXPECT_LE(got.y + got.height, c.display_height);
    }
}

}  // namespace
