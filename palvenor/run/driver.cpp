// The driver of palvenor: one run from the command line to the exit code.
//
// The run is a fixed list of steps. The two catalogue modes end early (/FINI reads no
// observations); otherwise the store is created, the observation file is read, and an object
// with stored measurements goes through the analysis. The exit status says how the run ended
// (exit_status.h): an object selected that gives no result ends with 1 whatever the reason the
// report gives, a file not read or written, an object not found, an unknown switch or a usage
// error with 2.
#include "palvenor/run/driver.h"

#include "palvenor/catalogue/catalogue_files.h"
#include "palvenor/catalogue/results_table.h"
#include "palvenor/fit/fit_records.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/judgement/reliability_report.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/run/command_line.h"
#include "palvenor/run/conversion_scripts.h"
#include "palvenor/run/end_of_analysis.h"
#include "palvenor/run/no_result.h"
#include "palvenor/run/period_questions.h"
#include "palvenor/run/second_period_step.h"
#include "palvenor/io/console.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/records/records.h"

// The closing credits, written after an empty line at the normal end of the run.
static const char* const kClosingCredits[] = {
    "palvenor - courbes de lumi\x8Are des petites plan\x8Ates",
    "s\x82rie de Fourier ajust\x82" "e par moindres carr\x82s pond\x82r\x82s",
};

static void StartConsole() {
  ConsoleInit();
  ConsoleClearScreen();
}

// /FINI: the catalogue and the scripts are closed; nothing is analysed.
static void FinishCatalogue() {
  if (runOptions.html) CloseCatalogue();
  if (runOptions.conversionScripts) CloseMacroScript();
}

// /INIT: every file asked for starts anew, whether the object gives a result or not: the
// category files empty, the page with its header (and the publications read), the scripts and
// the table with their first lines. The object's own lines are then appended to them.
static void StartCatalogue() {
  ResetCategoryFiles();
  if (runOptions.html) StartCataloguePage();
  if (runOptions.conversionScripts) StartConversionScripts();
  if (runOptions.resultsTable) StartResultsTable();
}

static void CreateStore() {
  CreateObservationStore(observationStore);
  for (int symbol = 1; symbol <= kMaxObservers; ++symbol) observerTable.symbolObserver[symbol] = 0;
}

// The analysis of the selected object, from its preparation to its output files; the report
// ends with how sure the period is, and with the second period when one was asked for. /CSV gives every analysed object a row, with or without
// a result.
static void AnalyseObject() {
  PrepareObservations();
  if (MeasurementsAnalysable() && FindPeriodAndFit()) {
    SearchSecondPeriodOfTheRun();
    WriteAnalysisOutput();
    if (runOptions.conversionScripts) WriteConversionScripts();
    WriteReliabilityReport();
    WriteSecondPeriodReport();
  }
  DrawRunPictures();
  if (!fitOutcome.hasResult) RaiseExitStatus(kStatusNoResult);
  if (runOptions.resultsTable) AppendResultsRow();
}

static void EndRun() {
  ReleaseObservationStore(observationStore);
  ConsoleWriteLine();
  for (const char* line : kClosingCredits) ConsoleWriteLine(line);
}

int RunPalvenor(int argc, char** argv) {
  ResetExitStatus();
  StartConsole();
  const CommandLineOutcome outcome = ParseCommandLine(argc, argv, runOptions, objectInfo);
  if (outcome != CommandLineOutcome::kGoOn) return RunExitStatus();
  // /DESSIN= alone draws plot files: no observation file is read.
  if (runOptions.drewPlotFiles && runOptions.selectedNumber == 0 && runOptions.selectorText.empty() &&
      !runOptions.fini && !runOptions.init)
    return RunExitStatus();
  if (runOptions.fini) {
    FinishCatalogue();
    return RunExitStatus();
  }
  CreateStore();
  const ReadOutcome read = ReadObservationFile();
  // /RACINES: the list of stems is all the run writes.
  if (runOptions.listStems) {
    ReleaseObservationStore(observationStore);
    if (read == ReadOutcome::kStopRun) RaiseExitStatus(kStatusFailure);
    return RunExitStatus();
  }
  if (runOptions.init) StartCatalogue();
  if (read == ReadOutcome::kStopRun) {
    ReleaseObservationStore(observationStore);
    RaiseExitStatus(kStatusFailure);
    return RunExitStatus();
  }
  // Measurements ahead of the first object belong to no object when none is selected.
  if (runOptions.selectedNumber != 0 && observationStore.count > 0) {
    AnalyseObject();
  } else if (measurementLineCounts.objectFound) {
    SayNoMeasurementStored();
    RaiseExitStatus(kStatusNoResult);
    if (runOptions.resultsTable) AppendResultsRow();
  }
  EndRun();
  return RunExitStatus();
}
