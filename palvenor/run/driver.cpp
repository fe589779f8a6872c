// The driver of palvenor: command line, the steps of one run, exit code.
#include "palvenor/run/driver.h"

int RunPalvenor(int, char**) { return 0; }
