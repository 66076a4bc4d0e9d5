// A plot's record in the run's plot file and the graphic files it asks for after each
// display drawing.
#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/vector_export.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"

namespace {

constexpr uint16_t kRecordWords = 1;   // the words between the title and the lists: the kind

uint16_t low_word(int32_t value) { return static_cast<uint16_t>(value & 0xffff); }

// A note to the job log and the batch console.
void give_note(const Plot& plot, const char* note) {
    if (plot.run->job_thread) plot.run->job_thread->log_line(note);
    if (global_data().batch_program) {
        std::printf("%s\n", note);
        std::fflush(stdout);
    }
}

// The batch program has no pane windows to take bitmaps from: a plot that asks for PNG
// or JPEG says so once.
void note_bitmaps_not_written(Plot& plot) {
    if (plot.bitmap_noted) return;
    plot.bitmap_noted = true;
    give_note(plot, "PNG and JPEG graphics are written by the desktop program; EPS and SVG are written here.");
}

// EMF keeps its size in the plot and no program writes the file: a plot that asks for
// it says so once.
void note_emf_not_written(Plot& plot) {
    if (plot.emf_noted) return;
    plot.emf_noted = true;
    give_note(plot, "EMF graphics are not written; EPS and SVG are written here.");
}

// The name the page exporter adds the extension to: a FILE name that already ends with
// the graphic's extension is used as typed, as the data exports use theirs.
std::string export_base(const BString& name, const std::string& extension) {
    std::string base = name.c_str();
    const size_t kept = base.size() - std::min(base.size(), extension.size());
    if (kept > 0 && base.compare(kept, std::string::npos, extension) == 0) base.resize(kept);
    return base;
}

// The export kinds of the bitmap graphics (after EPS 2 and SVG 3).
namespace graphic_format_kind {
constexpr int kPng = 4;
constexpr int kJpeg = 5;
}  // namespace graphic_format_kind

}  // namespace

void Plot::write_pgx() {
    TRACE_OWNED("Plot::write_pgx", thread_index);
    if (!run->plot_file) return;
    BFile& stream = *run->plot_file;
    stream.write_ushort(low_word(file_record));
    stream.write_ushort(static_cast<uint16_t>(list_number));
    stream.write_ushort(mode);
    stream.write_ushort(low_word(draw_count));
    std::string title = titles.length() > 0 ? titles[1].c_str() : "";
    if (run->modes > 0) title += format_text(" #%d", mode);
    stream.write_text(title.c_str());
    stream.write_ushort(kRecordWords);
    stream.write_ushort(static_cast<uint16_t>(kind));
    // A plot that was never drawn still has its four (empty) lists in the record.
    if (!drawing) drawing = make_stage<FDrawing>();
    drawing->writeplot(stream, file_record);
}

void Plot::check_bmp() {
    TRACE_OWNED("Plot::check_bmp", thread_index);
    using namespace graphic_format;
    if (!drawing) return;
    print_file_name("", false, 2, draw_count);
    if (graphic_size[eps] != 0)
        drawing->exportplot(export_base(output_name, ".eps").c_str(), VectorExport::kEps, graphic_size[eps],
                            graphic_value[eps]);
    if (graphic_size[svg] != 0)
        drawing->exportplot(export_base(output_name, ".svg").c_str(), VectorExport::kSvg, graphic_size[svg],
                            graphic_value[svg]);
    // The bitmap kinds come from the pane the plot shows in; the desktop adds the extension.
    bool bitmaps_written = true;
    if (graphic_size[png] != 0)
        bitmaps_written &= drawing->exportplot(output_name.c_str(), graphic_format_kind::kPng, graphic_size[png],
                                               graphic_value[png]);
    if (graphic_size[jpeg] != 0)
        bitmaps_written &= drawing->exportplot(output_name.c_str(), graphic_format_kind::kJpeg, graphic_size[jpeg],
                                               graphic_value[jpeg]);
    if (!bitmaps_written) note_bitmaps_not_written(*this);
    if (graphic_size[emf] != 0) note_emf_not_written(*this);
}
