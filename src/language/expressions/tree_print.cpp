// Tree printers: the descriptor notation, the sideways dump, derivative labels and the
// one-line node printers. Names of coordinates, variables, functions and sums come from
// the names installed on the calling thread (tree_names.h). Printers never fail.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_names.h"

namespace {

// Turns expression trees into text in two forms, a compact formula and a dump that grows to the
// right by one column block per level, and prints short facts about single nodes. Both tree forms
// share one driver: it takes the next piece off a pending list and either appends its text to the
// output string or has the derived printer lay the node out, which queues further pieces.
// Derivative suffixes come from one label builder in both. The text of a tree is gathered in full
// before it is written to the file, while the one-node printers write straight to it.
constexpr int kDumpIndent = 10;   // first indentation of the sideways dump
constexpr int kDumpStep = 10;     // indentation added per level
// Every level of the dump is indented one step further, so the dump of a long chain
// (a sum of many terms) grows with the square of its length: a node this many levels
// down is shown as "..." in place of itself and everything below it.
constexpr int kDumpLevels = 100;
// The root is laid out with indentation 10 and each level adds 10, so the limit is 10 + 100 * 10 =
// 1010. A node at exactly 1010 still prints; the next level down has 1020 and becomes "...".
constexpr int kDumpDeepestIndent = kDumpIndent + kDumpLevels * kDumpStep;
constexpr double kWholeLimit = 1000000;   // whole numbers below this print as integers
constexpr int kNotationDigits = 7;
constexpr int kNotationWidth = 7;
constexpr const char* kDashLine = "----------------------------------------\n";

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The first formatting pass runs on a copy of the arguments, because a va_list that vsnprintf has
// consumed cannot be used again and long text needs a second pass. Up to 255 characters come
// straight from the stack buffer; longer text is formatted again into a string of n + 1
// characters. A negative n, a formatting failure, appends nothing.
void appendf(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[256];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n >= 0 && n < static_cast<int>(sizeof buffer)) {
        out.append(buffer, n);
    } else if (n > 0) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        out.append(big.data(), n);
    }
    va_end(args);
}

// A missing name becomes empty text, so callers can hand the result to %s without a null test of
// their own.
const char* text_of(const BString* name) { return name ? name->c_str() : ""; }
bool has_text(const BString* name) { return name && name->length() > 0; }

std::string number_text(int digits, double value) {
    BString text;
    format_number(text, digits, false, false, value);
    return text.c_str();
}

// du1 counts as well as the three coordinates, so a node that carries only a variable gets a label
// too.
bool has_derivatives(const Tree* t) { return t->dc1 || t->dc2 || t->dc3 || t->du1; }

// source followed by the coordinate and variable names of a derivative.
std::string label(const char* source, int c1, int c2, int c3, int u) {
    // The calling thread may have no names installed at all; each lookup below then falls back to
    // a default.
    const TreeNames* names = thread_tree_names();
    bool suffix = names && names->coord_suffix();
    std::string out = source ? source : "";
    // A slot holding 0 is empty and is skipped wherever it stands, so the coordinates 1, 0, 3 give
    // the names of 1 and 3 back to back. With the names x and z and the source "D" the result is
    // "Dxz", or "Dx_1z_3" when the suffix is on.
    for (int c : {c1, c2, c3}) {
        if (c == 0) continue;
        const BString* listed = names ? names->coordinate_name(c) : nullptr;
        if (listed) {
            out += listed->c_str();
            // An installed but empty name would leave no trace of the coordinate, so the number is
            // added even with the suffix off: coordinate 2 then shows as "_2".
            if (suffix || listed->length() == 0) appendf(out, "_%d", c);
        } else {
            out += default_coordinate_name(c);
            if (suffix) appendf(out, "_%d", c);
        }
    }
    if (u != 0) {
        const BString* variable = names ? names->variable_name(u) : nullptr;
        if (variable)
            out += variable->c_str();
        else
            appendf(out, "Var%d", u);
    }
    return out;
}

std::string label_of(const char* source, const Tree* t) { return label(source, t->dc1, t->dc2, t->dc3, t->du1); }

std::string sum_variable(const Tree* t) {
    const TreeNames* names = thread_tree_names();
    // Without an installed name the operator symbol and the index are used, which keeps two
    // unnamed sums with different indices apart.
    const BString* name = names ? names->sum_variable_name(t->index) : nullptr;
    if (name) return name->c_str();
    return format_text("%s#%d", print_symbol(ops::sumvar), t->index);
}

