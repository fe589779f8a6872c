// The /ALCDEF= mode of palvenor: light curves in the Asteroid Lightcurve Data Exchange Format
// (the Minor Planet Center's light-curve database) turned into lines of the observation file.
//
// An ALCDEF file is text of KEYWORD=value lines in blocks: STARTMETADATA ... ENDMETADATA, then
// DATA=JD|MAG[|MAGERR[|AIRMASS]] lines (the delimiter named by DELIMITER=PIPE or TAB), then
// ENDDATA. One block is one observing session with its own magnitude zero point.
//
// Consecutive blocks of the same object (OBJECTNUMBER, else OBJECTNAME) form one object, which
// opens with "NOM (number) name", its stem ("FIS"), the settings "PER", "DER 2", "DEA 3", "BIM",
// "EXP 1.0", "REM Provisoire", "CAT 1", and the ASC and DEC lines of the first valid OBJECTRA
// and OBJECTDEC; the console shows "-> name - stem". The object's blocks are gathered and
// brought within the reader's 768 measurements and 15 packets by the rules of alcdef_sessions.h
// (time order, repeated points, short sessions, the fifteen largest, normal points); one console
// line then says what was left out and combined. Each kept session becomes one packet (1, 2, ...
// in time order) and starts with "MES " and its OBSERVERS text (else CONTACTNAME); the symbol
// number follows the observer (1 for the first distinct observer text of the kept sessions, 2
// for the next, up to 15). Times are the Julian days as written (or the weighted mean of a
// normal point); flag "T" when LTCAPP is NONE (the reader corrects the light time), a blank when
// the light time was already applied (AVERAGE, AVG, POINT). DIFFERMAGS=TRUE with MAGADJUST adds
// the adjustment to the block's magnitudes. An error is written as 0.001 at least, since 0.000
// would read as none. Malformed lines are skipped; nothing is reported.
#pragma once

#include <string>

// Converts the ALCDEF file `inputName` (CP437 or UTF-8; read as empty when it cannot be
// opened) into observation-file lines in `outputName`, created anew.
void ImportAlcdef(const std::string& inputName, const std::string& outputName);

// The /ALCDEF=input,output argument: converts when both names are given and returns true;
// otherwise writes the usage line "/ALCDEF=fentrée,fsortie" and returns false (the run ends).
bool HandleAlcdefArgument(const std::string& argument);
