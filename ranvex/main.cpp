// ranvex: converts PIC, short-header, screen-dump and PCX pictures into GIF87a files.
#include "ranvex/driver.h"

int main(int argc, char** argv) { return RunRanvex(argc, argv); }