std::string basis_name(const Tree* t) {
    const TreeNames* names = thread_tree_names();
    const char* name = names ? names->basis_name(t->index) : nullptr;
    return name ? name : print_symbol(ops::febasis);
}

std::string function_name(const Tree* t) {
    // The node's own refname wins over the thread's table, and the table over the bare operator
    // symbol. An empty refname counts as missing, whereas an empty name found in the table is used
    // as it is.
    if (has_text(t->refname)) return t->refname->c_str();
    const TreeNames* names = thread_tree_names();
    const BString* name = names ? names->function_name(t->index) : nullptr;
    return name ? name->c_str() : print_symbol(ops::function);
}

// ---- laying out in pieces ----

// Both printers lay a tree out in pieces: a piece is text, or a node still to be laid
// out (with its indentation, for the dump). Laying out a node yields its pieces in
// order, and they wait on a list until their turn comes, so that a tree of any depth
// prints in the same stack space. Text that comes before a node's first leaf goes out
// at once.
class Layout {
public:
    // Printing appends to whatever is here already, so a heading can be put in before print is
    // called.
    std::string out;

    virtual ~Layout() = default;

    // For a sum of a and b, lay_out queues a, the symbol and b. They are stacked in reverse, so a
    // is popped first and printed with everything it queues in turn before the symbol is reached.
    // The loop ends when nothing is queued or pending.
    void print(const Tree* root, int indent) {
        visit(root, indent);
        while (true) {
            // This has to come before the next pop: the pieces just queued belong ahead of
            // everything still pending, and the next node must start with an empty pieces_ for put
            // to work.
            move_pieces();
            if (pending_.empty()) return;
            // The piece is moved out of the list first, because pop_back destroys the element it
            // was in.
            Piece piece = std::move(pending_.back());
            pending_.pop_back();
            if (piece.is_node)
                lay_out(piece.node, piece.indent);
            else
                out += piece.text;
        }
    }

protected:
    // Appends the pieces of one node: put and putf for text, visit for a leaf.
    virtual void lay_out(const Tree* t, int indent) = 0;

    // As long as the current node has queued nothing, all text before it has already gone out, so
    // its own text can be appended directly. Once a leaf is queued, later text must wait behind it
    // or it would overtake the leaf.
    void put(const char* text) {
        if (pieces_.empty())
            out += text;
        else
            pieces_.push_back({nullptr, 0, false, text});
    }
    void put(const std::string& text) { put(text.c_str()); }
    void putf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Null is accepted here; each printer's lay_out writes its own mark for a missing leaf.
    void visit(const Tree* t, int indent = 0) { pieces_.push_back({t, indent, true, {}}); }

private:
    struct Piece {
        const Tree* node;
        int indent;
        // Kept apart from the pointer because a null node is still a piece to lay out, and the
        // pointer alone could not tell it from text.
        bool is_node;
        std::string text;
    };

    // The last piece of a node waits lowest, its first on top.
    void move_pieces() {
        for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece) pending_.push_back(std::move(*piece));
        pieces_.clear();
    }

    std::vector<Piece> pieces_;    // of the node being laid out
    std::vector<Piece> pending_;   // still to print, the next on top
};

// The argument list is started afresh for the second pass, since the first has used it up. If
// formatting fails, the one-character buffer gives empty text. The result goes through put, so
// formatted text keeps its place behind leaves already queued.
void Layout::putf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[256];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n >= 0 && n < static_cast<int>(sizeof buffer)) {
        put(buffer);
        return;
    }
    std::string big(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    put(big.c_str());
}

// ---- descriptor notation ----

