// ranvex's program flow: start-up, the command line, and one conversion per expanded name.
#pragma once

// Runs ranvex on its arguments and returns the exit code: 0 when every picture was converted or
// the usage or the version was asked for (-h, --help, /?, --version), 1 when a picture could not
// be converted, after the banner and usage without a name, or after an abort; 2 for an unknown
// switch ("Unknown option: -x", nothing converted); 255 when the pools cannot be set up. The
// pools' own hard failures end the process from inside them.
int RunRanvex(int argc, char** argv);

// Writes the banner and usage lines.
void WriteBannerAndUsage();
