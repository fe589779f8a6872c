// The run of palvenor from its command line to its exit code.
#pragma once

// Runs palvenor with the program's arguments; returns the exit code (0; 1 when a /ALCDEF=
// conversion failed).
int RunPalvenor(int argc, char** argv);
