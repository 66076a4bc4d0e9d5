// Calydor8, the desktop program: the main window with one tab per job. The toolkit's
// application macro checks that the toolkit found at run time is the one the program
// was built with, and creates the application object.
#include "WxW/calydor_app.h"

wxIMPLEMENT_APP(Calydor);
