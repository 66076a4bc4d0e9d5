// The output files of a plot: their names (print, table, graphic and export files all
// come from print_file_name), the opening of print and table files, the header block and
// the FORMAT language that lays out one line per point.
#include <cctype>
#include <cstring>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "language/descriptor/definition_record.h"
#include "run/run_parse_link.h"

namespace {

constexpr int kPrintDigits = 12;
constexpr int kPrintWidth = 15;
constexpr const char* kBadIndex = "Illegal Argument Index";

// The job's output folder when it collects its files in one, else empty.
std::string output_folder(const PDEData& run) {
    const PDEThread* thread = run.job_thread;
    if (thread && thread->consolidate) return thread->output_subfolder.c_str();
    return "";
}

// The section number with two digits: "01" to "99", wider as it is. Monitors count in
// their own list, so their numbers carry an "m" and never meet a plot's name.
std::string number_text(const Plot& plot) {
    std::string digits = format_text("%2d", plot.section_index);
    for (char& c : digits)
        if (c == ' ') c = '0';
    return plot.is_monitor ? "m" + digits : digits;
}

std::string run_suffix(const Plot& plot, int sequence) {
    const PDEData& run = *plot.run;
    if (run.modes > 0) {
        std::string suffix;
        if (plot.kind != plot_kind::summary) suffix += format_text("_mode%d", run.current_mode);
        if (run.stage_count > 0) suffix += format_text("_stage%d", run.stage);
        return suffix;
    }
    if (run.stage_count >= 2) return format_text("_%d", run.stage);
    if (run.time_dependent) return format_text("_%d", sequence);
    return "";
}

std::string number_of(double value) {
    BString text;
    format_number(text, kPrintDigits, false, false, value);
    return text.c_str();
}

[[noreturn]] void raise_bad_index(const TextLoc& place) { place.parse_error(kBadIndex); }

// A value escape: one or two digits after the "#"; moves at past them.
int value_index(const char* text, size_t& at) {
    int n = text[at] - '0';
    if (std::isdigit(static_cast<unsigned char>(text[at + 1]))) n = 10 * n + (text[++at] - '0');
    return n;
}

// The repeat state of a FORMAT line: the pass and where a pass starts again.
struct Repeat {
    int pass = 0;
    size_t restart = 0;

    void start(size_t after) {
        pass = 1;
        restart = after;
    }
    // The end of a pass: true (and the next pass set) while passes remain.
    bool next(int limit) {
        if (pass <= 0 || pass >= limit) return false;
        ++pass;
        return true;
    }
};

// One walk of a FORMAT line, the same for a value line and for its prototype: the
// text, the repeats, tabs, line ends and commas are written here; `value` writes the
// value escape n ("#n", or "#I" for the pass) and `letter` any other letter escape,
// given upper-cased and as typed. A "#" that ends the line names no value.
template <class Value, class Letter>
void walk_format(FILE* file, const BString& line_format, const TextLoc& place, int limit, Value value, Letter letter) {
    const char* text = line_format.c_str();
    const size_t length = std::strlen(text);
    Repeat repeat;
    for (size_t at = 0;; ++at) {
        if (at >= length) {
            if (!repeat.next(limit)) break;
            at = repeat.restart - 1;
            continue;
        }
        if (text[at] != '#') {
            std::fputc(text[at], file);
            continue;
        }
        if (++at >= length) raise_bad_index(place);
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
        if (std::isdigit(static_cast<unsigned char>(c))) {
            value(value_index(text, at));
            continue;
        }
        switch (c) {
            case 'I': value(repeat.pass); break;
            case 'B': std::fputc('\t', file); break;
            case 'N': std::fputc('\n', file); break;
            case ',': std::fputc(',', file); break;
            case 'R': repeat.start(at + 1); break;
            case 'E':
                if (repeat.next(limit)) at = repeat.restart - 1;
                break;
            default: letter(c, text[at]); break;
        }
    }
}

}  // namespace

std::string quote_name(const BString& name) {
    if (std::strpbrk(name.c_str(), "+-*()") == nullptr) return name.c_str();
    return std::string("\"") + name.c_str() + "\"";
}

void Plot::print_file_name(const char* extension, bool no_suffix, int numbering, int sequence) {
    TRACE_OWNED("Plot::print_file_name", thread_index);
    std::string name = run->script_folder.c_str();
    std::string ext = extension ? extension : "";
    if (!file_name.empty()) {
        BString folder, base, file_ext;
        split_path(file_name, folder, base, file_ext, '/');
        if (folder.c_str()[0] == '/')
            name = folder.c_str();
        else if (!folder.empty())
            name += folder.c_str();
        else
            name += output_folder(*run);
        name += base.c_str();
        ext = file_ext.c_str();
    } else {
        name += output_folder(*run);
        name += run->script_name.c_str();
        // A mode's copy of a merged output writes on into its source's file.
        const Plot& numbered = no_suffix && source ? *source : *this;
        if (numbering == 1) ext += number_text(numbered);
        if (numbering > 1) name += "_" + number_text(numbered);
    }
    if (!no_suffix) name += run_suffix(*this, sequence);
    name += ext;
    output_name.assign_text(name.c_str(), 0);
}

