#pragma once

// Starts the application: the user's locale, the desktop identity, the main window, the event
// loop.
int RunAffine2D(int argc, char *argv[]);
