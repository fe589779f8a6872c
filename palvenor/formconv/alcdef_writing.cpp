// The writing of the ALCDEF import: each object gathered from the file becomes the lines of the
// observation file (object block, settings, position, one packet per kept session), with the
// console lines that say what was left out and combined.
#include "palvenor/formconv/alcdef_writing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "palvenor/astro/calendar.h"
#include "palvenor/astro/text.h"
#include "palvenor/formconv/foreign_text.h"
#include "palvenor/formconv/measurement_line.h"
#include "palvenor/formconv/object_block.h"
#include "palvenor/io/files.h"
#include "palvenor/io/text_lines.h"

static constexpr int kMaxSymbol = 15;           // observers told apart by the plots
// mag: what the import adds in quadrature to every stated error. A photon-noise error says
// nothing of how well two nights or two apparitions agree (comparison stars, extinction, the
// aspect of the body); differential photometry reproduces at best about 0.01 mag between
// nights. Without it the sessions that state the smallest errors (0.001 to 0.002 mag for the
// means of normal points, far below the scatter of the fit) decide the period alone. The floor
// is also what the error columns write at least: no error reads "0.000".
static constexpr double kErrorFloor = 0.010;

// The settings of a converted ALCDEF object: a search of degree 2 with the fundamental, a fit
// of degree 3, BIM, the doubling of a best period whose curve has a single maximum, DRA, the
// search degree chosen by the data, and SEP, the search for a second period (a binary's orbit).
static constexpr const char* kAlcdefSettings[] = {
    "PER", "DER 2", "DEA 3", "BIM", "DRA", "SEP", "EXP 1.0", "REM Provisoire", "CAT 1",
};

// What writing the objects leaves: the observation-file lines go to `output`, the console
// lines to `console`, shown once the file is written.
struct AlcdefWriting {
  std::FILE* output = nullptr;
  std::vector<std::string> console;
  int measurements = 0;  // measurement lines written
  int controlCharacters = 0;  // in the names and observers written, each written "?"
};

// "1 session", "2 sessions": a count and its noun, in the plural from 2 on.
std::string Counted(int count, const std::string& singular, const std::string& plural) {
  return IntToText(count, 0) + " " + (count > 1 ? plural : singular);
}