class Notation : public Layout {
protected:
    // The style is chosen by group first and by operator code second. The range tests depend on
    // the order of the operator codes, so moving a code into or out of one of these ranges changes
    // how that operator prints. A node whose group lies above weirdops prints nothing.
    void lay_out(const Tree* t, int) override {
        if (!t) {
            put("Null");
            return;
        }
        if (t->group > weirdops) return;
        if (t->group == leafops) return leaf(t);
        if (t->op >= ops::negateop && t->op <= ops::invertop) return unary(t);
        if ((t->op >= ops::addop && t->op <= ops::divdivop) || (t->op >= ops::ltnop && t->op <= ops::logand))
            return infix(t);
        other(t);
    }

private:
    // The slots are visited without a test, so a missing leaf shows up in the notation as "Null".
    void x(const Tree* t) { visit(t->left); }
    void y(const Tree* t) { visit(t->right); }
    void z(const Tree* t) { visit(t->extra); }
    // symbol(x) and symbol(x,y)
    void call1(const char* symbol, const Tree* t) {
        put(symbol);
        put("(");
        x(t);
        put(")");
    }
    void call2(const char* symbol, const Tree* t) {
        put(symbol);
        put("(");
        x(t);
        put(",");
        y(t);
        put(")");
    }
    // symbol(leaf 1, ..., leaf nleaf), or the symbol alone for a node without leaves.
    void call_all(const char* symbol, const Tree* t) {
        put(symbol);
        if (t->nleaf == 0) {
            if (t->index >= 1) putf("#%d", t->index);
            return;
        }
        put("(");
        for (int k = 1; k <= t->nleaf; ++k) {
            if (k > 1) put(",");
            visit(t->leaf(k));
        }
        put(")");
    }
    // The parts come in a fixed order: name, instance number, dot mark, derivative label. A vardot
    // with refname "u", idat 2 and dc1 naming x gives "u#2.T.x". Without a refname the index is
    // used instead, as in "var5", and idat is not shown.
    void quantity(const Tree* t) {
        std::string name;
        if (t->refname)
            name = t->idat != 0 ? format_text("%s#%d", t->refname->c_str(), t->idat) : t->refname->c_str();
        else
            name = format_text("var%d", t->index);
        if (t->op == ops::vardot || t->op == ops::globaldot) name += ".T";
        if (has_derivatives(t)) name += label_of(".", t);
        put(name);
    }
    // These operators are in the leaf group and yet may hold an index expression on the left.
    // nleaf is tested before the pointer because slots past it hold no trees. Without an index the
    // brackets stay empty, as in "a[]".
    void indexed(const Tree* t) {
        putf("%s[", text_of(t->refname));
        if (t->nleaf >= 1 && t->left) x(t);
        put("]");
    }

