// Helpers of the drawing tests: the words a list holds, the saved form of lists as the
// plot file holds them, and the test page of the export tests.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "drawing/draw_list.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace drawing_test {

constexpr int kFileBuffer = 4096;

// Every word of the display list, from its head.
inline std::vector<uint32_t> display_words(DrawList& list) {
    std::vector<uint32_t> words;
    list.rewind();
    for (int64_t n = list.display_words(); n > 0; --n) words.push_back(list.get());
    return words;
}

// One record of a display list.
struct Record {
    int op = 0;
    std::vector<uint32_t> data;
    float f(size_t i) const { return draw_list::word_float(data.at(i)); }
};

// The records of the display list, from its head.
inline std::vector<Record> display_records(DrawList& list) {
    std::vector<Record> records;
    list.rewind();
    for (;;) {
        uint32_t count = 0;
        int op = list.get_header(count);
        if (op == DLend) break;
        Record r{op, {}};
        for (uint32_t i = 0; i < count; ++i) r.data.push_back(list.get());
        records.push_back(r);
    }
    return records;
}

// The load list made the display list, then its words.
inline std::vector<uint32_t> written_words(DrawList& list) {
    list.swap();
    return display_words(list);
}

// The little-endian 32-bit words of a file.
inline std::vector<uint32_t> file_words(const std::string& path) {
    std::string bytes = test_support::read_file(path);
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

inline void write_words(const std::string& path, const std::vector<uint32_t>& words) {
    std::string bytes(words.size() * 4, '\0');
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    test_support::write_file(path, bytes);
}

// The saved form of one list (null: a released list) as the plot file holds it.
inline std::vector<uint32_t> saved_words(const test_support::TempFolder& folder, DrawList* list, int id) {
    std::string path = folder.path("saved.bin");
    {
        BFile out;
        out.create(kFileBuffer, path.c_str());
        DrawList::write_list(list, out, id);
        out.close_write();
    }
    return file_words(path);
}

// A command of the shell with its standard error joined to its output.
struct ToolRun {
    int status = -1;
    std::string output;
};
inline ToolRun run_tool(const std::string& command) {
    ToolRun run;
    FILE* pipe = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return run;
}

inline uint32_t word_of(float f) { return draw_list::float_word(f); }
inline uint32_t header(int op, uint32_t count) { return static_cast<uint32_t>(op) | count << 16; }

// A page with what a plot page holds: a frame and lines in every pen width, a filled
// band of every colour of the palette, polygons and polylines that leave the plot
// area, rotated and aligned texts (parentheses and a backslash among them), clipping
// turned on and off, and labels, header and footer in their own lists.
inline void draw_test_page(Drawing& d, PlotStyle& style) {
    const Palette& palette = process_palette();
    d.style = &style;
    d.select_list(PageList::data_list);
    d.set_window_xy(false, 0, 0, 1, 1);
    d.penwidth(1);
    d.pencolor(palette.black);
    d.rect(DRect2{0, 0, 1, 1});
    int colours = palette.colours.length();
    for (int c = 1; c <= colours; ++c) {
        double x0 = 0.05 + 0.9 * (c - 1) / colours, x1 = 0.05 + 0.9 * c / colours;
        d.brushcolor(c);
        d.rectfill(DRect2{x0, 0.05, x1, 0.15});
    }
    for (int w = 1; w <= 4; ++w) {
        d.penwidth(w);
        d.pencolor(palette.colour_scale[20 * w]);
        d.line_xy(0.05, 0.2 + 0.05 * w, 0.45, 0.2 + 0.05 * w);
    }
    d.penwidth(1);
    DPoint2Vector wave;
    for (int i = 0; i <= 60; ++i) wave.push(DPoint2{-0.2 + 1.4 * i / 60.0, 0.6 + 0.5 * ((i % 10) / 10.0 - 0.25)});
    d.pencolor(palette.blue);
    d.poly(wave);
    DPoint2Vector band;
    band.push4(DPoint2{0.5, 0.25}, DPoint2{0.9, 0.3}, DPoint2{1.2, 0.45}, DPoint2{0.55, 0.45});
    d.brushcolor(palette.green);
    d.polyfill(band);
    d.fill_triangle(DPoint2{0.6, 0.7}, DPoint2{0.8, 0.7}, DPoint2{0.7, 0.9}, palette.orange, palette.black, 7);
    d.clipwin(DRect2{0.1, 0.7, 0.4, 0.9});
    d.pencolor(palette.red);
    d.move_xy(0, 0.65);
    d.draw_xy(0.5, 0.95);
    d.draw_xy(0.55, 0.65);
    d.unclip();
    d.pencolor(palette.magenta);
    d.line_xy(0.05, 0.95, 0.3, 0.95);
    d.draw_xy(0.45, 0.92);   // goes on after a stroked line
    d.text_font(0);
    d.txcolor(palette.black, 0);
    d.txcenter(0.5, 0.5);
    d.print(DPoint2{0.5, 0.5}, "Centre (0.5, 0.5) \\ here");
    d.txfont(30, 0, 90);
    d.txcenter(0, 0);
    d.print(DPoint2{0.97, 0.2}, "Rotated text");
    d.select_list(PageList::label_list);
    d.set_window_xy(false, 0, 0, 1, 1);
    d.txcolor(palette.blue, 0);
    d.large_font(0);
    d.txcenter(0, 0);
    for (int i = 1; i <= 5; ++i) {
        std::string label = "Level " + std::to_string(i) + " (of 5)";
        d.brushcolor(PlotStyle::color_index(&style, i, 5));
        d.rectfill(DRect2{0.05, 0.9 - 0.1 * i, 0.2, 0.95 - 0.1 * i});
        d.print(DPoint2{0.25, 0.9 - 0.1 * i}, label.c_str());
    }
    d.select_list(PageList::header_list);
    d.set_window_xy(false, 0, 0, 1, 1);
    d.txfont(2, 4, 0);
    d.txcenter(0.5, 0.5);
    d.txcolor(palette.red, 0);
    d.print(DPoint2{0.5, 0.5}, "Header: a test page");
    d.select_list(PageList::footer_list);
    d.set_window_xy(false, 0, 0, 1, 1);
    d.txfont(3, 2, 0);
    d.txcenter(0, 0.5);
    d.txcolor(palette.black, 0);
    d.print(DPoint2{0.02, 0.5}, "Footer: every colour, lines, bands and texts");
    d.page->swap_lists();
}

}  // namespace drawing_test
