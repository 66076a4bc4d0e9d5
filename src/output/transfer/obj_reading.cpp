// Reading an OBJ model: the vertices in a first pass, then the faces, runs of faces
// ended by "o" and "g" lines and stored with the names in force. Lines are read whole,
// however long; words are separated by blanks (spaces, tabs, carriage returns).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "output/transfer/obj_import.h"
#include "run/job_window.h"
#include "run/pde_data.h"

namespace {

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
        size_t end = k;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > k) words.push_back(line.substr(k, end - k));
        k = end;
    }
    return words;
}

// The three coordinates of a "v" line; false when fewer than three numbers follow.
bool vertex_of(const std::vector<std::string>& words, DPoint3& p) {
    if (words.size() < 4) return false;
    double c[3];
    for (int k = 0; k < 3; ++k) {
        const char* text = words[static_cast<size_t>(k) + 1].c_str();
        char* end = nullptr;
        c[k] = std::strtod(text, &end);
        if (end == text) return false;
    }
    p = DPoint3{c[0], c[1], c[2]};
    return true;
}

// The leading integer of a face word: the vertex number before any slash.
int vertex_number(const std::string& word) {
    const long n = std::strtol(word.c_str(), nullptr, 10);
    return n > 0 && n < 0x7fffffff ? static_cast<int>(n) : 0;
}

// What both readers share: the names in force and the run of faces being gathered,
// ended by "o", "g" and the end of the file.
class FaceRuns {
public:
    explicit FaceRuns(OBJData* data) : data_(data) {}

    void add(const std::array<int, 3>& t) {
        current_.triangles.push_back(t);
        ++count_;
    }
    void count_face() { ++count_; }

    // A run with faces is kept with its names (an unnamed group numbered), and both
    // names are cleared; an empty run keeps the names in force.
    void end_list() {
        if (count_ == 0) return;
        BString group = group_;
        if (group.length() == 0) group = ("Unnamed_Group_" + std::to_string(++unnamed_)).c_str();
        objects.find_or_push(object_);
        groups.find_or_push(group);
        if (data_) {
            current_.object = object_;
            current_.group = group;
            data_->face_lists.push_back(std::move(current_));
        }
        current_ = OBJFaceList{};
        count_ = 0;
        object_ = "";
        group_ = "";
    }
    void set_object(const BString& name) { object_ = name; }
    void set_group(const BString& name) { group_ = name; }

    BStringVector objects;
    BStringVector groups;

private:
    OBJData* data_;
    OBJFaceList current_;
    int count_ = 0;
    int unnamed_ = 0;
    BString object_;
    BString group_;
};

BString joined(const std::vector<std::string>& words) {
    std::string name;
    for (size_t k = 1; k < words.size(); ++k) name += words[k];
    return BString(name.c_str());
}

// One face line: a triangle as it is, a larger polygon as triangles about a new vertex
// at the mean of its corners.
bool add_face(OBJData& data, FaceRuns& runs, const std::vector<std::string>& words) {
    const size_t corners = words.size() - 1;
    if (corners < 3) return false;
    std::vector<int> v(corners);
    for (size_t k = 0; k < corners; ++k) {
        v[k] = vertex_number(words[k + 1]);
        if (v[k] < 1 || v[k] > data.vertices.length()) exec_error("OBJ face definition uses illegal vertex index\n");
    }
    if (corners == 3) {
        runs.add({v[0], v[1], v[2]});
        return true;
    }
    DPoint3 centre{0, 0, 0};
    for (int n : v) {
        const DPoint3& p = data.vertices[n];
        centre.x += p.x;
        centre.y += p.y;
        centre.z += p.z;
    }
    const double share = 1.0 / static_cast<double>(corners);
    const int c = data.vertices.push(DPoint3{centre.x * share, centre.y * share, centre.z * share});
    for (size_t k = 0; k < corners; ++k) runs.add({v[k], v[(k + 1) % corners], c});
    return true;
}

// The vertices, and the count of lines with a word for the gauge.
int first_pass(std::ifstream& in, OBJData& data) {
    int lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        ++lines;
        DPoint3 p;
        if (words[0] == "v" && vertex_of(words, p)) data.vertices.push(p);
    }
    return lines;
}

bool second_pass(std::ifstream& in, OBJData& data, FaceRuns& runs, PDEData* run) {
    std::string line;
    while (std::getline(in, line)) {
        if (run) job_window::progress_increment(*run, 1);
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) return false;
        const std::string& key = words[0];
        if (key == "o") {
            runs.end_list();
            if (words.size() < 2) return false;
            runs.set_object(joined(words));
        } else if (key == "g") {
            runs.end_list();
            if (words.size() < 2) return false;
            runs.set_group(BString(words[1].c_str()));
        } else if (key == "f") {
            if (!add_face(data, runs, words)) return false;
        }
    }
    runs.end_list();
    return true;
}

}  // namespace

bool ReadOBJ::read_obj(OBJData& data, const char* file_name, PDEData* run, const TextLoc& place) {
    data.place = place;
    // a second attempt under another name starts afresh
    data.vertices.resize(0, 0);
    data.face_lists.clear();
    data.object_names.resize(0, 0);
    data.group_names.resize(0, 0);
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return false;
    const int lines = first_pass(in, data);
    if (run) job_window::progress_start(*run, "Read OBJ", lines, false);
    in.clear();
    in.seekg(0);
    FaceRuns runs(&data);
    if (!second_pass(in, data, runs, run)) return false;
    data.object_names.copy(runs.objects);
    data.group_names.copy(runs.groups);
    return true;
}

int ReadOBJ::read_group_names(const char* path, BStringVector& objects, BStringVector& groups) {
    objects.resize(0, 0);
    groups.resize(0, 0);
    std::ifstream in(path, std::ios::binary);
    if (!in) return 1;
    FaceRuns runs(nullptr);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) return 1;
        const std::string& key = words[0];
        if (key == "o") {
            runs.end_list();
            // an object without a name ends the scan with no names
            if (words.size() < 2) return 0;
            runs.set_object(joined(words));
        } else if (key == "g") {
            runs.end_list();
            if (words.size() < 2) return 1;
            runs.set_group(BString(words[1].c_str()));
        } else if (key == "f") {
            runs.count_face();
        }
    }
    runs.end_list();
    objects.copy(runs.objects);
    groups.copy(runs.groups);
    return 0;
}
