#pragma once

class QLineEdit;

// A field too narrow for its value shows the value's start, where its sign and its integer part
// are, rather than the tail the cursor was left at: when the program sets the value, when the
// keyboard reaches the field (its text selected whole, as before) and when the user leaves it for
// another. Typing is never disturbed.
void ShowValueStart(QLineEdit *field);
