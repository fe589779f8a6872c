// Screen-dump and PCX loading while their loaders are being written: both report "not loaded".
// This file goes away when ranvex/screen_dump_loader.cpp and ranvex/pcx_loader.cpp define them.
#include "ranvex/picture.h"

Picture* LoadScreenDump(std::FILE*) { return nullptr; }

Picture* LoadPcx(std::FILE*) { return nullptr; }
