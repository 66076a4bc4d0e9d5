// Calydor8n, the batch program: runs the descriptor named on its command line without
// windows and reports and asks on the console. Exit statuses: exit_status.h.
#include <wx/init.h>

#include "batch/calydor.h"

wxIMPLEMENT_APP_NO_MAIN(Calydor);

int main(int argc, char** argv) {
    // The toolkit's base library only: threads, semaphores and strings.
    if (!wxEntryStart(argc, argv)) return kExitNoArguments;
    if (argc < 2) {
        wxEntryCleanup();
        return kExitNoArguments;
    }
    Calydor& app = wxGetApp();
    app.set_arguments(argc, argv);
    if (app.OnInit()) app.OnRun();
    app.OnExit();
    int status = app.exit_status();
    wxEntryCleanup();
    return status;
}
