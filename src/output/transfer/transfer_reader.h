// Transfer: the reader of one TRANSFER file (".xfr"), as the writer lays it out. It
// keeps for the rest of the run its own mesh built from the stored one, the domain
// tables, the values of the stored items and the histories:
//
//     Transfer reader(&run->context_slot_owner, run);   // or (nullptr, nullptr)
//     try {
//         if (!reader.open(path)) ...                    // the file cannot be opened
//     } catch (...) {
//         reader.message();   // "Invalid Transfer File\n '%s':\n %s"
//     }
//
// A format error is not an RTException: the reader stores its message and place and
// throws a plain integer (kReaderError); callers catch any exception and ask the reader.
// Every number that indexes an array (node links, coefficient numbers, materials,
// border nodes, boundary ids) is checked against what it indexes, so that a damaged
// file is refused rather than written out of bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/text_loc.h"
#include "geometry/mesh/comp_mesh.h"

class TableToken;
struct PDEData;

class Transfer {
public:
    static constexpr int kReaderError = 999;

    // An empty reader; the mesh belongs to the run of the context (null: none).
    Transfer(const std::unique_ptr<PDEData>* context, PDEData* run);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Reads the whole file: false when it cannot be opened, "Version Error" for a file
    // that is not a TRANSFER file or of a later version; builds the box tree.
    bool open(const std::string& path);

    const std::string& message() const { return message_; }
    int error_line() const { return error_line_; }
    const std::string& file_name() const { return file_name_; }

    // The values of field item `item` on cell c of the reader's mesh, in the cell's
    // coefficient order, into the element's "tslice" (the element holds cell c).
    void load_tslice(Element& element, int item, int cell) const;
    // The item number of a name (exact), or 0.
    int item_of(const std::string& name) const;

    // ---- what the file holds ----
    int index = 0;             // number in the run's table
    int ndim = 0;
    int nitems = 0;
    int celldof = 0;
    int nvert = 0;
    int version = 0;
    int meshdof = 0;
    int nmaterials = 0;
    int ngrid = 0;
    int basis = 0;
    int xbasis = 0;
    double time = 0;
    double deltat = 0;
    bool mesh_transfer = false;
    bool time_option = false;
    bool imaging = false;
    bool time_taken = false;
    bool deltat_taken = false;
    bool restart = false;
    std::vector<std::string> dimension_names;
    std::vector<std::string> varnames;
    std::vector<uint8_t> isfieldvar;
    std::vector<std::vector<double>> xdata;   // per item (field items only): meshdof + 1 values
    std::vector<double> gdata;                // per item (global items only)
    std::vector<int> xflags;
    // Coefficients with per-material values: dupindex[f] is f's row block in xdupdata
    // (0: none); each block holds nmaterials x nitems values, material-major.
    std::vector<int> duplicates;
    std::vector<int> dupindex;
    std::vector<std::vector<double>> xdupdata;
    std::vector<std::vector<int>> jointdata, edgedata, facedata, regiondata;
    std::vector<std::vector<int>> jointspace, edgespace, facespace, regionspace;
    std::vector<std::vector<std::string>> edgenames;
    std::vector<std::string> facenames, regionnames;
    std::vector<DPoint2> arc_centres, arc_rotations;
    std::vector<double> meshcontrols;
    std::vector<std::vector<int>> mctags;
    double zcurvature = 0;
    // Histories.
    std::vector<std::vector<std::string>> funtext, attext;
    std::vector<double> sample_times;
    std::vector<double> hist_start, hist_window, hist_low, hist_high;
    std::vector<std::vector<std::vector<std::vector<double>>>> histdat;   // history, expression, point
    std::vector<std::string> vstext;
    std::vector<std::vector<double>> histaxis;
    std::vector<int> counters;

    std::unique_ptr<CompMesh> mesh;
    TextLoc statement;         // the descriptor statement that opened the reader

private:
    [[noreturn]] void raise_error(const std::string& text);
    // Refuses a number outside [low, high] as an error naming the field.
    int checked(int value, int low, int high, const char* field);
    int read_integer();
    double read_number();
    bool read_name(std::string& name);
    void read_list(std::vector<int>& list);
    int read_header(std::string& keyword);
    bool read_char(char c);
    int next_token();
    void skip_line();

    bool check_version();
    int read_domain(std::string& keyword);
    void read_bases();
    void read_items();
    void read_domain_blocks(int& count, std::string& keyword);
    void load_transfer();
    void setup_mesh();
    void read_nodes(int count);
    void read_sides(int count);
    void read_legs(int count);
    void read_cells(int count);
    void read_coefficients(int count);
    void read_histories(int count);
    void read_borders(int count);
    int read_cofnumber(const char* field);
    void check_bdid(int kind, int bdid, const char* field);
    void register_coefficients();
    void log(const std::string& text) const;

    PDEData* run_ = nullptr;
    std::unique_ptr<TableToken> token_;
    std::string file_name_;
    std::string message_;
    int error_line_ = 0;
    std::vector<int> first_material_;   // per coefficient: the material that gave its values
};
