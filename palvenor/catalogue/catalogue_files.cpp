// The catalogue files: the category fragments, the catalogue page and the object's row.
//
// To write is to put text without ending the line; a line is text and the line end (LF). Cell
// lines begin with six blanks, the lines inside a cell with nine.
#include "palvenor/catalogue/catalogue_files.h"

#include <string_view>

#include "palvenor/astro/text.h"
#include "palvenor/curve/curve_analysis.h"
#include "palvenor/judgement/period_reliability.h"
#include "palvenor/second_period/second_period_outcome.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/io/console.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/files.h"
#include "palvenor/io/html_text.h"
#include "palvenor/records/records.h"

inline constexpr const char* kPageFile = "palvenor.htm";
inline constexpr std::string_view kCell = "      <TD ALIGN=\"CENTER\" VALIGN=\"TOP\">";
inline constexpr std::string_view kInCell = "         ";
inline constexpr int kLastCategory = 8;

// Category headings before their HTML conversion; 0 also stands for every unknown category.
static constexpr const char* kCategoryHeadings[kLastCategory + 1] = {
    "<B>Mauvaise cat\x82gorie</B><P>Corriger",
    "<B>objet(s) nouveau(x)</B><P>A faire rapidement",
    "<B>Objet(s) \x85 b\x82n\x82" "fice maximal (proche de la date de p\x82remption)</B><P>A faire",
    "<B>Objet(s) \x85 confirmer (presque au stade \"final\")</B><P>A faire",
    "<B>Objet(s) \x85 phase compl\x8Atement perdue avant le stade \"final\"</B><P>Me demander",
    "<B>Objet(s) au stade \"final\"</B><P>Choisir un autre",
    "<B>Objet(s) difficile(s), lent(s), peu variable(s)</B><P>Me demander",
    "<B>Objet(s) \x85 comportement bizarre</B><P>Me demander",
    "<B>Objet(s) sans demande sp\x82" "ciale</B><P>Choisir un autre",
};

// One catalogue file being appended to under its lock: the lines are gathered and go in
// together when it is closed. A file that could not be opened (said on the console) takes
// every write without effect.
struct CatalogueFile {
  LockedAppend append;
  bool open = false;
};

static void Write(CatalogueFile& f, std::string_view text) {
  if (f.open) f.append.text += text;
}

static void Line(CatalogueFile& f, std::string_view text = {}) {
  Write(f, text);
  Write(f, "\n");
}

static void Close(CatalogueFile& f) {
  if (f.open) CloseLockedAppend(f.append);
  f.open = false;
}

static CatalogueFile OpenCatalogueFile(const std::string& name, AppendStart how,
                                       std::string_view start = {}) {
  CatalogueFile f;
  f.open = OpenLockedAppend(name, how, start, f.append);
  return f;
}

static std::string Html(std::string_view text) { return ConvertText(kConvertHtml, text); }

// The last line of a page closed by /FINI.
inline constexpr std::string_view kPageEnd = "</HTML>";

// A page closed by /FINI takes nothing more: a row after its end would stand outside the page.
// Seen under the page's lock; said, and the run's status becomes 2.
static bool RefusedAsClosed(const CatalogueFile& page, const std::string& what) {
  if (!page.open || LockedFileEnd(page.append, kPageEnd.size()) != kPageEnd) return false;
  ConsoleWriteLine(std::string("Catalogue ") + kPageFile + " d\x82j\x85 ferm\x82 par /FINI: " + what +
                   " (/INIT pour un nouveau catalogue)");
  RaiseExitStatus(kStatusFailure);
  return true;
}

