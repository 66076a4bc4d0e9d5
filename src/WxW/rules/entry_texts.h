// What the desktop's entry dialogs make of the text a user typed.
#pragma once

#include <string>

// The movie frame delay after the Frame Delay dialog closes: the leading base-10
// digits of the text (0 when there are none). Cancel leaves the dialog's initial text,
// the old delay, in place, so the delay does not change.
int frame_delay_after(int old_delay, bool accepted, const std::string& typed);

// A number typed into a number entry: true with the value when the whole text (blanks
// around it aside) is a finite number. "nan", "inf" and their kin are not numbers: they
// would flow into a run as a parameter's value.
bool number_from_text(const std::string& text, double& value);
