// The HTML catalogue built across runs: the page palvenor.htm with its header, the publication
// list, one table row of seven cells per analysed object and its closing lines, and the nine
// category fragments palvenor.ht0 .. palvenor.ht8 with their heading and the links to the rows.
//
// All files are in the current directory; lines end with LF; texts are CP437 apart from the
// entities of ConvertText mode 1. A missing file is created; each file's lines of the run are
// appended at once under the file's lock, so that runs of a batch started together lose and
// mix nothing; a file that cannot be written is said on the console (files.h).
#pragma once

#include <string>

// What the row shows of the analysis (CurveAnalysis and the two texts of the model curve).
struct CatalogueRowResults {
  double period = 0, periodError = 0, relativePeriodError = 0;  // refined period (days)
  double amplitude = 0, amplitudeError = 0;                      // full amplitude (mag)
  std::string expiryDateText;    // YYYY-MM-DD, "?" or empty
  std::string bisectorTimeText;  // empty unless the bisector was found
  int reliabilityCode = 0;       // U=1..3 beside the period; 0: none
  double secondPeriod = 0;       // the second period named (days); 0: none
  bool secondIsRotation = false; // the first period is the orbit's, the second the rotation
};

// "palvenor.ht" + the decimal text of category c (0..8).
std::string CategoryFileName(int category);

// The category entry and the object's row for the run-wide records and `results`; a category
// above 8 is set to 0 in ObjectInfo first. Opens, writes and closes both files.
void WriteCatalogueRow(const CatalogueRowResults& results);

// The row of the object just analysed, from CurveAnalysis, ExpiryDateText, BisectorTimeText and
// the reliability code of PeriodAssessment.
void WriteCatalogueRow();

// /INIT: the page started anew with its header (the publications read so far), whatever the
// run's object gives.
void StartCataloguePage();

// /INIT: creates the nine category fragments empty.
void ResetCategoryFiles();

// /FINI with /HTML: "   </TR>" to every non-empty fragment, then "</TABLE>", "</BODY>" and
// "</HTML>" (without a final line end) to palvenor.htm when it exists.
void CloseCatalogue();