// The console line of what was left out and combined: the DATA lines not read (by cause), the
// points the session rules left out, the blocks joined, what is kept, and a word when the times
// look like modified Julian days, and the floor of the errors when the points state errors.
// Lines read = points kept + points said left out.
static std::string SelectionText(const AlcdefObject& object, const SessionSelection& selection,
                                 bool statedErrors) {
  std::vector<std::string> parts;
  if (object.linesOutside > 0) {
    parts.push_back(Counted(object.linesOutside, "ligne DATA", "lignes DATA") + " hors bloc");
  }
  if (object.unreadableLines > 0) {
    parts.push_back(Counted(object.unreadableLines, "ligne DATA illisible", "lignes DATA illisibles"));
  }
  if (object.outOfFormat > 0) {
    parts.push_back(Counted(object.outOfFormat, "mesure", "mesures") + " hors format");
  }
  if (object.outOfRange > 0) {
    parts.push_back(Counted(object.outOfRange, "mesure", "mesures") +
                    " hors des jours juliens 2400000 \x85 2500000");
  }
  if (selection.repeatedPoints > 0) {
    parts.push_back(Counted(selection.repeatedPoints, "mesure r\x82p\x82t\x82" "e",
                            "mesures r\x82p\x82t\x82" "es"));
  }
  if (selection.discordantSessions > 0) {
    parts.push_back(Counted(selection.discordantSessions, "session courte",
                            "sessions courtes") +
                    " aux magnitudes discordantes (" +
                    Counted(selection.discordantPoints, "mesure", "mesures") + ")");
  }
  if (selection.shortSessions > 0) {
    parts.push_back(Counted(selection.shortSessions, "session trop courte", "sessions trop courtes") +
                    " (" + Counted(selection.shortSessionPoints, "mesure", "mesures") + ")");
  }
  if (selection.extraSessions > 0) {
    parts.push_back(Counted(selection.extraSessions, "session", "sessions") + " au-del\x85 de 15 (" +
                    Counted(selection.extraSessionPoints, "mesure", "mesures") + ")");
  }
  std::string text = parts.empty() ? "Rien d'omis" : "Omis: ";
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k > 0 ? ", " : "") + parts[k];
  if (selection.joinedSessions > 0) {
    text += "; " + Counted(selection.joinedBlocks, "bloc joint", "blocs joints") + " en " +
            Counted(selection.joinedSessions, "session", "sessions");
  }
  const int sessions = static_cast<int>(selection.kept.size());
  text += "; " + Counted(sessions, "session", "sessions") + ", " +
          Counted(selection.keptPoints, "mesure", "mesures");
  if (selection.groupSize > 1) {
    int points = 0;
    for (const AlcdefSession& session : selection.kept) points += static_cast<int>(session.points.size());
    text += " group\x82" "es par " + IntToText(selection.groupSize, 0) + " en " +
            Counted(points, "point", "points");
    if (selection.groupSpan > kGroupSpan) {
      text += " de " + RealToText(selection.groupSpan * 1440, 0, 0) + " min au plus";
    }
  }
  if (statedErrors) {
    text += "; erreurs + " + RealToText(kErrorFloor, 0, 3) + " mag en quadrature";
  }
  if (object.outOfRange > 0 && object.datedPoints == 0 && object.outOfRangeLikeMjd) {
    text += "; les dates semblent \x88tre des MJD (JD - 2400000.5)";
  }
  return text;
}

// "2001-04-02.51": the date of a Julian day with the fraction of the day, cut (not rounded) to
// hundredths, so that the last moments of a day stay on it (June 30.999 is "06-30.99").
static std::string DateText(double julianDay) {
  double year = 0, month = 0, day = 0;
  CalendarDate(julianDay, year, month, day);
  std::string dayText = RealToText(std::floor(day * 100) / 100, 0, 2);
  if (day < 10) dayText = "0" + dayText;
  return IntToText(static_cast<int32_t>(year), 0) + "-" + (month < 10 ? "0" : "") +
         IntToText(static_cast<int32_t>(month), 0) + "-" + dayText;
}

// The console line that names the sessions left beyond the fifteen kept, by their first time.
static std::string LeftSessionsText(const SessionSelection& selection) {
  std::string text = "Sessions au-del\x85 de 15:";
  for (std::size_t k = 0; k < selection.extraList.size(); ++k) {
    const LeftSession& left = selection.extraList[k];
    text += (k > 0 ? ", " : " ") + DateText(left.first) + " (" +
            Counted(left.points, "mesure", "mesures") + ")";
  }
  return text;
}

// The console line that names the blocks read JD|AIRMASS|MAG|ERR, by their first time.
static std::string ReorderedBlocksText(const std::vector<ReorderedBlock>& blocks) {
  std::string text = blocks.size() > 1
                         ? "Blocs lus JD|AIRMASS|MAG|ERR, leur 2e colonne suivant la masse d'air:"
                         : "Bloc lu JD|AIRMASS|MAG|ERR, sa 2e colonne suivant la masse d'air:";
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    text += (k > 0 ? ", " : " ") + DateText(blocks[k].first) + " (" +
            Counted(blocks[k].lines, "mesure", "mesures") + ")";
  }
  return text;
}

// The error written for a stated error (mag; 0: none is written, the reader takes its own).
static double WrittenError(double stated) {
  return stated > 0 ? std::sqrt(stated * stated + kErrorFloor * kErrorFloor) : 0.0;
}

