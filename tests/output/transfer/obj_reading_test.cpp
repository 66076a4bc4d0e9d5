// The OBJ reader on small models: the runs of faces and the names they are stored with,
// polygons split about their centre, face words with texture and normal numbers, lines
// of any length, the lines that make the read fail, the name scan of the starter script
// and the script itself, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "output/transfer/obj_import.h"
#include "support/temp_folder.h"

namespace {

using test_support::TempFolder;
using Triangle = std::array<int, 3>;

// A plain copy of one stored face list. The names become std::string, so comparisons go by their
// text and a failed check prints them readably.
struct ListSeen {
    std::string object;
    std::string group;
    std::vector<Triangle> triangles;
};

// Keeps the order of data.face_lists, which the tests rely on when they compare list by list.
std::vector<ListSeen> lists_of(const OBJData& data) {
    std::vector<ListSeen> seen;
    for (const OBJFaceList& l : data.face_lists) seen.push_back({l.object.c_str(), l.group.c_str(), l.triangles});
    return seen;
}

// BStringVector counts from 1 up to and including length(), while the result counts from 0, so
// names[1] lands in out[0].
std::vector<std::string> names_of(const BStringVector& names) {
    std::vector<std::string> out;
    for (int k = 1; k <= names.length(); ++k) out.emplace_back(names[k].c_str());
    return out;
}

// The corners of a unit square, numbered 1 to 4 in order round it, so that "1 2 3" and "1 3 4" are
// its two halves. The text ends with a line break because the cases append their own lines
// directly.
const char* const kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// Returns the reader's own verdict and lets its exceptions through, which the test of illegal
// vertex numbers depends on. The file is always m.obj, so callers give each model a folder of its
// own.
bool read(const TempFolder& folder, const std::string& text, OBJData& data) {
    const std::string path = folder.write("m.obj", text);
    return ReadOBJ::read_obj(data, path.c_str(), nullptr, TextLoc{});
}

// A run of faces is closed by the next object or group line or by the end of the file, and takes
// the names that held until then. Object and group names are also gathered in lists of their own,
// checked separately from the runs.
TEST(ObjReading, FaceRunsKeepTheNamesInForceWhenTheyEnd) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<ListSeen> lists;
        std::vector<std::string> objects, groups;
    };
    // In the second case "o B" closes the run of A, which has no group and so becomes
    // Unnamed_Group_1; the end of the file closes the run of B as Unnamed_Group_2. In the last
    // case no object is ever named, so the empty name itself is listed, and "1/1/1" and "1//4"
    // both mean vertex 1.
    const Case cases[] = {
        {"a group line clears the object name",
         std::string(kSquare) + "o Box\ng top\nf 1 2 3\ng bottom\nf 1 3 4\n",
         {{"Box", "top", {{1, 2, 3}}}, {"", "bottom", {{1, 3, 4}}}},
         {"Box", ""},
         {"top", "bottom"}},
        {"runs without a group are numbered",
         std::string(kSquare) + "o A\nf 1 2 3\no B\nf 1 3 4\n",
         {{"A", "Unnamed_Group_1", {{1, 2, 3}}}, {"B", "Unnamed_Group_2", {{1, 3, 4}}}},
         {"A", "B"},
         {"Unnamed_Group_1", "Unnamed_Group_2"}},
        {"an empty run keeps the names; object words are joined",
         std::string(kSquare) + "o big box\ng side wall\nf 1 2 3\nf 1 3 4\n",
         {{"bigbox", "side", {{1, 2, 3}, {1, 3, 4}}}},
         {"bigbox"},
         {"side"}},
        {"names repeated over runs are listed once",
         std::string(kSquare) + "o Box\ng top\nf 1 2 3\no Box\ng top\nf 1 3 4\n",
         {{"Box", "top", {{1, 2, 3}}}, {"Box", "top", {{1, 3, 4}}}},
         {"Box"},
         {"top"}},
        {"texture and normal numbers are passed over; other lines ignored",
         std::string(kSquare) + "# comment\nmtllib a.mtl\nvt 0 0\nvn 0 0 1\nusemtl m\ns off\nf 1/1/1 2/2/2 3/3/3\n"
                                "f 1//4 3//4 4//4\n",
         {{"", "Unnamed_Group_1", {{1, 2, 3}, {1, 3, 4}}}},
         {""},
         {"Unnamed_Group_1"}},
    };
    // Later cases expect Unnamed_Group_1 again, so the numbering must begin anew with each read.
    for (const Case& c : cases) {
        TempFolder folder;
        OBJData data(nullptr);
        ASSERT_TRUE(read(folder, c.text, data)) << c.what;
        const std::vector<ListSeen> seen = lists_of(data);
        // Stops the test on a wrong count, since the loop below indexes both vectors by the same
        // k.
        ASSERT_EQ(seen.size(), c.lists.size()) << c.what;
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k].object, c.lists[k].object) << c.what << " list " << k + 1;
            EXPECT_EQ(seen[k].group, c.lists[k].group) << c.what << " list " << k + 1;
            EXPECT_EQ(seen[k].triangles, c.lists[k].triangles) << c.what << " list " << k + 1;
        }
        EXPECT_EQ(names_of(data.object_names), c.objects) << c.what;
        EXPECT_EQ(names_of(data.group_names), c.groups) << c.what;
    }
}