    void leaf(const Tree* t) {
        switch (t->op) {
            case ops::undef: put(" undefined"); return;
            case ops::realzero: put(" 0"); return;
            case ops::realval: return real(t->val);
            case ops::coordop:
                // An unnamed coordinate is shown by number whatever the setting, as in "c_2". A
                // named one gets its number only when show_coordinate_numbers is on: "x_2" instead
                // of "x".
                if (!has_text(t->refname))
                    putf("c_%d", t->index);
                else if (thread_tree_names() && thread_tree_names()->show_coordinate_numbers())
                    putf("%s_%d", t->refname->c_str(), t->index);
                else
                    put(t->refname->c_str());
                return;
            case ops::varble: case ops::vardot: case ops::oldvarble: case ops::globalvar: case ops::globaldot:
                return quantity(t);
            case ops::varpower: {
                static constexpr const char* kOrders[] = {"null", "linear", "quadratic", "cubic"};
                // An index outside 0 to 3 would read past the table, so the word is left out and
                // only the name in parentheses prints.
                if (t->index >= 0 && t->index <= 3) put(kOrders[t->index]);
                putf("(%s)", text_of(t->refname));
                return;
            }
            case ops::jump: putf("jump(%s)", text_of(t->refname)); return;
            case ops::varrayref: case ops::garrayref: case ops::arrayref: case ops::matrixref: case ops::farrayref:
                return indexed(t);
            case ops::param: case ops::stageparam: put(text_of(t->refname)); return;
            case ops::stageval: case ops::voljac: case ops::Rlambda: case ops::Ilambda: case ops::Lambda:
            case ops::mode:
                put(print_symbol(t->op));
                return;
            case ops::fargop: return argument(t);
            case ops::febasis: {
                std::string name = basis_name(t);
                // The name and a dot serve as the source of the label, so a basis named b with dc1
                // naming x gives "b.x".
                put(has_derivatives(t) ? label_of((name + ".").c_str(), t) : name);
                return;
            }
            case ops::treestring: putf("'%s'", text_of(t->refname)); return;
            case ops::tableval: putf("table#%d", t->index); return;
            case ops::xferval:
                if (t->index < 1)
                    put("Xfer");
                else
                    putf("%s#%d,%d", "Xfer", t->index, t->idat);
                return;
            case ops::sumvar: put(sum_variable(t)); return;
            default:
                // Every other leaf operator, the unit tangents and the edge distance
                // included: its symbol, with its instance number.
                put(print_symbol(t->op));
                if (t->index >= 1) putf("#%d", t->index);
                return;
        }
    }
    // The size test comes first so that the cast to int sees only values it can hold; NaN and
    // infinities fail it and go to number_text. 250.0 prints as " 250", while 2.5 and 1000000 take
    // the seven-digit form, padded on the left to at least seven places.
    void real(double v) {
        if (std::fabs(v) < kWholeLimit && v == std::trunc(v))
            putf(" %d", static_cast<int>(v));
        else
            putf("%*s", kNotationWidth, number_text(kNotationDigits, v).c_str());
    }
    // One index holds two numbers, the function times 16 plus the argument position. Index 35 is
    // function 2, position 3, since 35 / 16 = 2 and 35 % 16 = 3; without an installed name it
    // prints as "fun2zrg3".
    void argument(const Tree* t) {
        int function = t->index / 16;
        int position = t->index % 16;
        const TreeNames* names = thread_tree_names();
        const BString* name = names ? names->function_name(function) : nullptr;
        if (!name) {
            putf("fun%dzrg%d", function, position);
            return;
        }
        // names needs no test here, because a name could only be found if the table exists.
        putf("%s:%s", name->c_str(), text_of(names->argument_name(function, position)));
    }
    void unary(const Tree* t) {
        switch (t->op) {
            case ops::intpower:
                // The base is put in parentheses whatever it is, so a plain x with index 3 prints
                // as "(x)^3".
                put("(");
                x(t);
                putf(")^%d", t->index);
                return;
            case ops::varrayix: case ops::garrayix: case ops::arrayix:
                putf("%s[", text_of(t->refname));
                x(t);
                put("]");
                return;
            default:
                return call1(print_symbol(t->op), t);
        }
    }
    // Parentheses depend on the leaf's group alone and not on the precedence of the two operators,
    // so the structure can be read off the text without precedence rules. A null leaf is not
    // wrapped and prints as a bare "Null".
    void operand(const Tree* leaf) {
        bool wrap = leaf && leaf->group >= binops;
        if (wrap) put("(");
        visit(leaf);
        if (wrap) put(")");
    }
    void infix(const Tree* t) {
        operand(t->left);
        put(print_symbol(t->op));
        operand(t->right);
    }
    // Operators with a form of their own return from within the switch. A break leads on to the
    // range tests below it, and what they do not take ends in call_all, so a new case with its own
    // form has to return.
    void other(const Tree* t) {
        const char* symbol = print_symbol(t->op);
        switch (t->op) {
            case ops::atan2op: case ops::atan2piop: case ops::minop: case ops::maxop: case ops::urampf:
            case ops::upulsef: case ops::gammai: case ops::complexval: case ops::cexpop2: case ops::cargop2:
            case ops::clog2: case ops::cabs2: case ops::csqrtop2:
                return call2(symbol, t);
            case ops::matrixix:
                putf("%s[", text_of(t->refname));
                x(t);
                put("][");
                y(t);
                put("]");
                return;
            case ops::integral: {
                static constexpr const char* kWeights[] = {"<V", "<Vb", "<Vu", "<Vbu"};
                // An index outside 0 to 3 falls back to "<V" instead of reading past the table.
                // The bracket is closed after the optional label, so index 1 with dc1 naming x
                // gives "<Vb.x>(".
                put(t->index >= 0 && t->index <= 3 ? kWeights[t->index] : "<V");
                if (has_derivatives(t)) put(label_of(".", t));
                put(">(");
                x(t);
                put(")");
                return;
            }
            case ops::bintegral:
                // With dc1 naming x this starts "<S.x>(", and without derivatives "<S0>(".
                put(has_derivatives(t) ? label_of("<S.", t) : std::string("<S0"));
                put(">(");
                x(t);
                put(")");
                return;
            case ops::deriv: return call1(label_of("D", t).c_str(), t);
            case ops::complex0: put("C(0,0)"); return;
            case ops::nullvector: put("vector(0,0,0)"); return;
            case ops::vector:
                put("vector(");
                // At most three components are printed, even when nleaf is larger.
                for (int k = 1; k <= t->nleaf && k <= 3; ++k) {
                    if (k > 1) put(",");
                    visit(t->leaf(k));
                }
                put(")");
                return;
            case ops::vdot: case ops::vcross: case ops::vmul:
                put("(");
                x(t);
                putf(")%s(", symbol);
                y(t);
                put(")");
                return;
            case ops::unormop: case ops::tensor: case ops::movepoint: case ops::nodexyz: case ops::evalop:
                putf("#%s#", trap_name(t->op));
                return;
            case ops::ifthen:
                // The condition sits in extra and the two branches in left and right, so the slots
                // are visited in the order z, x, y.
                put("if(");
                z(t);
                put(") then(");
                x(t);
                put(") else(");
                y(t);
                put(")");
                return;
            case ops::swageif: case ops::rampif:
                putf("%s(", symbol);
                z(t);
                put(",");
                x(t);
                put(",");
                y(t);
                put(")");
                return;
            case ops::fuzzop: return call1(t->index == 0 ? "framp" : "fatan", t);
            case ops::fuzzdif:
                put(t->index == 0 ? "dframp(" : "dfatan(");
                x(t);
                put(", ");
                y(t);
                put(")");
                return;
            case ops::pointval: case ops::pointvec:
                put(t->op == ops::pointval ? "point" : symbol);
                put("(");
                x(t);
                put(",");
                y(t);
                put(",");
                z(t);
                put(")");
                return;
            case ops::function: return call1(function_name(t).c_str(), t);
            case ops::argchain:
                // A chain continues through right, so nested links print flat, as in "a,b,c",
                // inside the parentheses of the enclosing function. The last link may have a null
                // right; the test keeps it from printing as ",Null".
                x(t);
                if (t->right) {
                    put(",");
                    y(t);
                }
                return;
            case ops::sumop:
                putf("sum(%s,", sum_variable(t).c_str());
                x(t);
                put(",");
                y(t);
                put(",");
                z(t);
                put(")");
                return;
            case ops::subdef:
                putf("def#%d(", t->index);
                x(t);
                put(")");
                return;
            // Only the number is printed. The left slot points at an expression that stands
            // elsewhere in the tree, and visiting it would write the shared part out again.
            case ops::subref: putf("ref#%d", t->index); return;
            case ops::lastop: return;
            default:
                break;
        }
        // For these operators the trap name stands for the whole node; their leaves do not appear
        // in the notation.
        if (t->op >= ops::kkkrhs && t->op <= ops::cylspec) {
            putf("#%s#", trap_name(t->op));
            return;
        }
        if (t->op >= ops::realpart && t->op <= ops::csqrtop) return call1(symbol, t);
        if (t->op >= ops::vdiv && t->op <= ops::del2) return call1(symbol, t);
        if (t->op >= ops::vecleng && t->op <= ops::tzzcomp && t->op != ops::unormop && t->op != ops::tensor)
            return call1(symbol, t);
        // Floor, Ceiling, FRONT and the boundary positions: symbol and leaves.
        call_all(symbol, t);
    }
};

