// PageStackDrop: the main window's file drop target. It holds nothing of its own: a
// drop of files goes to the job notebook's drop handler, PageStack::OnDropFiles, which
// opens them as the file commands do. The file commands themselves are members of
// PageStack, in file_commands.cpp.
#pragma once

#include <wx/dnd.h>

class PageStackDrop : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;
};
