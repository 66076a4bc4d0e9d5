// RunLink: what the SELECT, BATCH and BOUNDARIES IMPORT actions need of the job whose
// descriptor is parsed: the run's selector record, its DEBUG list and axis names, the
// job's BATCH list and the questions and warnings of the front end. The run control
// implements it; the parse context hands it out (ParseContext::run_link).
#pragma once

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/text_loc.h"

struct RunSelectors;
class Transfer;

class RunLink {
public:
    virtual ~RunLink() = default;

    virtual RunSelectors& selectors() = 0;
    // Appends a DEBUG list entry: (0, value) for a name, (first, last) for a cycle range.
    virtual void add_debug_switch(const char* name, int first, int second) = 0;
    // ALIAS: the display name of coordinate 1 to 3, or of time (4).
    virtual void set_axis_name(int axis, const char* text) = 0;
    // FONT "name": Arial, Times or Courier.
    virtual void named_font(const char* name) = 0;

    // ---- BATCH lists ----
    // Empties the job's BATCH names, sets its delay to 1 second, clears terminate-batch.
    virtual void batch_begin() = 0;
    virtual BStringVector& batch_names() = 0;
    virtual void set_batch_delay(int seconds) = 0;
    // The descriptor is a BATCH list: the job runs its names.
    virtual void set_batch_list() = 0;
    // "Missing File:\n%s": true to go on without the entry, false to end the parse.
    virtual bool continue_without(const char* message) = 0;

    // The job's status pad (the desktop's side panel; none elsewhere): row r takes the
    // texts (0 appends a row), with the row's number as result, 0 without a pad; the
    // clear removes the rows from the first one on.
    virtual int status_row(int row, const char* label, const char* value);
    virtual void clear_status_rows(int first_row);
    // The pad row that shows each BATCH name as it is checked.
    int batch_check_row = 0;

    // ---- BOUNDARIES IMPORT ----
    // The job's script folder, with its trailing "/".
    virtual BString job_folder() const = 0;
    virtual void warning(const char* title, const char* message) = 0;
    virtual void message(const char* title, const char* message) = 0;
    // Reads the OBJ model at path into the run (the run's earlier model dropped): true
    // when it was read; false leaves the run without a model.
    virtual bool read_obj(const BString& path, const TextLoc& place);

    // ---- TRANSFER and RESTART inputs (a job without them refuses them) ----
    // The path of a file the descriptor names: as written, in the job's output folder or
    // beside the script; false when none is there.
    virtual bool locate_file(const BString& name, BString& path) const;
    // The job's own restart file, in its output folder when it keeps one.
    virtual BString restart_name() const;
    // A new reader at the end of the run's table; its number is its place there.
    virtual Transfer& new_transfer();
    // The run's slot for the descriptor's mesh source.
    virtual Transfer*& mesh_source();
};