// A text of the database file as the observation file holds it: "<", ">" and "&" written as
// their HTML entities, so that a name or an observer reaches the catalogue as text, never as
// markup (an observation file's own texts may carry markup; a downloaded file's may not); a
// control character (a NUL byte) is written "?" and counted.
static std::string MarkupAsText(std::string_view text, int& controlCharacters) {
  std::string escaped;
  for (char c : text) {
    if ((c >= 0 && c < ' ') || c == '\x7F') {
      escaped += '?';
      ++controlCharacters;
    } else if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '&') escaped += "&amp;";
    else escaped += c;
  }
  return escaped;
}

// The symbol number of an observer: its rank among the object's distinct observers, up to 15.
static uint8_t ObserverSymbol(std::vector<std::string>& observers, const std::string& observer) {
  std::size_t k = 0;
  while (k < observers.size() && observers[k] != observer) ++k;
  if (k == observers.size() && k < kMaxSymbol) observers.push_back(observer);
  return static_cast<uint8_t>(std::min<std::size_t>(k + 1, kMaxSymbol));
}

// The object block ("-> name - stem" on the console), the position, and each kept session as a
// packet of its own (1, 2, ... in time order) after its "MES" line. Each point carries the
// light-time flag of its block.
static void WriteObject(AlcdefWriting& state, const AlcdefObject& object) {
  const std::string name = CutText(object.name, kMaxTextLength - 4);
  const std::string stem = ObjectStem(name);
  state.console.push_back("-> " + name + " - " + stem);
  WriteObservationLine(state.output,
                       CutText("NOM " + MarkupAsText(name, state.controlCharacters), kMaxTextLength));
  WriteObservationLine(state.output, "FIS " + stem);
  for (const char* line : kAlcdefSettings) WriteObservationLine(state.output, line);
  if (!object.packedRa.empty()) WriteObservationLine(state.output, "ASC " + object.packedRa);
  if (!object.packedDec.empty()) WriteObservationLine(state.output, "DEC " + object.packedDec);

  const SessionSelection selection = SelectSessions(object.sessions);
  std::vector<std::string> observers;
  uint8_t packet = 0;
  bool statedErrors = false;
  for (const AlcdefSession& session : selection.kept) {
    const BlockSettings& settings = object.settings[session.block];
    const uint8_t symbol = ObserverSymbol(observers, settings.observer);
    ++packet;
    const std::string observer = MarkupAsText(settings.observer, state.controlCharacters);
    WriteObservationLine(state.output, CutText("MES " + observer, kMaxTextLength));
    for (const AlcdefPoint& point : session.points) {
      const double error = WrittenError(point.error);
      statedErrors = statedErrors || error > 0;
      // Every point read fits its columns; a normal point, a mean, and an error with its floor
      // take the decimals they allow.
      std::string line;
      if (ColumnMeasurementLine(symbol, packet, point.time, object.settings[point.block].flag,
                                point.magnitude, error, line)) {
        WriteObservationLine(state.output, line);
        ++state.measurements;
      }
    }
  }
  state.console.push_back(SelectionText(object, selection, statedErrors));
  if (!object.reorderedBlocks.empty()) state.console.push_back(ReorderedBlocksText(object.reorderedBlocks));
  if (!selection.extraList.empty()) state.console.push_back(LeftSessionsText(selection));
}

// The objects of the file written to `outputName`; false when it cannot be created or written.
bool WriteAlcdefObjects(const std::vector<AlcdefObject>& objects, const std::string& outputName,
                        std::vector<std::string>& console, int& measurements,
                        int& controlCharacters) {
  AlcdefWriting writing;
  // Written whole or not at all: a full disk leaves no cut observation file to analyse.
  writing.output = CreateWholeFile(outputName);
  if (writing.output == nullptr) return false;
  for (const AlcdefObject& object : objects) WriteObject(writing, object);
  const bool written = CloseWholeFile(writing.output);
  console = std::move(writing.console);
  measurements = writing.measurements;
  controlCharacters = writing.controlCharacters;
  return written;
}