// The centre is appended as a new vertex, and each side of the polygon forms a triangle with it,
// the last side running from the final corner back to the first.
TEST(ObjReading, PolygonsAreSplitAboutTheMeanOfTheirCorners) {
    struct Case {
        const char* face;
        std::vector<Triangle> triangles;
        DPoint3 centre;
    };
    // a pentagon loses no area: five triangles about its centre
    const std::string five = "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 3 0\nv -1 1 0\n";
    // For "f 1 2 3 4" the mean is x = (0+2+3+1)/4 = 1.5 and y = (0+0+1+3)/4 = 1; for all five
    // corners it is 5/5 = 1 in both. The centre is vertex 6 in both cases, because the five model
    // vertices are stored even when the face leaves one out.
    const Case cases[] = {
        {"f 1 2 3 4", {{1, 2, 6}, {2, 3, 6}, {3, 4, 6}, {4, 1, 6}}, {1.5, 1, 0}},
        {"f 1 2 3 4 5", {{1, 2, 6}, {2, 3, 6}, {3, 4, 6}, {4, 5, 6}, {5, 1, 6}}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        OBJData data(nullptr);
        ASSERT_TRUE(read(folder, five + c.face + "\n", data)) << c.face;
        // The count must be right before vertices[6] is looked at.
        ASSERT_EQ(data.vertices.length(), 6) << c.face;
        EXPECT_DOUBLE_EQ(data.vertices[6].x, c.centre.x) << c.face;
        EXPECT_DOUBLE_EQ(data.vertices[6].y, c.centre.y) << c.face;
        EXPECT_DOUBLE_EQ(data.vertices[6].z, c.centre.z) << c.face;
        ASSERT_EQ(data.face_lists.size(), 1u) << c.face;
        EXPECT_EQ(data.face_lists[0].triangles, c.triangles) << c.face;
    }
}

TEST(ObjReading, LongLinesAreReadWhole) {
    // an object name and a face line far beyond any line buffer
    std::string name(5000, 'n');
    std::string text = "o " + name + "\n";
    const int corners = 400;
    for (int k = 0; k < corners; ++k) text += "v " + std::to_string(k) + " " + std::to_string(k * k) + " 0\n";
    text += "f";
    // Writes words such as "400/400", which bring the line to nearly 3000 characters. The model
    // has no vt lines, so the read also shows that texture numbers are not checked against any.
    for (int k = 1; k <= corners; ++k) text += " " + std::to_string(k) + "/" + std::to_string(k);
    text += "\n";
    TempFolder folder;
    OBJData data(nullptr);
    ASSERT_TRUE(read(folder, text, data));
    ASSERT_EQ(data.face_lists.size(), 1u);
    EXPECT_EQ(std::string(data.face_lists[0].object.c_str()), name);
    // One triangle for each side of the polygon, 400 in all, and one added vertex for the centre,
    // the 401st.
    EXPECT_EQ(data.face_lists[0].triangles.size(), static_cast<size_t>(corners));
    EXPECT_EQ(data.vertices.length(), corners + 1);
}

// These faults are reported by the return value, unlike illegal vertex numbers, which raise an
// exception.
TEST(ObjReading, MalformedLinesEndTheReadWithFailure) {
    const char* const cases[] = {
        "o\nf 1 2 3\n",          // object without a name
        "g\nf 1 2 3\n",          // group without a name
        "f 1 2\n",               // two vertex numbers
        "f 1 2 3\n\nf 1 3 4\n",  // a blank line
        "f 1 2 3\n   \t\n",      // a line of blanks only
    };
    for (const char* c : cases) {
        TempFolder folder;
        OBJData data(nullptr);
        EXPECT_FALSE(read(folder, std::string(kSquare) + c, data)) << c;
    }
    OBJData data(nullptr);
    EXPECT_FALSE(ReadOBJ::read_obj(data, "/nonexistent/m.obj", nullptr, TextLoc{}));
}

// The square has vertices 1 to 4, so 5 and 0 lie just outside. Negative numbers, which the OBJ
// format allows for counting back from the latest vertex, are refused here, as are words that are
// not numbers. The last face has a bad fourth corner, so corners beyond the third are checked too.
TEST(ObjReading, VertexNumbersOutOfRangeAreInternalErrors) {
    for (const char* face : {"f 1 2 5\n", "f 0 1 2\n", "f -1 2 3\n", "f a b c\n", "f 1 2 3 9\n"}) {
        TempFolder folder;
        OBJData data(nullptr);
        try {
            read(folder, std::string(kSquare) + face, data);
            // Reached whenever no exception comes, so a read that merely returns false also counts
            // as a failure. It does not end the test, and the remaining faces are still tried.
            ADD_FAILURE() << face << " was read";
        } catch (const RTException& e) {
            EXPECT_NE(std::string(e.message()).find("OBJ face definition uses illegal vertex index\n"), std::string::npos)
                << face;
        }
    }
}

// An ignored line takes no vertex number: "v 1 2" and "v x y z" are skipped, so (0,0,0), (1,0,0)
// and (0,1,0) become 1, 2 and 3, and the face refers to those. The fourth number of "v 1 0 0 1" is
// dropped.
TEST(ObjReading, VertexLinesWithFewerThanThreeNumbersAreIgnored) {
    TempFolder folder;
    OBJData data(nullptr);
    ASSERT_TRUE(read(folder, "v 1 2\nv 0 0 0\nv 1 0 0 1\nv x y z\nv 0 1 0\nf 1 2 3\n", data));
    ASSERT_EQ(data.vertices.length(), 3);
    EXPECT_DOUBLE_EQ(data.vertices[2].x, 1);
    EXPECT_DOUBLE_EQ(data.vertices[3].y, 1);
}

TEST(ObjNameScan, ListsTheNamesAsTheReaderStoresThem) {
    struct Case {
        const char* what;
        std::string text;
        int result;
        std::vector<std::string> objects, groups;
    };
    // The scan is more lenient than the reader: it accepts "f 1 2" and faces without any vertex
    // lines. A result of 0 does not promise names, since an object line without a name gives 0
    // with both lists empty, while a group without a name or a blank line gives 1.
    const Case cases[] = {
        {"names of the runs", std::string(kSquare) + "o Box\ng top\nf 1 2 3\ng bottom\nf 1 3 4\nf 1 2\n", 0,
         {"Box", ""}, {"top", "bottom"}},
        {"unnamed groups numbered", "o A\nf 1 2 3\no B\nf 1 3 4\n", 0, {"A", "B"},
         {"Unnamed_Group_1", "Unnamed_Group_2"}},
        {"an object without a name ends the scan", "o A\ng top\nf 1 2 3\no\nf 1 3 4\n", 0, {}, {}},
        {"a group without a name", "o A\ng\nf 1 2 3\n", 1, {}, {}},
        {"a blank line", "o A\n\nf 1 2 3\n", 1, {}, {}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        BStringVector objects, groups;
        EXPECT_EQ(ReadOBJ::read_group_names(folder.write("m.obj", c.text).c_str(), objects, groups), c.result)
            << c.what;
        EXPECT_EQ(names_of(objects), c.objects) << c.what;
        EXPECT_EQ(names_of(groups), c.groups) << c.what;
    }
    BStringVector objects, groups;
    EXPECT_EQ(ReadOBJ::read_group_names("/nonexistent/m.obj", objects, groups), 1);
}

// Keeps the order given, which the script test depends on because boundary values are numbered in
// that order.
BStringVector names(std::initializer_list<const char*> texts) {
    BStringVector v;
    for (const char* t : texts) v.push_text(t);
    return v;
}

// Objects become materials and groups become boundary conditions. Named groups get the values 1, 2
// and so on, unnamed ones get nobc with a remark, and each section closes with a 'Default' entry.
TEST(ObjStarterScript, NamesEachObjectAndGroup) {
    TempFolder folder;
    const std::string path = folder.path("cube.pde");
    ASSERT_EQ(ReadOBJ::write_script(path.c_str(), "cube", names({"Box"}), names({"top", "bottom", "Unnamed_Group_1"})),
              0);
    EXPECT_EQ(folder.read("cube.pde"),
              "Title \"Import OBJ mesh 'cube.obj'\"\n\n"
              "Coordinates Cartesian3\n\n"
              "Variables U\n\n"
              "Materials\n"
              "  'Box' : k = 1\n"
              "  'Default' : k = 0.1\n\n"
              "Boundary Conditions\n"
              "  'top' : value(u) = 1\n"
              "  'bottom' : value(u) = 2\n"
              "  'Unnamed_Group_1' : nobc(u) ! this group was not named explicitly in the OBJ file\n"
              "  'Default' : nobc(u)\n\n"
              "Equations\n  u: div(k*grad(u))=0\n\n"
              "Boundaries\n  Import OBJ 'cube.obj'\n\n"
              "Plots\n  grid(x,y,z)\n  contour(u) on x=0\n\n"
              "End\n");
}

// Names stand between single quotes in the script, where a quote of their own would end them
// early.
TEST(ObjStarterScript, QuotesAndLineBreaksInNamesAreReplaced) {
    TempFolder folder;
    const std::string path = folder.path("m.pde");
    ASSERT_EQ(ReadOBJ::write_script(path.c_str(), "m", names({"Bob's\rbox"}), names({"it's", "Unnamed_Group_1'"})), 0);
    const std::string script = folder.read("m.pde");
    // The note appears once per line, even for "Bob's\rbox", where two characters are replaced.
    const char* const note = " ! quotes and line breaks of this name are written as _\n";
    EXPECT_NE(script.find(std::string("  'Bob_s_box' : k = 1") + note), std::string::npos) << script;
    EXPECT_NE(script.find(std::string("  'it_s' : value(u) = 1") + note), std::string::npos) << script;
    // The stray quote does not stop the group from being treated as unnamed, so the test for that
    // is not an exact match with a generated name.
    EXPECT_NE(script.find("  'Unnamed_Group_1_' : nobc(u) ! this group"), std::string::npos) << script;
    EXPECT_EQ(script.find('\r'), std::string::npos);
}

// The script imports the model by its own file name, which no replacement may change:
// it stands between the quote it does not hold; a name holding both, or a line break,
// gets no script at all.
TEST(ObjStarterScript, TheModelsFileNameTakesTheQuoteItDoesNotHold) {
    struct Case {
        const char* base;
        const char* title;   // nullptr: no script
        const char* import;
    };
    // The title stands in double quotes, so bob's stays as it is there, while the double quotes of
    // say "hi" turn into underscores. The import line keeps both names unchanged and switches its
    // own quotes instead.
    const Case cases[] = {
        {"bob's", "Title \"Import OBJ mesh 'bob's.obj'\"\n", "  Import OBJ \"bob's.obj\"\n"},
        {"say \"hi\"", "Title \"Import OBJ mesh 'say _hi_.obj'\"\n", "  Import OBJ 'say \"hi\".obj'\n"},
        {"it's \"both\"", nullptr, nullptr},
        {"two\nlines", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.path("m.pde");
        const int status = ReadOBJ::write_script(path.c_str(), c.base, names({"A"}), names({"g"}));
        // A refused name must leave no file behind, not even an empty one.
        if (!c.title) {
            EXPECT_EQ(status, 1) << c.base;
            EXPECT_FALSE(std::filesystem::exists(path)) << c.base;
            continue;
        }
        ASSERT_EQ(status, 0) << c.base;
        const std::string script = folder.read("m.pde");
        // With a start position of 0, rfind can only match at the very beginning, so this checks
        // that the script starts with the title.
        EXPECT_EQ(script.rfind(c.title, 0), 0u) << script;
        EXPECT_NE(script.find(c.import), std::string::npos) << script;
    }
}

// The failure comes back as status 1 rather than as an exception, and the missing folder is not
// created.
TEST(ObjStarterScript, AFolderThatCannotBeWrittenFails) {
    EXPECT_EQ(ReadOBJ::write_script("/nonexistent/folder/m.pde", "m", names({"A"}), names({"g"})), 1);
}

}  // namespace
