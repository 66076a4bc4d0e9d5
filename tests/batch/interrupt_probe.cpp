// Calydor8n with a parse stage that checks in for a while, as the solver's long loops
// will: the program-level tests press the Q key against a running job with it. All the
// rest (start-up, job thread, task loop, console) is the real program. The stage checks
// in for CALYDOR_PROBE_SECONDS seconds (default 3) and then ends the run normally.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <wx/init.h>

#include "batch/calydor.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

wxIMPLEMENT_APP_NO_MAIN(Calydor);

namespace {

int checking_parse(PDEData& run) {
    const char* seconds = std::getenv("CALYDOR_PROBE_SECONDS");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 3);
    std::printf("checking in\n");
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < until) {
        run.checkpoint();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("stage ended\n");
    return PDEDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) return kExitNoArguments;
    run_stages().parse = checking_parse;
    Calydor& app = wxGetApp();
    app.set_arguments(argc, argv);
    if (app.OnInit()) app.OnRun();
    app.OnExit();
    int status = app.exit_status();
    wxEntryCleanup();
    return status;
}