// ---- sideways dump ----

class Dump : public Layout {
public:
    // When set, the node's address follows its bar, which pushes the rest of the line past the
    // usual columns.
    bool addresses = false;

protected:
    // Each node fills ten columns, the bar and nine characters, which is why its leaves get an
    // indentation larger by ten. The last leaf continues the same line and the earlier ones follow
    // below, so a sum of a and b shows b to the right of the + and a on the next line, under b.
    // Text longer than nine characters is not cut and shifts the rest of its line.
    void lay_out(const Tree* t, int indent) override {
        put("|");
        if (addresses) putf("%p", static_cast<const void*>(t));
        if (!t) {
            putf("%*s", kDumpStep - 1, "(null)");
            return;
        }
        // This is tested before the operator is used for anything else, so a code past the last
        // legal one is reported by number and neither its name nor its leaves are looked at.
        if (t->op > ops::kLastLegal) {
            putf("ILLEGAL OP %d", t->op);
            return;
        }
        if (indent > kDumpDeepestIndent) {
            putf("%*s", kDumpStep - 1, "...");
            return;
        }
        // The weight kind takes the space to the right of "<V>", so the integrand starts on a new
        // line at the usual column. Only left is followed.
        if (t->op == ops::integral && t->index > 0) {
            putf("%*s|%s\n%*s", kDumpStep - 1, "<V>", weight_kind_name(t->index), indent, "");
            visit(t->left, indent + kDumpStep);
            return;
        }
        std::string text;
        // Either way at least nine characters are written: own text right-aligned in nine, or the
        // operator name right-aligned in eight and a blank.
        if (own_text(t, text))
            putf("%*s", kDumpStep - 1, text.c_str());
        else
            putf("%*s ", kDumpStep - 2, op_name(t->op));
        // The left of a subref is a node shown where it stands in the tree; following it here
        // would dump that part a second time.
        if (t->op == ops::undef || t->op == ops::subref) return;
        // The leaf visited first stays on the current line and so gets no line break. The breaks
        // for the others are queued behind it, which places them after its whole subtree and not
        // just after its own text.
        for (int k = t->nleaf; k >= 1; --k) {
            if (k < t->nleaf) putf("\n%*s", indent, "");
            visit(t->leaf(k), indent + kDumpStep);
        }
    }

private:
    // An index of 0 or less adds nothing: "sum" with 0 stays "sum", and with 4 becomes "sum#4".
    static std::string numbered(const char* text, int index) {
        return index > 0 ? format_text("%s#%d", text, index) : std::string(text);
    }
    static std::string name_or_null(const Tree* t) { return t->refname ? t->refname->c_str() : "(null)"; }

