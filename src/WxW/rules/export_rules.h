// The rules of graphic export and printing that need no window: the process-wide
// export settings and what the export dialog's buttons and slider make of them, the
// size of an exported pane, the packed task argument of width and pen, the names of
// printouts, export files and movie frames, and the placement of a pane's four lists
// and of a script's text on a printed page.
#pragma once

#include <array>
#include <string>

namespace export_rules {

// Format codes of the graphic exports.
constexpr int kEps = 2;
constexpr int kSvg = 3;
constexpr int kPng = 4;
constexpr int kJpeg = 5;

// The slider's value v stands for the width 64 v; it runs from 0 to 120.
constexpr int kSliderStep = 64;
constexpr int kSliderMaximum = 120;
// A narrower export makes an empty bitmap or page: it is refused.
constexpr int kSmallestExportWidth = 64;
// The packed task argument keeps the pen choice in its low byte.
constexpr int kLargestPen = 255;

// One format button of the export dialog. Keep in the dialog's button order.
struct FormatChoice {
    const char* label;
    int id;
    int code;
    const char* extension;
};
extern const std::array<FormatChoice, 4> kFormats;

// One pen button of the export dialog.
struct PenChoice {
    const char* label;
    int id;
    int pen;
};
extern const std::array<PenChoice, 5> kPens;

// The choices every export starts from; changed at once by every button and slider
// movement of the dialog, also when it then ends with Cancel.
struct ExportSettings {
    int format = kPng;
    std::string extension = ".png";
    int width = 2048;
    int height = 1536;
    int pen = 0;
};
// The program's one set, made at first use.
ExportSettings& export_settings();

// ceil(0.75 x width): the height shown is always 4:3, whatever the caller's aspect.
int four_three_height(int width);
// The slider's position for the settings' width (64 a step, rounded down).
int slider_position(const ExportSettings& settings);
// Width 64 v and its 4:3 height.
void move_slider(ExportSettings& settings, int value);
// The format code and extension of a format button's code; other codes change nothing.
void choose_format(ExportSettings& settings, int code);
// "%d x %d" when the dialog opens, "%4d x %d" after a slider movement.
std::string size_label(int width, int height, bool after_slider);

// The refusal of an export narrower than 64 pixels, or nullptr when the width will do.
const char* width_refusal(int width);
// The pen choice kept within the task argument's low byte (0 to 255).
int clamp_pen(int pen);
// width x 256 + pen: the width in bits 8 to 23, the clamped pen in the low byte.
int pack_export_argument(int width, int pen);
int unpacked_width(int argument);
int unpacked_pen(int argument);

// The exported picture of a pane of w x h pixels at the width asked for: the pane's
// own proportions (h x width / w, kept to 16 bits), 4:3 for a pane without a size yet.
struct Size {
    int width = 0;
    int height = 0;
};
Size export_size(int pane_width, int pane_height, int width);

// The print title and default export name: the job's name, or "NoName" without a job,
// followed by "_%02d" with the plot number.
std::string print_title(const std::string& job_name, int plot_number);
// A movie frame's name: the base with "_%02d" of the mode number when above 0, else
// "_%03d" of the sequence number when above 0, else the base alone.
std::string frame_name(const std::string& base, int mode_number, int sequence_number);
// The chosen file name without the export's extension when the name ends with it.
std::string cut_extension(const std::string& name, const std::string& extension);

// Where one of a pane's lists goes on a printed page of w x h device units: the device
// origin and the user scale.
struct Placement {
    int x = 0;
    int y = 0;
    double scale_x = 1;
    double scale_y = 1;
};
// Data 64 % by 85 % from (w/50, 6h/100), label 32 % by 85 % from (68w/100, 6h/100),
// header the top 6 %, footer the bottom 9 %.
struct PagePlacement {
    Placement data, label, header, footer;
};
PagePlacement pane_page(int width, int height);

// A rectangle of whole pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// The script preview frame: (x + 16, y + 16) from the notebook's place, its size
// limited to what the display leaves beyond that.
Rect preview_rect(const Rect& notebook, int display_width, int display_height);

// Script printing. The resolutions are in dots per inch, lengths in millimetres.
struct Resolution {
    int x = 0;
    int y = 0;
};
// The screen resolution, 96 x 96 when the printout reports none.
Resolution screen_resolution(Resolution reported);
// The printer resolution, the screen's when the printer reports none.
Resolution printer_resolution(Resolution reported, Resolution screen);
// The user scale that makes a screen pixel of the printout one on the device:
// (px w) / (sx pw) and (py h) / (sy ph) for the device size w x h and the page size in
// pixels pw x ph.
struct Scale {
    double x = 1;
    double y = 1;
};
Scale script_scale(Resolution screen, Resolution printer, int device_w, int device_h, int page_w, int page_h);
struct Margins {
    int left = 15;
    int top = 15;
    int right = 15;
    int bottom = 15;
};
// The page and the print rectangle within its margins, in screen-resolution pixels.
struct ScriptPage {
    Rect page;
    Rect print;
};
ScriptPage script_page(Resolution screen, int paper_w_mm, int paper_h_mm, const Margins& margins);

}  // namespace export_rules