static std::string Replaced(std::string text, char from, std::string_view to) {
  std::string out;
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

static bool HasCoordinates(const ObjectInfo& info) {
  return info.rightAscension != 0 || info.declination != 0;
}

static bool HasAnchor() { return !plotLetterSet.empty() && plotLetterSet[0] == 'a'; }

// Letter position 1..4 of the PlotLetterSet.
static std::string Letter(int position) {
  if (position > static_cast<int>(plotLetterSet.size())) return {};
  return plotLetterSet.substr(static_cast<std::size_t>(position - 1), 1);
}

std::string CategoryFileName(int category) { return "palvenor.ht" + RealToText(category, 0, 0); }

// ---- The category entry ----------------------------------------------------------------------

static void WriteCategoryEntry(const ObjectInfo& info) {
  // Whether the fragment is new is decided under its lock: one run only writes its heading.
  CatalogueFile f = OpenCatalogueFile(CategoryFileName(info.category), AppendStart::kCreate);
  if (f.append.wasEmpty) {
    Line(f, "   <TR>");
    Line(f, kCell);
    Write(f, kInCell);
    Line(f, Html(kCategoryHeadings[info.category]));
    Line(f, "      <TD ALIGN=\"CENTER\" VALIGN=\"TOP\" COLSPAN=3>");
    Write(f, kInCell);
  } else {
    Write(f, kInCell);
    Write(f, "- ");
  }
  Write(f, "<A HREF=\"#" + info.outputName + "\"><I><FONT COLOR=\"#");
  Write(f, HasCoordinates(info) ? "FF6600" : "CC33CC");
  Write(f, "\">" + Replaced(info.htmlName, ' ', "&nbsp;"));
  Line(f, "</FONT></I></A>");
  Close(f);
}

// ---- The catalogue page ----------------------------------------------------------------------

static void WritePageHeader(CatalogueFile& f) {
  Line(f, "<HTML>");
  Line(f, "<BODY>");
  bool any = false;
  for (int i = 1; i <= kMaxPublications; ++i) {
    const Publication& p = publicationTable.entry[i];
    if (p.number == 0) continue;
    if (!any) Line(f, Html("Publication(s)"));
    any = true;
    const std::string n = IntToText(i, 0);
    Write(f, "<LI><A NAME=\"pub" + n + "\"></A>" + n + "&nbsp;" + Html(p.text));
    Line(f, "</LI>");
  }
  if (any) Line(f);
  Line(f, "<TABLE BORDER=1 COLS=7 WIDTH=\"100%\">");
}

// A missing page is put in place with its header, whole; /INIT starts it anew. An existing
// empty page gets no header.
static CatalogueFile OpenPage() {
  CatalogueFile header;
  header.open = true;
  WritePageHeader(header);
  return OpenCatalogueFile(kPageFile, runOptions.init ? AppendStart::kRestart : AppendStart::kCreate,
                           header.append.text);
}

// ---- The cells of the row --------------------------------------------------------------------

static void WriteObjectCell(CatalogueFile& f, const ObjectInfo& info,
                            const CatalogueRowResults& r) {
  if (HasAnchor()) {
    Line(f, std::string(kCell) + "<A NAME=\"" + info.outputName + "\"></A>" + info.htmlName);
  } else {
    Line(f, std::string(kCell) + info.htmlName);
  }
  Line(f, std::string(kInCell) + "<P>E=" + EpochDateText);
  if (!r.expiryDateText.empty()) Line(f, std::string(kInCell) + "<BR>M=" + r.expiryDateText);
  if (r.secondPeriod > 0) {
    Line(f, std::string(kInCell) + "<BR>P2=" + RealToText(r.secondPeriod * 24, 0, 3) + " h" +
                (r.secondIsRotation ? " (rotation)" : ""));
  }
  if (HasCoordinates(info) && info.replacementName.empty()) {
    Line(f, std::string(kInCell) + "<P>Asc=" + HtmlHours(info.rightAscension));
    Line(f, std::string(kInCell) + "<BR>Dec=" + HtmlDegrees(info.declination));
  }
  if (!info.discoveryCredit.empty()) {
    Line(f, std::string(kInCell) + "<P>" + Html("Trouvaille de " + info.discoveryCredit));
  }
}

static void WriteObserverCell(CatalogueFile& f) {
  Write(f, kCell);
  std::string names;
  for (int i = 1; i <= observerTable.count && i <= kMaxObservers; ++i) {
    if (i > 1) names += ", ";
    names += observerTable.names[i];
  }
  Line(f, Html(names));
  bool any = false;
  for (int i = 1; i <= kMaxPublications; ++i) {
    if (!publicationTable.entry[i].cited) continue;
    Write(f, any ? ", " : std::string(kInCell) + "<P>");
    any = true;
    const std::string n = IntToText(i, 0);
    Write(f, "[<A HREF=\"#pub" + n + "\">" + n + "</A>]");
  }
  if (any) Line(f);
}

static const char* StatusColour(double relativeError) {
  if (relativeError < 1e-8L) return "#FF0000";  // no error: the period was not refined
  if (relativeError < 0.001) return "#00FF00";
  if (relativeError < 0.01) return "#FF8844";
  return "#FF0000";
}

static std::string CallText(const std::string& call) {
  if (call == "1") return "CALL\x82";
  if (call == "2") return "Au CALL";
  return "Cible CALL\x82" "e par " + call;
}

static void WriteStatusCell(CatalogueFile& f, const ObjectInfo& info,
                            const CatalogueRowResults& r) {
  Write(f, std::string(kCell) + "<FONT COLOR=\"" + StatusColour(r.relativePeriodError));
  Write(f, "\">" + Html(info.remark.empty() ? std::string("Final") : info.remark) + "</FONT>");
  if (!info.callStatus.empty()) {
    Line(f, ".");
    Write(f, std::string(kInCell) + "<BR>");
    Write(f, Html(CallText(info.callStatus)));
  }
  for (int m = 1; m <= kMaxComments; ++m) {
    const std::string& comment = info.comments[m];
    if (comment.empty()) continue;
    if (comment[0] >= 'a' && comment[0] <= 'z') {  // continues the sentence before it
      Line(f);
      Write(f, std::string(kInCell) + Html(comment));
      continue;
    }
    const std::string& before = info.comments[m - 1];
    if (m == 1 || (!before.empty() && before.back() != ':')) {
      Line(f, ".");
    } else {
      Line(f);
    }
    Write(f, std::string(kInCell) + "<BR>" + Html(comment));
  }
  Line(f);
}

// The thumbnail "p…" of the picture of letter position `position`. A thumbnail is a raster
// picture: with /SVG the cell links the full-size vector drawing "r….svg" and shows the PNG
// thumbnail "p….png", the one place where a cell's two extensions differ.
static std::string ThumbnailName(const ObjectInfo& info, int position) {
  const std::string extension =
      runOptions.pictureExtension == ".svg" ? ".png" : runOptions.pictureExtension;
  return "p" + info.outputName + Letter(position) + extension;
}

// "<A HREF="r…"><IMG SRC="p…" …></A>" of the picture of letter position `position`.
static std::string Thumbnail(const ObjectInfo& info, int position) {
  const std::string picture = info.outputName + Letter(position) + runOptions.pictureExtension;
  return "<A HREF=\"r" + picture + "\"><IMG SRC=\"" + ThumbnailName(info, position) +
         "\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>";
}

static std::string ResultLine(const std::string& text) {
  return std::string(kInCell) + "<BR>" + Replaced(Html(text), '.', ",");
}

static void WritePictureCells(CatalogueFile& f, const ObjectInfo& info,
                              const CatalogueRowResults& r) {
  // Cell 4: light curve and period with its reliability code; cell 5: amplitude.
  Line(f, std::string(kCell) + Thumbnail(info, 1));
  const std::string code = r.reliabilityCode > 0 ? " U=" + IntToText(r.reliabilityCode, 0) : "";
  Line(f, ResultLine(ValueWithError(r.period, r.periodError)) + code);
  if (!r.bisectorTimeText.empty()) Line(f, ResultLine(r.bisectorTimeText));
  Line(f, std::string(kCell) + Thumbnail(info, 2));
  Line(f, ResultLine(ValueWithError(r.amplitude, r.amplitudeError)));

  // Cell 6: the third picture, as a thumbnail with /HTML+ or as a link.
  const std::string third = info.outputName + Letter(3) + runOptions.pictureExtension;
  Write(f, std::string(kCell) + "<A HREF=\"r" + third + "\">");
  if (runOptions.htmlPlus) {
    Line(f, "<IMG SRC=\"" + ThumbnailName(info, 3) + "\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>");
  } else {
    Write(f, "<I>Graphique</I></A>");
  }
  if (info.noFundamental) {
    Line(f, ".");
    Write(f, std::string(kInCell) + "<BR>Sans la fondamentale");
  }
  if (!HasCoordinates(info)) {  // times of the Earth, not corrected for light time
    Line(f, ".");
    Write(f, std::string(kInCell) + "<BR>Temps: t<SUB>terre</SUB>");
  }
  Line(f);

  // Cell 7: the first time line and the dates of the measurements.
  const std::string fourth = info.outputName + Letter(4) + runOptions.pictureExtension;
  Write(f, std::string(kCell) + "<A HREF=\"r" + fourth + "\">");
  if (runOptions.htmlPlus) {
    Line(f, "<IMG SRC=\"" + ThumbnailName(info, 4) + "\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>");
  } else {
    Line(f, "<I>Graphique</I></A>");
  }
  Write(f, std::string(kInCell) + "<BR>" + FirstDateText);
  if (LastDateText != FirstDateText) Write(f, " &agrave; " + LastDateText);
  Line(f);
}

// ---- Operations ------------------------------------------------------------------------------

void WriteCatalogueRow(const CatalogueRowResults& results) {
  ObjectInfo& info = objectInfo;
  if (info.category > kLastCategory) info.category = 0;
  // The page's lock is held while the fragment's entry is written, so that a /FINI cannot come
  // between them (locks are taken page first, as /FINI does).
  CatalogueFile f = OpenPage();
  if (RefusedAsClosed(f, "ligne de l'objet non ajout\x82" "e")) {
    Close(f);
    return;
  }
  if (HasAnchor()) WriteCategoryEntry(info);
  Line(f, "   <TR>");
  WriteObjectCell(f, info, results);
  WriteObserverCell(f);
  WriteStatusCell(f, info, results);
  WritePictureCells(f, info, results);
  Line(f, "   </TR>");
  Close(f);
}

void WriteCatalogueRow() {
  CatalogueRowResults r;
  r.period = curveAnalysis.period;
  r.periodError = curveAnalysis.periodError;
  r.relativePeriodError = curveAnalysis.relativePeriodError;
  r.amplitude = curveAnalysis.amplitude;
  r.amplitudeError = curveAnalysis.amplitudeError;
  r.expiryDateText = ExpiryDateText;
  r.bisectorTimeText = BisectorTimeText;
  r.reliabilityCode = periodAssessment.code;
  if (secondPeriodOutcome.result.named) {
    r.secondPeriod = secondPeriodOutcome.result.period;
    r.secondIsRotation = secondPeriodOutcome.firstIsOrbit;
  }
  WriteCatalogueRow(r);
}

void StartCataloguePage() {
  CatalogueFile f = OpenPage();
  Close(f);
}

void ResetCategoryFiles() {
  for (int c = 0; c <= kLastCategory; ++c) {
    CatalogueFile f = OpenCatalogueFile(CategoryFileName(c), AppendStart::kRestart);
    Close(f);
  }
}

void CloseCatalogue() {
  // No row was ever written when the page is missing: nothing to close but the fragments. A
  // page closed already is left as it is, and so are its fragments.
  CatalogueFile f = OpenCatalogueFile(kPageFile, AppendStart::kExisting);
  if (RefusedAsClosed(f, "rien n'est ajout\x82")) {
    Close(f);
    return;
  }
  for (int c = 0; c <= kLastCategory; ++c) {
    CatalogueFile fragment = OpenCatalogueFile(CategoryFileName(c), AppendStart::kExisting);
    if (!fragment.append.wasEmpty) Line(fragment, "   </TR>");
    Close(fragment);
  }
  Line(f, "</TABLE>");
  Line(f, "</BODY>");
  Write(f, "</HTML>");
  Close(f);
}
