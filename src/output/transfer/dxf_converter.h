// DxfConverter: a drawing in the ASCII exchange format of CAD programs (".dxf") turned
// into a descriptor script that runs it. Every layer becomes a REGION whose lines,
// polylines, arcs, circles and ellipses are its boundary paths; the texts of layer 0 are
// the script's lines before the boundaries and, from the first TIME, MONITORS, PLOTS or
// HISTORIES text on, after them; a condition text (VALUE, NATURAL, LOAD, POINT) is
// written into its layer's path beside the segment nearest to it.
//
//     DxfConverter converter;                       // one object per conversion
//     converter.set_names(name, folder, ".pde");    // reads folder/name.dxf
//     if (converter.convert() != 0) ...             // reported; the script holds what was read
//
// Errors in the drawing (a y group missing, a section without its name, more than
// kMaxSegments segments) are shown as warnings titled "DXF ERROR" and end the reading;
// the script is still written from what was read. A drawing of more than kMaxTexts
// texts raises "DXF conversion buffer overflow" and leaves no script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"

// A run of group codes, first to last.
struct DxfCodeRange {
    int16_t first, last;
};

class DxfConverter {
public:
    static constexpr int kMaxTexts = 8000;
    static constexpr int kMaxSegments = 8000;

    DxfConverter() = default;
    virtual ~DxfConverter() = default;
    DxfConverter(const DxfConverter&) = delete;
    DxfConverter& operator=(const DxfConverter&) = delete;

    // Input folder + base + ".dxf"; output folder + base, then "." unless the extension
    // holds one, then the extension.
    void set_names(const char* base, const char* folder, const char* extension);
    // Reads the drawing and writes the script: 0 on success, non-zero after an error.
    int convert();

    const std::string& input_path() const { return input_path_; }
    const std::string& output_path() const { return output_path_; }

protected:
    // The merge-distance question, with the suggested value in value: non-zero when the
    // user entered one. The batch program's number entry enters nothing.
    virtual int ask_merge_distance(double& value);

private:
    struct Point {
        double x = 0, y = 0, z = 0;
    };
    // One group of the file: its code line and the value line read as the code says.
    struct Group {
        int16_t code = 0;
        double real = 0;
        int16_t integer = 0;
        std::string text;
    };
    struct Text {
        Point at;
        double height = 0;
        std::string text;
        int layer = 0;
        int segment = 0;   // the segment it is written beside, 0 for none
        bool boundary = false;
        bool point = false;
    };
    enum SegmentKind : int { line_kind = 0, arc_kind = 1, ellipse_kind = 2 };
    struct Segment {
        Point start, end, centre;
        double radius = 0;
        double angle = 0;   // degrees: the sweep of a circular arc, the axis rotation of an elliptic one
        int ellipse_head = 0;   // the first piece of its ellipse, 0 for other segments
        int layer = 0;
        int before = 0, after = 0;   // the neighbours of its chain, 0 for none
        int kind = line_kind;
        bool closing = false;   // closes its polyline: written "line to close"
        bool written = false;
        double ratio = 1;   // minor over major axis
    };
    struct Vertex {
        Point at;
        double bulge = 0;
    };

    void reset();
    bool open_files();

    // Reading groups and points.
    bool read_group();
    void push_back() { pushed_back_ = true; }
    bool is_word(int16_t code, const char* word) const { return group_.code == code && group_.text == word; }
    bool read_point(Point& p);
    void dxf_error(const char* message);
    void grow_extent(const Point& p);

    // Sections, tables and entities.
    void read_sections();
    int next_section();
    void read_tables();
    void read_layer_table();
    void add_layer_name(const std::string& name);
    int layer_index(const std::string& name) const;
    void read_entities();
    template <class Use>
    void read_entity_groups(const std::vector<DxfCodeRange>& ignored, Use use);
    void read_text();
    void read_mtext();
    void add_mtext_chunk(Text& text, bool& escaped);
    void read_line_entity();
    void read_polyline();
    void read_vertex(std::vector<Vertex>& vertices);
    void read_lwpolyline();
    void read_arc();
    void read_ellipse();

    // Segments and texts.
    int new_segment(int layer, int before);
    int add_line(const Point& p, const Point& q, int layer, int before);
    int add_arc(const Point& p, const Point& q, const Point& centre, double radius, double angle, double ratio,
                int layer, int before);
    int add_bulge_segment(const Vertex& from, const Point& to, int layer, int before);
    int add_chain(const std::vector<Vertex>& vertices, bool closed, int layer);
    void join_earlier(int first, bool open_closing);
    void count_segment(int layer);
    void add_text(const Text& text);

    // Attaching, joining and writing.
    void attach_texts();
    double distance(const Point& p, const Segment& s) const;
    void join_segments();
    int next_in_chain(int a);
    void write_script();
    void write_header(size_t trailer_start);
    void write_region(int k, int number);
    void write_path(int first);
    void write_segment(int s);
    void put(const std::string& line);
    std::string number(double value) const;
    size_t trailer_start() const;

    BFile input_;
    BFile output_;
    std::string input_path_;
    std::string output_path_;
    int line_number_ = 0;
    Group group_;
    bool pushed_back_ = false;
    bool error_ = false;

    double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
    double x_range_ = 0, y_range_ = 0, extent_ = 0;
    double merge_distance_ = 0;

    std::vector<std::string> layer_names_;   // entry i is layer i - 1
    int layer_count_ = 0;
    int layer_list_size_ = 0;   // the count the table gave: later names are not kept
    bool layer_table_counted_ = false;
    std::vector<Text> texts_;             // in descending order of y
    std::vector<Segment> segments_;       // segment s at s - 1
    int layer0_segments_ = 0;
    char quote_ = '\'';
};
