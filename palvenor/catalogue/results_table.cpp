// The rows of the results table palvenor.csv.
#include "palvenor/catalogue/results_table.h"

#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/second_period/second_period_outcome.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/files.h"
#include "palvenor/records/records.h"

inline constexpr const char* kRecordEnd = "\r\n";
inline constexpr int kColumns = 18;  // up to the file; the second period's columns follow

std::string CsvField(std::string_view text) {
  // A text that a spreadsheet would take for a formula gets an apostrophe in front.
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string field = formula ? "'" + std::string(text) : std::string(text);
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

static std::string Number(double x, int decimals) { return RealToText(x, 0, decimals); }

// The name as text: the observation file's name is HTML for the catalogue (a converted file
// writes "&", "<" and ">" as their entities); the table holds the characters themselves, so
// that a page made from it escapes them once.
static std::string PlainName(std::string_view name) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string plain;
  for (std::size_t i = 0; i < name.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (name.substr(i, entity.size()) == entity) {
        plain += c;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) plain += name[i];
  }
  return plain;
}

static std::string Alternatives(const PeriodAssessment& a) {
  std::string periods;
  for (int i = 0; i < a.alternativeCount; ++i) {
    // Blanks between the periods keep the list in one unquoted field.
    if (i > 0) periods += ' ';
    periods += Number(a.alternatives[i].period, 8);
  }
  return periods;
}

// The second period's columns, each after its comma: empty when none was searched; the period
// empty when none was named.
static std::string SecondPeriodColumns() {
  const SecondPeriodOutcome& o = secondPeriodOutcome;
  const SecondPeriodResult& r = o.result;
  if (!o.asked || !r.searched) return std::string(6, ',');
  // p is empty when no shuffle was needed: the best trial failed a check that comes first.
  if (!r.named) return ",,,,," + (r.shufflesRun > 0 ? Number(r.p, 3) : std::string()) + ',';
  std::string columns = ',' + Number(r.period, 8) + ',' + Number(r.period * 24, 6);
  columns += ',' + Number(r.amplitude, 4);
  columns += std::string(",") + (r.kind == SecondKind::kEvents ? "events" : "fourier");
  columns += ',' + Number(r.p, 3);
  columns += std::string(",") + (o.firstIsOrbit ? "rotation" : "orbit");
  return columns;
}

std::string ResultsTableRow() {
  std::string row = IntToText(runOptions.selectedNumber, 0);
  row += ',' + CsvField(Cp437ToUtf8(PlainName(objectInfo.name)));
  row += ',' + CsvField(Cp437ToUtf8(objectInfo.outputName));
  // Without result, every number is empty and the reason is the line that said why.
  if (!fitOutcome.hasResult) {
    return row + std::string(kColumns - 5, ',') + ',' + CsvField(Cp437ToUtf8(noResultReason)) +
           ',' + CsvField(Cp437ToUtf8(runOptions.observationFile)) + SecondPeriodColumns();
  }
  const CurveAnalysis& c = curveAnalysis;
  const PeriodAssessment& a = periodAssessment;
  row += ',' + Number(objectInfo.epoch, 5);
  row += ',' + Number(c.period, 8);
  row += ',' + (c.periodError > kNoPeriodError ? Number(c.periodError, 8) : std::string());
  row += ',' + Number(fitScatter, 3);
  row += ',' + Number(c.amplitude, 4);
  row += ',' + IntToText(fitOutcome.degree, 0);
  row += ',' + IntToText(observationStore.count, 0);
  row += ',' + IntToText(packetTable.count, 0);
  row += ',' + Number(firstTime, 5);
  row += ',' + Number(lastTime, 5);
  row += ',' + (a.code > 0 ? IntToText(a.code, 0) : std::string());
  row += ',' + Alternatives(a);
  row += ',' + Number(c.period * 24, 6);
  row += ',' + CsvField(Cp437ToUtf8(a.reason));
  row += ',' + CsvField(Cp437ToUtf8(runOptions.observationFile));
  return row + SecondPeriodColumns();
}

void StartResultsTable() {
  LockedAppend table;
  if (!OpenLockedAppend(kResultsTableFile, AppendStart::kRestart, {}, table)) return;
  table.text = std::string(kResultsTableHeader) + kRecordEnd;
  CloseLockedAppend(table);
}

void AppendResultsRow() {
  // Whether the table is new is decided under its lock, so that the header is written once.
  LockedAppend table;
  const AppendStart how = runOptions.init ? AppendStart::kRestart : AppendStart::kCreate;
  if (!OpenLockedAppend(kResultsTableFile, how, {}, table)) return;
  // A restarted table must report wasEmpty too, or it would lack its header.
  if (table.wasEmpty) table.text = std::string(kResultsTableHeader) + kRecordEnd;
  table.text += ResultsTableRow() + kRecordEnd;
  CloseLockedAppend(table);
}
