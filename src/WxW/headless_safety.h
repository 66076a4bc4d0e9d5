// The toolkit's log messages and failed assertions go to the process log, never to a
// message box: a box that nobody can answer (no display, a test session) would take
// every later key and pointer event, and the program would never end.
#pragma once

// Installs the log target and the assert handler; once, at start-up.
void install_headless_safety();
