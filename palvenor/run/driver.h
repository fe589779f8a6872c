// The run of palvenor from its command line to its exit status.
#pragma once

// Runs palvenor with the program's arguments; returns the exit status: 0 when the run did what
// it was asked, 1 when it ended without a result, 2 on a failure (exit_status.h).
int RunPalvenor(int argc, char** argv);