    // The node's own text; false for the operators shown by their name and a blank.
    static bool own_text(const Tree* t, std::string& s) {
        switch (t->op) {
            case ops::undef: s = "undefined"; return true;
            case ops::realzero: s = "zero "; return true;
            // The digits are three fewer than the step, 10 - 3 = 7, which leaves two of the nine
            // columns for characters such as a sign and a decimal point.
            case ops::realval: s = number_text(kDumpStep - 3, t->val); return true;
            case ops::coordop:
                s = has_text(t->refname) ? format_text("%s_%d", t->refname->c_str(), t->index)
                                         : format_text("c%d", t->index);
                return true;
            case ops::varble: case ops::vardot: case ops::oldvarble: case ops::globalvar: case ops::globaldot:
            case ops::timerror:
                if (t->refname)
                    s = t->idat ? format_text("%s#%d", t->refname->c_str(), t->idat) : t->refname->c_str();
                else
                    s = format_text("var%d", t->index);
                // The dot form is written ".DOT" here but ".T" in the notation. It comes before
                // the derivative label, so a vardot named u with dc1 naming x reads "u.DOT.x".
                if (t->op == ops::vardot || t->op == ops::globaldot) s += ".DOT";
                if (t->op == ops::timerror) s += ".TERR";
                if (has_derivatives(t)) s += label_of(".", t);
                return true;
            case ops::jump: s = name_or_null(t) + ".JUMP"; return true;
            case ops::varrayref: case ops::garrayref: case ops::arrayref: case ops::matrixref:
                s = name_or_null(t);
                return true;
            case ops::param: case ops::stageparam: s = name_or_null(t); return true;
            case ops::stageval: s = "stage"; return true;
            case ops::fargop:
                // The index is packed as in the notation, function times 16 plus position.
                // Function number 2047 is written as TabArg with the position alone: index 32755
                // is 2047 * 16 + 3 and gives "TabArg,3", while 35 gives "arg#2,3".
                s = t->index / 16 == 2047 ? format_text("TabArg,%d", t->index % 16)
                                          : format_text("arg#%d,%d", t->index / 16, t->index % 16);
                return true;
            case ops::febasis: s = basis_name(t); return true;
            case ops::treestring: s = format_text("'%s'", text_of(t->refname)); return true;
            case ops::tableval: s = numbered("table", t->index); return true;
            case ops::xferval: s = numbered("xfer", t->index) + format_text(",%d", t->idat); return true;
            case ops::valop: s = numbered("val", t->index); return true;
            case ops::sumvar: s = numbered("sumvar", t->index); return true;
            case ops::upfactor: s = numbered("upwind", t->index); return true;
            case ops::bintegral: s = numbered("<S>", t->index); return true;
            case ops::complexval: s = numbered("complex", t->index); return true;
            case ops::sumop: s = numbered("sum", t->index); return true;
            case ops::subdef: s = numbered("def", t->index); return true;
            case ops::subref: s = numbered("ref", t->index); return true;
            case ops::cylspec: s = numbered("cyl", t->index); return true;
            case ops::fitfun: case ops::SAVE: case ops::LUMP: case ops::partfun: case ops::globalmin:
            case ops::globalmax: case ops::timemin: case ops::timemax: case ops::tminspot: case ops::tmaxspot:
            case ops::areaint: case ops::volint: case ops::surfint: case ops::bdryint: case ops::timeint:
            case ops::errorval: case ops::Edgedistop: case ops::function: case ops::argchain: case ops::bxposop:
            case ops::byposop: case ops::bzposop:
                s = numbered(op_name(t->op), t->index);
                return true;
            case ops::besjop: case ops::besyop: case ops::besiop: case ops::beskop: case ops::expint:
            case ops::randomf: case ops::gammai:
                s = op_name(t->op);
                // The index follows the name directly, without the "#" that numbered would put
                // between them.
                if (t->index > 0) s += std::to_string(t->index);
                return true;
            case ops::urampf: case ops::upulsef: s = op_name(t->op); return true;
            case ops::gminspot: case ops::gmaxspot:
                // The coordinate name stands between the prefix and the number, and the number is
                // shown even when it is 0, as in "gmin_x#0".
                s = label_of(t->op == ops::gminspot ? "gmin_" : "gmax_", t) + format_text("#%d", t->index);
                return true;
            case ops::jelem: s = label_of("jelem_", t); return true;
            case ops::deltat: s = t->index ? format_text("deltat#%d", t->index) : "deltat"; return true;
            // The blank at the end of the short symbols keeps them off the bar of the next node,
            // since the text is right-aligned in its columns.
            case ops::negateop: s = "neg "; return true;
            case ops::square: s = "sqr "; return true;
            case ops::lognot: s = "not "; return true;
            case ops::passive: s = "passive "; return true;
            case ops::intpower: s = format_text("ipower^%d", t->index); return true;
            case ops::addop: s = "+ "; return true;
            case ops::subop: s = "- "; return true;
            case ops::mulop: s = "* "; return true;
            case ops::divop: s = "/ "; return true;
            case ops::powerop: s = "^"; return true;
            case ops::ltnop: s = "< "; return true;
            case ops::leqop: s = "<="; return true;
            case ops::equop: s = "= "; return true;
            case ops::neqop: s = "<>"; return true;
            case ops::geqop: s = ">="; return true;
            case ops::gtrop: s = "> "; return true;
            case ops::logor: s = "OR "; return true;
            case ops::logand: s = "AND "; return true;
            case ops::varrayix: case ops::garrayix: case ops::arrayix: case ops::matrixix:
                s = std::string(text_of(t->refname)) + "[]";
                return true;
            case ops::integral: s = "<V>"; return true;
            case ops::deriv: s = label_of("D", t); return true;
            case ops::complex0: s = "cplx(0,0) "; return true;
            case ops::nullvector: s = "nullvec "; return true;
            case ops::vdot: s = "<.> "; return true;
            case ops::vcross: s = "<x> "; return true;
            case ops::vecleng: s = "length "; return true;
            case ops::vecleng2: s = "vsqr "; return true;
            case ops::unormop: s = "unormal  "; return true;
            case ops::fuzzop: s = t->index == 0 ? "framp " : "fatan "; return true;
            case ops::fuzzdif: s = t->index == 0 ? "dframp " : "dfatan "; return true;
            default: return false;
        }
    }
};

}  // namespace

