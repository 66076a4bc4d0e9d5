// The file commands' window-free rules: the file chooser's filters by open mode, the
// kind of file an extension names, the text of a new script and the place of the print
// preview's frame.
#pragma once

#include <string>

#include "WxW/rules/window_places.h"

// The open modes of File > Open File (0, scripts), File > View (1, stored plots) and
// File > Import (2, DXF drawings; 3, OBJ models), and the filter of Save As for a file
// that is no script (4). A mode only puts its own kind first in the chooser.
namespace open_mode {
constexpr int kScript = 0;
constexpr int kPlot = 1;
constexpr int kDxf = 2;
constexpr int kObj = 3;
constexpr int kAnyFile = 4;
}  // namespace open_mode

// The chooser's filter of the mode; modes outside 0 to 4 get the script filter.
const char* file_filter(int mode);

// What the program does with a chosen, dropped or named file, by its extension alone.
enum class FileKind { script, plot, dxf, obj, other };

// The extension (with its point) upper-cased and searched for ".PDE", ".PG", ".DXF"
// and ".OBJ" as substrings, in that order: ".pg8" and ".pg5" are plot files, ".PDEX" a
// script.
FileKind file_kind(const std::string& extension);

// The script that New Script writes: 21 lines, each with its line feed, the last "END".
const std::string& new_script_text();

// The print preview's frame: 16 pixels right of and below the notebook's corner, the
// notebook's size, cut where it would reach past the display.
Place preview_rect(const Place& notebook, int display_width, int display_height);
