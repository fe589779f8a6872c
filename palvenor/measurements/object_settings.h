// The keyword lines of the selected object of the observation file: its identification (ANO,
// FIS, NOC, ASC, DEC, COM, REM, TRV, CAL, CAT), its settings (EPO, PER, DER, DEA, H0Z, POP, PMA,
// BIM, DRA, SEP, EXP, BIS, VER, COU, PUB citations) and those of the block of measurements that
// follows (MES, POS, COT, FSI, SSP, UTM). Any other line of the object is a measurement line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "palvenor/measurements/observation_reader.h"

// Columns 5 to the end of the line: the text of a keyword line, cut to `max`.
std::string KeywordText(const std::string& line, std::size_t max);

// The settings of a block of measurements back to their defaults (a new object or observer).
void ResetObserverBlock(ReaderState& state);

// One line of the selected object whose folded keyword (its first three characters) is
// `keyword`: a keyword line sets what it names; any other is handed to StoreMeasurement.
void HandleObjectLine(const std::string& keyword, const std::string& line, ReaderState& state);

// The stem of the output files taken from a FIS line: `stem` is kept once a FIS line has named
// one; until then it is the line's columns 5 to 10 made safe (SafeOutputName), and an empty field
// leaves it empty for a later FIS line. The one rule of the stem, for the selected object and
// for the list of stems.
void TakeOutputName(std::string& stem, const std::string& line);

// The output stem of a FIS line made safe: every character other than an ASCII letter, a digit,
// "_", "-", "+" or "." becomes "_", so the stem names a file of the current directory and
// changes nothing in the script lines that quote it.
std::string SafeOutputName(std::string_view stem);