// Prefix and suffix may be null and then write nothing. No line break is added, so a caller who
// wants one has to pass it in the suffix.
void Tree::pretty_print(const Tree* tree, FILE* file, const char* prefix, const char* suffix) {
    TRACE("Tree::pretty_print");
    Notation notation;
    // The notation ignores indentation; the 0 only fills the parameter.
    notation.print(tree, 0);
    if (prefix) std::fputs(prefix, file);
    std::fputs(notation.out.c_str(), file);
    if (suffix) std::fputs(suffix, file);
}

void Tree::print_tree(const Tree* tree, FILE* file, const char* heading) {
    Dump dump;
    const TreeNames* names = thread_tree_names();
    dump.addresses = names && names->show_tree_addresses();
    // The heading replaces the content of out, so it has to be set before print, which appends the
    // tree after it.
    if (heading) dump.out = std::string(heading) + "\n";
    dump.print(tree, kDumpIndent);
    // The dump leaves its last line open, so the break is added here to put the dashes on a line
    // of their own.
    dump.out += "\n";
    dump.out += kDashLine;
    std::fputs(dump.out.c_str(), file);
}

// This uses the same builder as the printers, so a label made here reads like the derivative part
// of a printed expression. A null source counts as empty text.
void Tree::dlabel(BString& destination, const char* source, int c1, int c2, int c3, int u) {
    TRACE("Tree::dlabel");
    destination.assign_text(label(source, c1, c2, c3, u).c_str(), 0);
}

// ---- one-line printers ----

void Tree::print_op(const Tree* node, FILE* file, const char* text, bool with_address) {
    const char* t = text ? text : "";
    // The other node printers pass a null node on to this function, so the null case has to come
    // first. It prints the pointer whether or not with_address is set.
    if (!node)
        std::fprintf(file, "%p BAD Tree PTR %s", static_cast<const void*>(node), t);
    else if (with_address)
        std::fprintf(file, "%p %s %s", static_cast<const void*>(node), op_name(node->op), t);
    else
        std::fprintf(file, "%s %s", op_name(node->op), t);
}

// The code is written in hexadecimal, whereas print_summary and the dump's text for an illegal
// operator give it in decimal.
void Tree::print_op_code(int code, FILE* file, const char* text) {
    std::fprintf(file, "%x %s %s", static_cast<unsigned>(code), op_name(code), text ? text : "");
}

void Tree::print_rhs_class_code(int code, FILE* file, const char* text) {
    std::fprintf(file, "%s %s", rhs_class_name(code), text ? text : "");
}

