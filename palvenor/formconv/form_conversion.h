// The /FORM= mode of palvenor: an observer's own column file turned into lines of the
// observation file.
//
// The layout of the foreign file is a form string, one letter per whitespace-separated column
// (D date, A year, M month, J day, h m s time of day, V magnitude, v negated magnitude,
// R comparison star, I error, a and b flag letters without a column, anything else a skipped
// column). Keyword lines of the foreign file open objects (NOM), change the form (FMT), the
// symbol and packet numbers (CST) or name the observer (MES); the names of NOM and MES are
// written as text ("<", ">" and "&" as their entities, never markup). Every other line is a measurement
// and becomes a line in the fixed columns of the observation file reader:
//   1-2 symbol, 3-4 packet, 5-19 date YYYYMMDD.ddddd, 21 flag, 22-28 magnitude, 29-34 error.
// An input that cannot be opened is said ("Fichier introuvable ou illisible") and the output is
// left as it was; so is an output name that is the input's. An output that cannot be written is
// said; a conversion that writes no measurement says "Aucune mesure convertie de" and the input
// (the exit status becomes 2 or 1, exit_status.h). Lines that do not fit the form are dropped.
#pragma once

#include <cstdint>
#include <string>

// True when the form reads a date (D, or the year, month and day A M J) and a magnitude (V or
// v): a form that lacks either converts no line.
bool IsFormCode(const std::string& formCode);

// Converts one foreign measurement file.
//   formCode      the form letters of the measurement lines (case counts)
//   inputName     the foreign file, CP437 or UTF-8
//   outputName    the observation-file lines, created anew
//   symbol        the symbol number the measurements start with (1 from the command line)
//   packet        the packet number they start with (1 from the command line)
//   defaultError  the error written when a line gives none (mag); 0 writes no error column
// The "-> name - stem" line of each object goes to the console.
void ConvertObservationFormat(const std::string& formCode, const std::string& inputName,
                              const std::string& outputName, uint8_t symbol, uint8_t packet,
                              double defaultError);
