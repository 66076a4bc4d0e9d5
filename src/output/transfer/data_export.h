// DataExport: the plot kinds 13 to 19, whose drawing operation writes a data file (text
// table, netCDF, Tecplot, VTK, TRANSFER, restart) instead of drawing. The descriptor's
// export forms make one like any other plot and list it in the run's export list; the
// exporters add their own members with the writers.
//
// TABLE files (table_export.cpp) sample the items on a regular grid over the plot
// domain; a point that no cell holds within the search tolerance gets the value 0.
//
// Every export writes through OutputFile (output_file.h): the file takes its name only
// when complete, so that a stop or an error part-way never replaces a good file with a
// truncated one, and a file that cannot be written stops the run with its name and the
// system's reason. A TRANSFER value that is not finite would make the file unreadable:
// the write is refused, logged, and no file appears.
//
// CDF files (cdf_export.cpp) hold the items on a regular grid as netCDF variables, one
// record per write when the run has times, stages or modes. The file stays open from
// the first write to the end of the run (close_cdf_files); a run that is parsed again
// for each stage writes one file per stage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "output/plots/plot.h"

class BitVector;
class CDF;
class CompMesh;
struct DRect3;
class DVector2;
class Domain;
class ExportMesh;
class LVector;

class DataExport : public Plot {
public:
    // The export forms construct with kind 0 and set the kind from the header word.
    DataExport(int kind, PDEData* run);
    ~DataExport() override;
    void do_plot(bool draw, Evaluator& first, Evaluator& second) override;

    // ---- CDF files ----

    // One more write of the export's netCDF file: created with its header and
    // coordinates at the first write, then the items' values (a record when the run
    // has a record dimension) and the header again with the new record count and value
    // ranges. A copy writes through its source's writer. Returns whether it was written.
    bool cdf_export(Evaluator& e);
    // Closes the netCDF file of every CDF export of the run, each taking its name then;
    // one that could not be completed stops the run with its name and the reason.
    static void close_cdf_files(PDEData& run);
    // The netCDF writer of a CDF export; null until its first write.
    std::unique_ptr<CDF> cdf;

    // ---- TABLE files ----

    // One table of the export's items on the grid of its POINTS (else its plot domain's
    // counts) over the zoom box, named after FILE or the descriptor's section number;
    // MERGE appends the later writes without a header. Returns whether it was written.
    bool table_export(Evaluator& e);

    // ---- Tecplot and VTK files (tecplot_export.cpp, vtk_export.cpp) ----

    // The mesh in straight cells with the items at its nodes: Tecplot zones of one
    // material each (appended to one file with MERGE), a VTK unstructured grid.
    bool tecp_export(Evaluator& e);
    bool vtk_export(Evaluator& e);
    bool vtklin_export(Evaluator& e);

    // ---- TRANSFER files ----

    // One TRANSFER file of the export's items (none for the stored initial mesh), named
    // after FILE or the descriptor with the write counter. Version 7 when `version` is
    // 7, else the version-8 body (TRANSFER6 keeps version 6 in its first line). Returns
    // whether the file was written.
    bool transfer_export(Evaluator& e);
    // The restart file: every field variable of the run, then every global variable,
    // at the evaluator's solution. A RESTART export numbers its files 1, 2, ... by its
    // write counter (draw_count); the end-of-job file, with counter 0, keeps the name
    // set in file_name.
    bool restart_export(Evaluator& e);

    // SPCUTOFF of the run when the export was made: the cleaning threshold of BSCALE.
    double sp_cutoff = 1e-15;

private:
    // One exported quantity: its name and, per region (index 0 for all), its tree.
    struct TransferItem {
        BString name;
        std::vector<const Tree*> forms;
        bool field = true;
        double value = 0;
        const Tree* form(int region) const;
    };

    void collect_items(std::vector<TransferItem>& items);
    DPoint3 item_value(ExportMesh& linear, const TransferItem& item, int cell, int node, bool vector, Evaluator& e);

    struct TableGrid;
    TableGrid table_grid(const DRect3& box, int dim) const;
    void write_table_blocks(FILE* f, const std::vector<TransferItem>& items, const TableGrid& grid, CompMesh& mesh,
                            Evaluator& e);
    void write_table_lines(FILE* f, const std::vector<TransferItem>& items, const TableGrid& grid, CompMesh& mesh,
                           Evaluator& e);
    bool write_file(const std::string& path, std::vector<TransferItem>& items, Evaluator& e);
    void write_headers(FILE* f, const std::vector<TransferItem>& items, const CompMesh& mesh, const Domain* domain);
    void write_domain(FILE* f, const CompMesh& mesh, const Domain* domain);
    void write_transfer(FILE* f, const std::vector<TransferItem>& items, CompMesh& mesh, const Domain* domain,
                        Evaluator& e);
    // Gathers the field items at the dof points of the cells (one material's) and
    // converts them to tcof; the coefficients done are listed in `done`, in the order
    // met. Returns their count.
    int build_transfer_data(const std::vector<TransferItem>& items, const LVector& cells, CompMesh& mesh,
                            BitVector& didcof, LVector& done, DVector2& tcof, DVector2& tnodal, Evaluator& e);
    void write_borders(FILE* f, const CompMesh& mesh);
    // The export that owns the writer: the source of a copy, else this one.
    DataExport& cdf_owner();
    struct CdfGrid;
    CdfGrid cdf_grid(Evaluator& e, const CompMesh& mesh);
    bool cdf_init(CDF& writer, const CdfGrid& grid, const std::vector<TransferItem>& items);
    void check_cdf_names(const std::vector<TransferItem>& items, const std::vector<std::string>& taken) const;
    void write_cdf_values(CDF& writer, const CdfGrid& grid, const std::vector<TransferItem>& items, CompMesh& mesh,
                          Evaluator& e);

    std::vector<TransferItem> restart_items_;   // the items of a restart write
};
