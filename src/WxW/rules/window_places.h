// Where the desktop's windows go, and which icon a message shows: the rules the main
// window, the About window and the message windows follow, kept free of the toolkit.
#pragma once

struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The main window's first place: the stored WINDOW fields when REMEMBERWINDOW is set
// and the stored width is over 100, else 30 pixels in from the display area's corner,
// 60 narrower and 70 lower than the area.
Place main_window_place(bool remember_window, const int stored[4], const Place& area);

constexpr int kAboutWidth = 480;
constexpr int kAboutHeight = 200;
// The About window's corner, centred over the frame at (x, y) of the size given.
Place about_place(const Place& frame);

// A message window that is not centred on its owner: first centred on the screen at
// (x, y), then moved by a third of the owner's width right and a fifth of its height up.
Place message_place(const Place& centred_on_screen, int owner_width, int owner_height);

// The art of a message's kind: 2 warning, 3 question, 4 error, any other information.
const char* message_art(int kind);
