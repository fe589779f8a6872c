// The run of palvenor from its command line to its exit code.
#pragma once

// Runs palvenor with the program's arguments; returns the exit code (always 0).
int RunPalvenor(int argc, char** argv);
