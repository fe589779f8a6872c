// The /ALCDEF= mode of palvenor: light curves in the Asteroid Lightcurve Data Exchange Format
// (the Minor Planet Center's light-curve database) turned into lines of the observation file.
//
// An ALCDEF file is text of KEYWORD=value lines in blocks: STARTMETADATA ... ENDMETADATA, then
// DATA=JD|MAG[|MAGERR[|AIRMASS]] lines (the delimiter named by DELIMITER=PIPE or TAB), then
// ENDDATA. One block is one observing session with its own magnitude zero point. A block whose
// data show the order JD|AIRMASS|MAG|MAGERR (alcdef_columns.h) is read in that order, and the
// console names it after the object's line of what was left out: "Bloc lu JD|AIRMASS|MAG|ERR,
// sa 2e colonne suivant la masse d'air: 2013-04-15.12 (75 mesures)" (the blocks by their first
// time and data lines; "Blocs lus ..., leur ..." for several).
//
// Consecutive blocks of the same object (OBJECTNUMBER, else OBJECTNAME) form one object, which
// opens with "NOM (number) name", its stem ("FIS"), the settings "PER", "DER 2", "DEA 3", "BIM",
// "DRA", "SEP", "EXP 1.0", "REM Provisoire", "CAT 1", and the ASC and DEC lines of the first valid OBJECTRA
// and OBJECTDEC; the console shows "-> name - stem". The object's blocks are gathered and
// brought within the reader's 768 measurements and 15 packets by the rules of alcdef_sessions.h
// (time order, repeated points, the blocks of one night in one magnitude system joined, short
// sessions, the fifteen largest, normal points); one console line then says what was left out
// and combined, and another names the sessions left beyond the fifteen. Each kept session
// becomes one packet (1, 2, ... in time order) and starts with "MES " and its OBSERVERS text
// (else CONTACTNAME); the symbol number follows the observer (1 for the first distinct observer
// text of the kept sessions, 2 for the next, up to 15). Times are the Julian days as written
// (or the weighted mean of a normal point); flag "T" when LTCAPP is NONE (the reader corrects
// the light time), a blank otherwise: the light time was applied (AVERAGE, POINT), or LTCAPP is
// missing or unknown and nothing is asked of the reader. DIFFERMAGS=TRUE with MAGADJUST adds
// the adjustment to the block's magnitudes; a numeric keyword at -99 and below (MAGADJUST=-99.9,
// OBSLATITUDE=-99.99) is a placeholder and counts as not given, which the console says once per
// file. Every stated error (the error of the mean for a normal point) is written with a floor
// of 0.010 mag added in quadrature, sqrt(stated^2 + 0.010^2): photon noise says nothing of how
// well two nights agree, and the floor keeps the sessions that state the smallest errors from
// deciding the period alone; the object's console line says it. No error reads "0.000".
//
// Nothing is lost without a word: every DATA line is a point written or is counted on the
// object's console line by its cause (ahead of any block, unreadable, out of format, outside
// the Julian days 2400000 to 2500000, repeated, in a session left out). A value is written only
// where the reader's columns hold it exactly (a magnitude of -12.6 as "-12.60"); a damaged or
// missing STARTMETADATA, ENDMETADATA or ENDDATA line loses no data line.
#pragma once

#include <string>

// How a conversion ended.
enum class AlcdefOutcome {
  kConverted,   // the output file is written and the console says what it holds
  kUsageShown,  // a name was missing: the usage line was shown
  kFailed,      // the input is missing or unreadable, holds no ALCDEF block, or the output
                // cannot be written or is the input: the console names the file, and nothing
                // is converted
};
// The run's exit status (exit_status.h) becomes 2 for a usage error, an input that cannot be
// read, an output that cannot be written or that is the input, and 1 for a file without block
// or a conversion that keeps no measurement ("Aucune mesure convertie de" and the input).

// Converts the ALCDEF file `inputName` (CP437 or UTF-8) into observation-file lines in
// `outputName`, created anew once the input has been read and holds a block. The console lines
// of the objects are shown once the file is written.
AlcdefOutcome ImportAlcdef(const std::string& inputName, const std::string& outputName);

// The /ALCDEF=input,output argument: converts when both names are given; otherwise writes the
// usage line "/ALCDEF=fentrée,fsortie" (the run ends).
AlcdefOutcome HandleAlcdefArgument(const std::string& argument);

// True for the line that opens an ALCDEF block (STARTMETADATA, in any case, blanks around it):
// what tells an ALCDEF file given where an observation file is expected.
bool IsAlcdefBlockStart(const std::string& line);
