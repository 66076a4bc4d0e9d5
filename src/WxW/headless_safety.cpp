/*
 * Sends what the toolkit would show the user to the process log, one line for each message or
 * failed assertion. The install call replaces the toolkit's active log target and its assert
 * handler, and from then on the toolkit calls the two replacements itself.
 */
#include "WxW/headless_safety.h"

#include <wx/log.h>

#include "baselib/runtime/process_log.h"

namespace {

const char* level_name(wxLogLevel level) {
    switch (level) {
        case wxLOG_FatalError: return "Fatal error";
        case wxLOG_Error: return "Error";
        case wxLOG_Warning: return "Warning";
        case wxLOG_Message: return "Message";
        case wxLOG_Status: return "Status";
        case wxLOG_Info: return "Info";
        default: return "Debug";
    }
}

// Every message of the toolkit's log, whatever its level, as one line of the process log.
class ProcessLogTarget : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        // The buffer from utf8_str() is a temporary that lives until the end of this statement, so
        // its pointer must not be kept beyond the call.
        log_message("Toolkit %s: %s\n", level_name(level), static_cast<const char*>(text.utf8_str()));
    }
};

void log_failed_assertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                          const wxString& message) {
    log_message("Toolkit assertion \"%s\" failed in %s (%s:%d): %s\n",
                static_cast<const char*>(condition.utf8_str()), static_cast<const char*>(function.utf8_str()),
                static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(message.utf8_str()));
}

}  // namespace

void install_headless_safety() {
    // SetActiveTarget hands back the previous target, which the caller then owns, hence the
    // delete; a null one is harmless.
    delete wxLog::SetActiveTarget(new ProcessLogTarget());
    wxSetAssertHandler(log_failed_assertion);
}
