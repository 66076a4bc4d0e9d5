// The run's side of the TRANSFER and RESTART inputs: where the files named by the
// descriptor are found, and the run's table of readers with its mesh-source slot; and
// the OBJ model of an IMPORT OBJ statement.
#include "baselib/runtime/platform.h"
#include "output/transfer/obj_import.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"

bool RunParseLink::locate_file(const BString& name, BString& path) const {
    if (run_.job_thread) return run_.job_thread->locate_file(name, path);
    path = name;
    return platform::path_is_file(path.c_str());
}

BString RunParseLink::restart_name() const {
    BString name;
    const PDEThread* job = run_.job_thread;
    if (job && job->consolidate)
        name.assign_concat(job->output_subfolder.c_str(), run_.script_name.c_str(), "_restart.xfr");
    else
        name.assign_concat(run_.script_name.c_str(), "_restart.xfr");
    return name;
}

Transfer& RunParseLink::new_transfer() {
    run_.transfers.push_back(make_stage<Transfer>(run_.context_slot, &run_));
    Transfer& reader = *run_.transfers.back();
    reader.index = static_cast<int>(run_.transfers.size());
    return reader;
}

Transfer*& RunParseLink::mesh_source() { return run_.transfer; }

bool RunParseLink::read_obj(const BString& path, const TextLoc& place) {
    run_.obj_import = make_stage<OBJData>(&run_);
    if (ReadOBJ::read_obj(*run_.obj_import, path.c_str(), &run_, place)) return true;
    run_.obj_import.reset();
    return false;
}