namespace {

std::unique_ptr<OutputFile> made_or_raise(const BString& name, bool append) {
    auto file = std::make_unique<OutputFile>(name.c_str());
    file->create_or_raise("Can't open Export FILE", append);
    return file;
}

}  // namespace

std::unique_ptr<OutputFile> Plot::get_print_file(int sequence) {
    TRACE_OWNED("Plot::get_print_file", thread_index);
    print_file_name(".p", merge || kind == plot_kind::history, 1, sequence);
    return made_or_raise(output_name, draw_count > 1 && merge);
}

std::unique_ptr<OutputFile> Plot::get_table_file(int sequence) {
    TRACE_OWNED("Plot::get_table_file", thread_index);
    print_file_name(".tbl", merge, 2, sequence);
    return made_or_raise(output_name, draw_count > 1 && merge);
}

int Plot::report_filename() {
    TRACE_OWNED("Plot::report_filename", thread_index);
    return 0;
}

void Plot::print_header(FILE* file, int values) {
    TRACE_OWNED("Plot::print_header", thread_index);
    if (!file || no_header) return;
    const PDEData& r = *run;
    std::fputs("{\n", file);
    std::fprintf(file, "%s\n", global_data().full_title.c_str());
    // The descriptor's path with its extension as typed; a context without a job has
    // only its folder and name.
    if (r.job_thread)
        std::fprintf(file, "File: %s\n", r.job_thread->descriptor_path.c_str());
    else
        std::fprintf(file, "File: %s%s.pde\n", r.script_folder.c_str(), r.script_name.c_str());
    const DefinitionRecord* definitions = r.parse_link ? r.parse_link->definitions() : nullptr;
    std::fprintf(file, "Title: %s\n", definitions ? definitions->title.c_str() : "");
    std::fputs("Output: ", file);
    for (int i = 1; i <= function_labels.length(); ++i)
        std::fprintf(file, "%s%s", i > 1 ? ", " : "", quote_name(function_labels[i]).c_str());
    std::fputs("\n", file);
    if (r.current_mode >= 1)
        std::fprintf(file, " Mode %d\n", r.current_mode);
    else if (r.stage_count > 1)
        std::fprintf(file, " Stage %d\n", r.stage);
    else if (r.time_dependent)
        std::fprintf(file, " Time %g\n", r.time);
    if (has_format) print_prototype(file, format, format_loc, values);
    std::fputs("}\n", file);
}

void Plot::print_point(FILE* file, const DPoint3& p, const DPoint3& q, const DVector& values,
                       const BString& line_format, double dist, double at_time, const TextLoc& place,
                       bool exterior) {
    TRACE_OWNED("Plot::print_point", thread_index);
    const int count = values.length();
    auto value = [&](int n) {
        if (n < 1 || n > count) raise_bad_index(place);
        std::fputs((" " + number_of(values[n])).c_str(), file);
    };
    auto number = [&](double v) { print_number(file, kPrintDigits, kPrintWidth, v); };
    auto letter = [&](char c, char typed) {
        switch (c) {
            case 'X': number(q.x); break;
            case 'Y': number(q.y); break;
            case 'Z': number(q.z); break;
            case 'P': number(p.x); break;
            case 'Q': number(p.y); break;
            case 'D': number(dist); break;
            case 'T': number(at_time); break;
            default:
                value(1);
                std::fputc(typed, file);
                break;
        }
    };
    if (exterior) std::fputs("{ exterior: ", file);
    walk_format(file, line_format, place, count, value, letter);
    if (exterior) std::fputs(" }", file);
    std::fputc('\n', file);
}

void Plot::print_prototype(FILE* file, const BString& line_format, const TextLoc& place, int values) {
    TRACE_OWNED("Plot::print_prototype", thread_index);
    const int labels = std::max(function_labels.length(), 1);
    const int points = std::max(at_exprs.count(), 1);
    const int limit = points * labels * (values != 0 ? 2 : 1);
    const int dimension = run && run->parse_link ? run->parse_link->record().dimension : 2;
    // "<label(x,y)> " for value h.
    auto placeholder = [&](int h) {
        if (h < 1) raise_bad_index(place);
        if (values != 0) h = (h - 1) / 2 + 1;
        const int label = (h - 1) % labels + 1;
        const int point = (h - 1) / labels + 1;
        if (point > points) raise_bad_index(place);
        std::fprintf(file, "<%s", label <= function_labels.length() ? function_labels[label].c_str() : "");
        if (at_points.length() >= point) {
            const DPoint3& at = at_points[point];
            std::fprintf(file, "(%g", at.x);
            if (dimension >= 2) std::fprintf(file, ",%g", at.y);
            if (dimension >= 3) std::fprintf(file, ",%g", at.z);
            std::fputc(')', file);
        }
        std::fputs("> ", file);
    };
    auto letter = [&](char c, char typed) {
        switch (c) {
            case 'X':
            case 'P': std::fputs("<X> ", file); break;
            case 'Y':
            case 'Q': std::fputs("<Y> ", file); break;
            case 'Z': std::fputs("<Z> ", file); break;
            case 'D': std::fputs("<Dist> ", file); break;
            case 'T': std::fputs("<Time> ", file); break;
            default: std::fputc(typed, file); break;
        }
    };
    walk_format(file, line_format, place, limit, placeholder, letter);
    std::fputc('\n', file);
}