void Tree::print_rhs_class(const Tree* node, FILE* file, const char* text) {
    if (!node) return print_op(node, file, text, true);
    std::fprintf(file, "%p %s %s", static_cast<const void*>(node), rhs_class_name(node->rhsclass), text ? text : "");
}

void Tree::print_value_class(const Tree* node, FILE* file, const char* text) {
    if (!node) return print_op(node, file, text, true);
    std::fprintf(file, "%p %s %s", static_cast<const void*>(node), value_class_name(node->valclass),
                 text ? text : "");
}

void Tree::print_classes(const Tree* node, FILE* file, const char* text) {
    if (!node) return print_op(node, file, text, true);
    std::fprintf(file, "%p %s(RHS:%s,TIME:%d,XORDER:%d,VALUE:%s) %s", static_cast<const void*>(node),
                 op_name(node->op), rhs_class_name(node->rhsclass), node->Torder, node->Xorder,
                 value_class_name(node->valclass), text ? text : "");
}

void Tree::print_group(const Tree* node, FILE* file, const char* text) {
    if (!node) return print_op(node, file, text, true);
    std::fprintf(file, "%p %s(%s,I%d,D%d) %s", static_cast<const void*>(node), group_name(node->group),
                 op_name(node->op), node->index, node->dc1, text ? text : "");
}

void Tree::print_flags(const Tree* node, FILE* file, const char* text) {
    if (!node) return print_op(node, file, text, true);
    // The empty case ends its line itself, while the other leaves the line open with a blank after
    // each flag. The caller's text thus starts a new line in the first case and continues the line
    // in the second. Flag bits other than the four named below print nothing.
    if (node->bitflags == 0) {
        std::fputs("(no flags)\n", file);
    } else {
        if (node->bitflags & tree_flag::DONTSIMPLIFY) std::fputs("DONTSIMPLIFY ", file);
        if (node->bitflags & tree_flag::DELETED) std::fputs("DELETED ", file);
        if (node->bitflags & tree_flag::DEGREES) std::fputs("DEGREES ", file);
        if (node->bitflags & tree_flag::RADIANS) std::fputs("RADIANS ", file);
    }
    std::fputs(text ? text : "", file);
}

void Tree::print_summary(const Tree* node, FILE* file, const char* text) {
    if (!node) return print_op(node, file, text, true);
    // Here text is a heading in front of the fields, not a tail after them as in the other node
    // printers.
    std::fprintf(file, "%s:\nop=%d group=%d nleaf=%d RHSClass=%d valueclass=%d Torder=%d Xorder=%d\n",
                 text ? text : "", node->op, node->group, node->nleaf, node->rhsclass, node->valclass, node->Torder,
                 node->Xorder);
    // The operator's table row is printed below the node's own values, so that nleaf can be
    // compared with Leaves and group with Group.
    const TreeOpRow& row = tree_op_row(node->op);
    std::fprintf(file, "Leaves=%d Group=%d Commute=%d OpName=%s TrapName=%s\n", row.Leaves, row.Group, row.Commute,
                 row.OpName, row.TrapName);
}

void Tree::print_layout(const Tree* node, FILE* file) {
    if (!node) return print_op(node, file, "\n", true);
    // Gives a field's distance in bytes from the start of the node. It is turned back into a
    // pointer only so that %p can print it, and must not be dereferenced.
    auto at = [node](const void* field) {
        return reinterpret_cast<const void*>(static_cast<const char*>(field) -
                                             reinterpret_cast<const char*>(node));
    };
    struct Field {
        const char* name;
        const void* address;
    };
    // A field added to Tree shows up in the listing only when it is entered here.
    const Field fields[] = {
        {"group", &node->group},   {"nleaf", &node->nleaf},     {"bitflags", &node->bitflags},
        {"rhsclass", &node->rhsclass}, {"valclass", &node->valclass}, {"Xorder", &node->Xorder},
        {"Torder", &node->Torder}, {"index", &node->index},     {"dc1", &node->dc1},
        {"dc2", &node->dc2},       {"dc3", &node->dc3},         {"du1", &node->du1},
        {"where", &node->where},   {"refname", &node->refname}, {"val", &node->val},
        {"left", &node->left},     {"right", &node->right},     {"extra", &node->extra},
        {"idat", &node->idat},     {"jdat", &node->jdat},       {"kdat", &node->kdat},
        {"cubicp", &node->cubicp},
    };
    std::fprintf(file, "this     %p\n", static_cast<const void*>(node));
    for (const Field& f : fields) std::fprintf(file, "%-9s%p\n", f.name, at(f.address));
    std::fprintf(file, "total    %x\n", static_cast<unsigned>(sizeof(Tree)));
}
