// The /ALCDEF= mode of palvenor: light curves in the Asteroid Lightcurve Data Exchange Format
// (the Minor Planet Center's light-curve database) turned into lines of the observation file.
//
// An ALCDEF file is text of KEYWORD=value lines in blocks: STARTMETADATA ... ENDMETADATA, then
// DATA=JD|MAG[|MAGERR[|AIRMASS]] lines (the delimiter named by DELIMITER=PIPE or TAB), then
// ENDDATA. One block is one observing session with its own magnitude zero point.
//
// Consecutive blocks of the same object (OBJECTNUMBER, else OBJECTNAME) form one object, which
// opens with the same object block as /FORM= writes ("(number) name", its stem, the default
// settings) and the console line "-> name - stem". Each block becomes one packet (1, 2, ... in
// the order of the object's blocks; the reader joins every packet past the fifteenth to packet
// 15) and starts with "MES " and its OBSERVERS text; the symbol number follows the observer
// (1 for the object's first distinct OBSERVERS text, 2 for the next, up to 15). Times are the
// Julian days as written; flag "T" when LTCAPP is NONE (the reader corrects the light time),
// a blank when the light time was already applied (AVERAGE, AVG, POINT). The first OBJECTRA
// and OBJECTDEC of an object become ASC and DEC lines; DIFFERMAGS=TRUE with MAGADJUST adds the
// adjustment to the block's magnitudes. Malformed lines are skipped; nothing is reported.
#pragma once

#include <string>

// Converts the ALCDEF file `inputName` (CP437 or UTF-8; read as empty when it cannot be
// opened) into observation-file lines in `outputName`, created anew.
void ImportAlcdef(const std::string& inputName, const std::string& outputName);

// The /ALCDEF=input,output argument: converts when both names are given and returns true;
// otherwise writes the usage line "/ALCDEF=fentrée,fsortie" and returns false (the run ends).
bool HandleAlcdefArgument(const std::string& argument);
