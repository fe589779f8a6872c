// palvenor: light curves of rotating asteroids. The whole run lives in the driver.
#include "palvenor/run/driver.h"

int main(int argc, char** argv) { return RunPalvenor(argc, argv); }
