// The starter descriptor of an OBJ model: a material per object name, a condition per
// group name, one equation and the IMPORT OBJ statement. A name goes between quotes in
// the script, so a quote or a line break in it would break the script or change the
// name: such characters are written as '_' and the line says so. The model's own file
// name cannot change (the script imports that file), so it takes whichever quote it
// does not hold, and a name holding both, or a line break, gets no script.
#include <cstdio>
#include <cstring>
#include <string>

#include "output/transfer/obj_import.h"

namespace {

bool is_unsafe(char c) { return c == '\'' || c == '\n' || c == '\r'; }

// The name as it can stand between quotes; changed is set when a character was replaced.
std::string quotable(const BString& name, bool& changed) {
    std::string text = name.c_str();
    changed = false;
    for (char& c : text)
        if (is_unsafe(c)) {
            c = '_';
            changed = true;
        }
    return text;
}

bool has(const char* text, char c) { return std::strchr(text, c) != nullptr; }

// The quote the model's file name can stand between, 0 when none serves.
char file_quote(const char* base) {
    if (has(base, '\n') || has(base, '\r')) return 0;
    if (!has(base, '\'')) return '\'';
    return has(base, '"') ? 0 : '"';
}

// The title names the model inside double quotes; it only labels the run.
std::string title_name(const char* base) {
    std::string text = base;
    for (char& c : text)
        if (c == '"') c = '_';
    return text;
}

const char* const kChangedNote = " ! quotes and line breaks of this name are written as _";

}  // namespace

int ReadOBJ::write_script(const char* path, const char* base, const BStringVector& objects,
                          const BStringVector& groups) {
    const char quote = file_quote(base);
    if (quote == 0) return 1;
    FILE* out = std::fopen(path, "w");
    if (!out) return 1;
    bool changed = false;
    std::fprintf(out, "Title \"Import OBJ mesh '%s.obj'\"\n\n", title_name(base).c_str());
    std::fprintf(out, "Coordinates Cartesian3\n\n");
    std::fprintf(out, "Variables U\n\n");
    std::fprintf(out, "Materials\n");
    for (int k = 1; k <= objects.length(); ++k) {
        const std::string name = quotable(objects[k], changed);
        std::fprintf(out, "  '%s' : k = %d%s\n", name.c_str(), k, changed ? kChangedNote : "");
    }
    std::fprintf(out, "  'Default' : k = 0.1\n\n");
    std::fprintf(out, "Boundary Conditions\n");
    for (int i = 1; i <= groups.length(); ++i) {
        const std::string name = quotable(groups[i], changed);
        const char* note = changed ? kChangedNote : "";
        if (std::strstr(groups[i].c_str(), "Unnamed_Group_"))
            std::fprintf(out, "  '%s' : nobc(u) ! this group was not named explicitly in the OBJ file\n", name.c_str());
        else
            std::fprintf(out, "  '%s' : value(u) = %d%s\n", name.c_str(), i, note);
    }
    std::fprintf(out, "  'Default' : nobc(u)\n\n");
    std::fprintf(out, "Equations\n  u: div(k*grad(u))=0\n\n");
    std::fprintf(out, "Boundaries\n  Import OBJ %c%s.obj%c\n\n", quote, base, quote);
    std::fprintf(out, "Plots\n  grid(x,y,z)\n  contour(u) on x=0\n\n");
    std::fprintf(out, "End\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
