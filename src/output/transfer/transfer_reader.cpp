// The TRANSFER reader: tokens, the version line, the header and domain blocks, and the
// data loop. The data blocks are in transfer_reader_blocks.cpp.
#include "output/transfer/transfer_reader.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/finder.h"
#include "language/descriptor/table_token.h"
#include "output/transfer/transfer_names.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"

namespace {

constexpr int kBufferBytes = 0x20000;
constexpr int kWindowLines = 10000;
constexpr int kMeshCheck = 319;
constexpr int kTransferGaugeSteps = 10;

// The cast to unsigned char matters because toupper is undefined for a negative char, which a byte
// above 127 may be. Header keywords pass through here, so their case in the file does not matter.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A basis number of the file: above the table counts as none, below it is refused.
const BasisDesc& basis_of(int number) { return basis_descs[number > basis_id::tet20 ? 0 : number]; }

long since_ms(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// The run may be null. Each use of it in these functions tests it first, and a reader without a
// run has no gauge and no log output.
Transfer::Transfer(const std::unique_ptr<PDEData>* context, PDEData* run)
    : mesh(std::make_unique<CompMesh>(context, false, false)), run_(run) {}

Transfer::~Transfer() = default;

// The text is dropped silently when there is no run, no job thread or no debug file, so nothing
// may depend on it being seen.
void Transfer::log(const std::string& text) const {
    FILE* debug = run_ && run_->job_thread ? run_->job_thread->debug_file() : nullptr;
    if (debug) std::fputs(text.c_str(), debug);
}

// Never returns. The line number is taken from the token reader here, before open drops that
// reader while the exception passes through; error_line_ is 0 when no file is attached. The
// details stay in error_line_ and message_, since the thrown value is the same for every fault.
void Transfer::raise_error(const std::string& text) {
    error_line_ = token_ && token_->file() ? token_->file()->line() : 0;
    message_ = format_text("Invalid Transfer File\n '%s':\n %s", file_name_.c_str(), text.c_str());
    throw kReaderError;
}

// Both bounds are inclusive. The value is handed back so that a read can be wrapped directly in
// its check.
int Transfer::checked(int value, int low, int high, const char* field) {
    if (value < low || value > high) raise_error(format_text("%s %d out of range [%d, %d]", field, value, low, high));
    return value;
}

// ---- tokens ----

int Transfer::next_token() {
    int kind;
    do kind = token_->get();
    while (kind == BToken::COMMENT);
    return kind;
}

// Reads characters from the file directly, past the token reader. The test for 0 ends the loop on
// a last line that has no newline.
void Transfer::skip_line() {
    TextFile* file = token_->file();
    int c;
    do c = file->get_char_coded();
    while (c != '\n' && c != 0);
}

// The minus sign arrives as a token of its own, so each one flips the sign and two cancel out. The
// size test applies to the digits before the sign, so -2147483647 is the lowest value that can be
// read and the cast to int cannot overflow.
int Transfer::read_integer() {
    bool negative = false;
    for (;;) {
        int kind = next_token();
        if (kind == BToken::CHAR && token_->token_char() == '-') {
            negative = !negative;
            continue;
        }
        if (kind != BToken::INT) raise_error("Integer expected");
        int64_t value = token_->int_value();
        if (value > INT32_MAX) raise_error("Integer expected");
        return static_cast<int>(negative ? -value : value);
    }
}

// Signs work as in read_integer. An integer token is accepted too, so a file may write 3 for 3.0.
double Transfer::read_number() {
    bool negative = false;
    for (;;) {
        int kind = next_token();
        if (kind == BToken::CHAR && token_->token_char() == '-') {
            negative = !negative;
            continue;
        }
        double value = 0;
        if (kind == BToken::INT)
            value = static_cast<double>(token_->int_value());
        else if (kind == BToken::REAL)
            value = token_->real_value();
        else
            raise_error("Number expected");
        return negative ? -value : value;
    }
}

// Takes a bare identifier or a quoted string; only a quoted string can go on past a doubled quote.
// On any other token the result is false, the token is put back for the next read and name keeps
// its old value, so callers that allow a missing name pass a fresh string.
bool Transfer::read_name(std::string& name) {
    int kind = next_token();
    if (kind == BToken::IDENT) {
        name = token_->token_text().c_str();
        return true;
    }
    if (kind == BToken::STRING) {
        name = token_->string_text().c_str();
        read_transfer_name_rest(*token_, name);
        return true;
    }
    token_->unget();
    return false;
}

// A token that does not match is put back, which lets callers probe for optional punctuation such
// as the '=' after an item name.
bool Transfer::read_char(char c) {
    if (next_token() == BToken::CHAR && token_->token_char() == c) return true;
    token_->unget();
    return false;
}

// Reads integers up to the closing parenthesis, replacing what the list held; a lone ')' also
// gives an empty list. Only the low 16 bits of each entry are kept, so 65537 becomes 1. A minus
// sign is a character token and is refused here.
void Transfer::read_list(std::vector<int>& list) {
    list.clear();
    if (read_char(')')) return;
    if (!read_char('(')) raise_error("Parenthesized List expected");
    for (;;) {
        int kind = next_token();
        if (kind == BToken::CHAR && token_->token_char() == ')') return;
        if (kind != BToken::INT) raise_error("Parenthesized List expected");
        list.push_back(static_cast<int>(token_->int_value() & 0xFFFF));
    }
}

// In a header the count comes before the keyword, as in "2 DIMENSIONS". Since blocks can be
// absent, callers read one header ahead and pass the count and keyword on to whichever block they
// turn out to belong to. The count is not range-checked here, because its limits depend on the
// keyword.
int Transfer::read_header(std::string& keyword) {
    int count = read_integer();
    if (next_token() != BToken::IDENT) raise_error("Bad Identifier");
    keyword = upper(token_->token_text().c_str());
    return count;
}

// ---- opening ----

bool Transfer::open(const std::string& path) {
    // A file that cannot be opened gives false, while one that is not regular or has bad content
    // throws kReaderError with message_ set. The token reader lives only during this call and is
    // released on success and on failure alike. The finder is built last, from the complete mesh,
    // and only if there are cells.
    file_name_ = path;
    token_ = std::make_unique<TableToken>();
    auto file = std::make_unique<TextFile>();
    file->set_buffer_size(kBufferBytes);
    if (!file->open_start(path.c_str(), kWindowLines)) {
        token_.reset();
        if (!file->not_regular()) return false;
        message_ = format_text("Transfer File %s is not a regular file", path.c_str());
        throw kReaderError;
    }
    token_->set_file(std::move(file));
    token_->set_escape_char('#');
    try {
        if (!check_version()) raise_error("Version Error");
        load_transfer();
    } catch (...) {
        token_.reset();
        throw;
    }
    token_.reset();
    if (mesh->ncells > 0) Finder::build_finder(mesh->finder(), *mesh, "Transferer");
    return true;
}

// The first word must match exactly, case included. Of the version word only the character after
// 'v' counts: v5 to v8 are accepted, and v62 would be read as version 6. A lower one raises its
// own message, while other mismatches return false and become open's "Version Error". The rest of
// the line is ignored.
bool Transfer::check_version() {
    if (next_token() != BToken::IDENT || std::string(token_->token_text().c_str()) != "Calydor") return false;
    if (next_token() != BToken::IDENT) return false;
    std::string word = token_->token_text().c_str();
    if (word.size() < 2 || word[0] != 'v') return false;
    if (word[1] < '5') raise_error("Old file format no longer supported");
    if (word[1] > '8') return false;
    version = word[1] - '0';
    skip_line();
    return true;
}

// ---- header blocks ----

void Transfer::read_bases() {
    // The order is fixed: DIMENSIONS with its names, BASIS, CELLDOF, XBASIS. A cell has one vertex
    // more than the mesh has dimensions, so 2 dimensions give 3 vertices.
    std::string keyword, name;
    ndim = read_header(keyword);
    if (keyword != "DIMENSIONS") raise_error("Expected DIMENSIONS");
    checked(ndim, 1, 3, "DIMENSIONS count");
    for (int k = 0; k < ndim; ++k) {
        if (next_token() != BToken::IDENT) raise_error("Wrong number of dimension names");
        dimension_names.push_back(token_->token_text().c_str());
    }
    nvert = ndim + 1;
    // The lower bound of 0 is needed because basis_of redirects only numbers above the table; a
    // negative one would index before it. The number alone is not accepted: the name beside it,
    // the dimension and the CELLDOF count must all agree with the table entry.
    basis = checked(read_header(keyword), 0, INT32_MAX, "BASIS number");
    if (keyword != "BASIS") raise_error("Expected BASIS");
    if (!read_name(name) || name != basis_of(basis).name) raise_error("BASIS Tag mismatch");
    celldof = read_header(keyword);
    if (keyword != "CELLDOF") raise_error("Expected CELLDOF");
    const BasisDesc& u = basis_of(basis);
    if (u.dim != ndim) raise_error("Inconsistent Basis Dimension");
    if (celldof != u.ndof) raise_error("Inconsistent Basis designation");
    xbasis = checked(read_header(keyword), 0, INT32_MAX, "XBASIS number");
    if (keyword != "XBASIS") raise_error("Expected XBASIS");
    if (!read_name(name) || name != basis_of(xbasis).name) raise_error("XBASIS Tag mismatch");
    const BasisDesc& x = basis_of(xbasis);
    if (x.dim != ndim) raise_error("Inconsistent Basis Dimension");
    // The mesh takes the orders of the two bases, not their numbers in the file. setup_mesh later
    // reads mesh->ubasis, so this has to come first.
    mesh->set_basis(ndim, u.ord, x.ord);
}

// varnames, isfieldvar and gdata grow together and share one index. An '=' after the name marks a
// global item whose single value follows: "2 VARIABLES U A = 3" gives isfieldvar {1, 0} and gdata
// {0, 3}.
void Transfer::read_items() {
    std::string keyword, name;
    nitems = read_header(keyword);
    if (keyword != "VARIABLES") raise_error("Expected VARIABLES");
    checked(nitems, 0, INT32_MAX, "VARIABLES count");
    for (int i = 0; i < nitems; ++i) {
        if (!read_name(name)) raise_error("Name Expected");
        varnames.push_back(name);
        bool global = read_char('=');
        isfieldvar.push_back(global ? 0 : 1);
        gdata.push_back(global ? read_number() : 0);
    }
}

int Transfer::read_domain(std::string& keyword) {
    read_bases();
    nmaterials = checked(read_header(keyword), 0, INT32_MAX, "MATERIALS count");
    if (keyword != "MATERIALS") raise_error("Expected MATERIALS");
    ngrid = read_header(keyword);
    if (keyword != "NGRID") raise_error("Expected NGRID");
    // This count belongs either to the optional FLAGS block or to MESHDOF, so its range is checked
    // only once the keyword is known.
    int count = read_header(keyword);
    if (keyword == "FLAGS") {
        checked(count, 0, 64, "FLAGS count");
        for (int k = 0; k < count; ++k) xflags.push_back(read_integer());
        count = read_header(keyword);
    }
    // The upper limit stays one below INT32_MAX so that int loops running up to and including
    // meshdof can end without overflowing.
    meshdof = checked(count, 0, INT32_MAX - 1, "MESHDOF count");
    if (keyword != "MESHDOF") raise_error("Expected MESHDOF");
    // Both entries are optional, but DELTAT is looked for only after a TIME. The first token that
    // is not the expected label is put back and ends the search, leaving it to read_items. The
    // first letter is enough to tell the two labels apart.
    for (const char* label : {"TIME", "DELTAT"}) {
        std::string name;
        if (next_token() != BToken::IDENT || upper(token_->token_text().c_str()) != label) {
            token_->unget();
            break;
        }
        if (!read_char('=')) raise_error("Number expected");
        double value = read_number();
        if (label[0] == 'T') {
            time = value;
            time_taken = time_option;
        } else {
            deltat = value;
            deltat_taken = time_option;
        }
    }
    read_items();
    count = read_header(keyword);
    // The place count and zcurvature come once, before the rows; each row is then that many tags
    // and one value. With a count of 2 and 3 places, 2 + 2 * (3 + 1) = 10 numbers follow the
    // header. Tags are cut to 16 bits, so -1 is stored as 65535.
    if (keyword == "MESHCONTROLS") {
        checked(count, 0, INT32_MAX, "MESHCONTROLS count");
        int places = checked(read_integer(), 0, 16, "MESHCONTROLS place count");
        zcurvature = read_number();
        for (int k = 0; k < count; ++k) {
            std::vector<int> tags;
            for (int p = 0; p < places; ++p) tags.push_back(read_integer() & 0xFFFF);
            mctags.push_back(tags);
            meshcontrols.push_back(read_number());
        }
        count = read_header(keyword);
    }
    // On return, count and keyword hold the first header that is not a domain block, which
    // load_transfer uses to start its data loop.
    read_domain_blocks(count, keyword);
    return count;
}

// ---- domain blocks ----

void Transfer::read_domain_blocks(int& count, std::string& keyword) {
    // Each block is optional, but the order JOINTS, EDGES, FACES, REGIONS is fixed, since each
    // keyword is tested once. A block that is present ends by reading the next header into count
    // and keyword. Row labels must run 1, 2, 3 and so on, which catches a lost or extra row early.
    auto row_label = [&](int expected, const char* refusal) {
        if (read_integer() != expected) raise_error(refusal);
    };
    auto integers = [&](int n) {
        std::vector<int> row;
        for (int k = 0; k < n; ++k) row.push_back(read_integer());
        return row;
    };
    std::vector<int> spaces;
    if (keyword == "JOINTS") {
        skip_line();
        checked(count, 0, INT32_MAX, "JOINTS count");
        for (int j = 1; j <= count; ++j) {
            row_label(j, "JOINT Mislabelled");
            jointdata.push_back(integers(4));
            if (jointdata.back()[0] != 0) imaging = true;
            read_list(spaces);
            jointspace.push_back(spaces);
        }
        count = read_header(keyword);
    }
    if (keyword == "EDGES") {
        skip_line();
        checked(count, 0, INT32_MAX, "EDGES count");
        const int joints = static_cast<int>(jointdata.size());
        for (int k = 1; k <= count; ++k) {
            row_label(k, "EDGE Mislabelled");
            std::vector<int> row = integers(9);
            // Joint numbers can be checked only if joints were read; 0 passes as well as 1 up to
            // the number of joints.
            if (!jointdata.empty()) {
                checked(row[1], 0, joints, "EDGES joint");
                checked(row[2], 0, joints, "EDGES joint");
            }
            // Only version 8 files carry the shape number. Older ones get 0, so that a stored edge
            // row has ten entries in either case.
            int shape = version == 8 ? read_integer() : 0;
            row.push_back(shape);
            // The arc arrays get an entry only for edges of shape 1 or 2, so they are not indexed
            // by edge. With shapes 0, 1, 0, 2 the two entries belong to edges 2 and 4, and a user
            // must count the arc edges to find the right one.
            if (shape == 1 || shape == 2) {
                double cx = read_number(), cy = read_number(), rx = read_number(), ry = read_number();
                arc_centres.push_back(DPoint2{cx, cy});
                arc_rotations.push_back(DPoint2{rx, ry});
            }
            if (row[3] != 0 || row[8] != 0) imaging = true;
            edgedata.push_back(row);
            std::vector<std::string> names;
            // An edge may have several names or none. The first token that is not a name, normally
            // the '(' of the space list, ends the loop and is put back for read_list.
            for (std::string name; read_name(name);) names.push_back(name);
            edgenames.push_back(names);
            read_list(spaces);
            edgespace.push_back(spaces);
        }
        count = read_header(keyword);
    }
    if (keyword == "FACES") {
        skip_line();
        checked(count, 0, INT32_MAX, "FACES count");
        for (int k = 1; k <= count; ++k) {
            row_label(k, "FACE Mislabelled");
            facedata.push_back(integers(8));
            if (facedata.back()[3] != 0 || facedata.back()[7] != 0) imaging = true;
            std::string name;
            read_name(name);
            facenames.push_back(name);
            read_list(spaces);
            facespace.push_back(spaces);
        }
        count = read_header(keyword);
    }
    if (keyword == "REGIONS") {
        skip_line();
        checked(count, 0, INT32_MAX, "REGIONS count");
        for (int k = 1; k <= count; ++k) {
            // Region rows have no label to check; all five integers are stored as read.
            regiondata.push_back(integers(5));
            std::string name;
            read_name(name);
            regionnames.push_back(name);
            read_list(spaces);
            regionspace.push_back(spaces);
        }
        count = read_header(keyword);
    }
}

// ---- the data loop ----

void Transfer::setup_mesh() {
    // Runs between the domain and the data blocks, because the sizes come from the domain header.
    // The per-coefficient arrays have one extra slot so that coefficient numbers from 1 index them
    // directly. A global item keeps an empty xdata array, and a 0 in dupindex means that the
    // coefficient has no row in xdupdata.
    const BasisDesc& u = *mesh->ubasis;
    if (basis_of(xbasis).ord > 1) mesh->curved = true;
    if (u.sidec > 0) mesh->validsiderefs = ndim == 2 && u.ord > 2;
    if (u.legc > 0) mesh->validlegrefs = u.ord > 2;
    xdata.assign(static_cast<size_t>(nitems), {});
    for (int i = 0; i < nitems; ++i)
        if (isfieldvar[static_cast<size_t>(i)]) xdata[static_cast<size_t>(i)].assign(static_cast<size_t>(meshdof) + 1, 0);
    dupindex.assign(static_cast<size_t>(meshdof) + 1, 0);
    first_material_.assign(static_cast<size_t>(meshdof) + 1, 0);
}

// The job's gauge counts the domain and each data block (a front end's; the batch
// program has none).
void Transfer::load_transfer() {
    auto started = std::chrono::steady_clock::now();
    if (run_) job_window::progress_start(*run_, "Transfer", kTransferGaugeSteps, false);
    // Cleared before the domain is read, because the domain blocks only ever set it.
    imaging = false;
    std::string keyword;
    int count = read_domain(keyword);
    if (run_) job_window::progress_increment(*run_, 1);
    if (report_flags::timing()) log(format_text("Timing: Read Domain Time= %d ms\n", static_cast<int>(since_ms(started))));
    setup_mesh();
    // The first header is handled even when its count is 0; after that, a header with a count of 0
    // or less ends the file's data. The blocks may come in any order as far as this loop is
    // concerned.
    for (bool first = true; first || count > 0; first = false) {
        auto block = std::chrono::steady_clock::now();
        const char* timing = nullptr;
        if (keyword == "NODES") {
            read_nodes(count);
            timing = "Timing: Node Data Time= %d ms\n";
        } else if (keyword == "SIDES") {
            read_sides(count);
            timing = "Timing: SIDE Data Time= %d ms\n";
        } else if (keyword == "LEGS") {
            read_legs(count);
            timing = "Timing: LEG Data Time= %d ms\n";
        } else if (keyword == "CELLS") {
            read_cells(count);
            timing = "Timing: Cell Data Time= %d ms\n";
        } else if (keyword == "COEFFICIENTS") {
            read_coefficients(count);
            timing = "Timing: Coefficient Data Time= %d ms\n";
        } else if (keyword == "HISTORIES") {
            read_histories(count);
            timing = "Timing: History Data Time= %d ms\n";
        } else if (keyword == "BORDERS") {
            read_borders(count);
            timing = "Timing: Border Scale Data Time= %d ms\n";
        } else {
            // An unknown keyword is logged and ends the loop without an error. What was read up to
            // there is kept and still goes through registration and the mesh check.
            log(format_text("Illegal Data Block Header %s\n", keyword.c_str()));
            break;
        }
        if (run_) job_window::progress_increment(*run_, 1);
        if (report_flags::timing()) log(format_text(timing, static_cast<int>(since_ms(block))));
        count = read_header(keyword);
    }
    token_->file()->close();
    // Has to wait until every block is read, since it works from the mesh's finished coefficient
    // lists and entity counts.
    register_coefficients();
    if (mesh->ncells > 0) {
        if (const char* fault = mesh->check_mesh("LOAD_TRANSFER", kMeshCheck)) raise_error(fault);
    }
    if (report_flags::timing())
        log(format_text("Timing: Total Transfer Time= %d ms\n", static_cast<int>(since_ms(started))));
    if (report_flags::flush() && run_ && run_->job_thread && run_->job_thread->debug_file())
        std::fflush(run_->job_thread->debug_file());
}

// The mesh issues the file's coefficient numbers again in order, each with the entity
// that names it, so that its flag words describe them; a number no entity names is dead.
void Transfer::register_coefficients() {
    struct Owner {
        int kind = 0, index = 0, entity = 0;
    };
    // Indexed by coefficient number, with slot 0 never looked at. An entity of 0 means that no
    // list has named the number.
    std::vector<Owner> owners(static_cast<size_t>(meshdof) + 1);
    // Entries of a list beyond the entity count are ignored. If two lists name the same number the
    // later call wins, so a cell takes precedence over a leg, a side or a node.
    auto note = [&](int kind, const LVector2& lists, int count) {
        for (int k = 1; k <= lists.length(); ++k)
            for (int e = 1; e <= count && e <= lists[k].length(); ++e) owners[static_cast<size_t>(lists[k][e])] = {kind, k, e};
    };
    note(CofKind::Node, mesh->nodecoflist, mesh->nnodes);
    note(CofKind::Side, mesh->sidecoflist, mesh->nsides);
    note(CofKind::Leg, mesh->legcoflist, mesh->nlegs);
    note(CofKind::Cell, mesh->cellcoflist, mesh->ncells);
    // Numbering restarts from zero so that call c of new_coeff stands for the file's coefficient
    // c. Hence a number without an owner must also be issued before it is freed: if 4 of 5 were
    // skipped, coefficient 5 would be issued as 4.
    mesh->meshdof = 0;
    for (int c = 1; c <= meshdof; ++c) {
        const Owner& owner = owners[static_cast<size_t>(c)];
        mesh->new_coeff(owner.kind, owner.index, owner.entity);
        if (owner.entity == 0) mesh->free_coeff(c);
    }
    mesh->coefficients_built = true;
}

// Item numbers start at 1, and 0 means not found. The comparison is case-sensitive, and the first
// of two equal names is taken.
int Transfer::item_of(const std::string& name) const {
    auto at = std::find(varnames.begin(), varnames.end(), name);
    return at == varnames.end() ? 0 : static_cast<int>(at - varnames.begin()) + 1;
}

// The item number must be that of a field variable: 0 has no entry in xdata, and setup_mesh leaves
// a global item's array empty. The element's ecofix and ndof must already describe the given cell.
void Transfer::load_tslice(Element& element, int item, int cell) const {
    const std::vector<double>& values = xdata[static_cast<size_t>(item - 1)];
    const int material = mesh->cellmat[cell];
    element.tslice.resize(element.ndof);
    for (int i = 1; i <= element.ndof; ++i) {
        const int b = element.ecofix[i];
        // A coefficient with a dupindex entry has separate values per material, and the cell's own
        // material picks one. An xdupdata row holds all items of material 1, then those of
        // material 2: with 3 items, item 1 of material 2 is at (2 - 1) * 3 + 1 - 1 = 3. Without an
        // entry, or with a material out of range, the shared value is used, and a coefficient
        // number outside 1 to meshdof gives 0.
        const int g = b >= 1 && b <= meshdof ? dupindex[static_cast<size_t>(b)] : 0;
        if (g > 0 && material >= 1 && material <= nmaterials)
            element.tslice[i] = xdupdata[static_cast<size_t>(g - 1)][static_cast<size_t>((material - 1) * nitems + item - 1)];
        else
            element.tslice[i] = b >= 1 && b <= meshdof ? values[static_cast<size_t>(b)] : 0;
    }
}
