// The command line of palvenor.
#include "palvenor/run/command_line.h"

#include "palvenor/astro/text.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/formconv/form_conversion.h"
#include "palvenor/plot/plot_pictures.h"
#include "palvenor/io/console.h"
#include "palvenor/io/cp437.h"
#include "palvenor/io/exit_status.h"
#include "palvenor/io/fields.h"
#include "palvenor/io/files.h"

// Turns the program's arguments into run settings, an object selector, and conversions or drawings
// done on the spot. ParseCommandLine goes over argv twice: the first pass lets IsUnknownSwitch
// refuse mistyped switches while nothing has been changed yet, the second hands the arguments one
// by one to HandleArgument. That method tries the prefixed forms first, then help and version,
// then the exact names in HandleSwitch, and takes what is left as the selector. An outcome other
// than kGoOn ends the second pass, so later arguments are not handled.
static constexpr std::size_t kPrefixLength = 6;          // "/FORM=" and "/FICH="
static constexpr std::size_t kAlcdefPrefixLength = 8;    // "/ALCDEF="
// Serves both as the length compared and as the offset where the file name starts, so it must stay
// equal to the length of "/DESSIN=".
static constexpr std::size_t kDrawingPrefixLength = 8;   // "/DESSIN="
static constexpr std::size_t kFileNameLength = 80;
static constexpr std::size_t kSelectorLength = 21;

// The literal is split after \x82 because a hexadecimal escape takes in every hex digit that
// follows: "\x82e" would be read as one escape, 82e. The usage lines below are split for the same
// reason wherever a letter from a to f follows.
static const char* const kFormUsage = "/FORM=form,fentr\x82" "e,fsortie";
static const char* const kFormCodes = "form=DVI xDVI xxDVI DVRRRR aJMAhmsVRRRRR";

// /FORM=form,input,output: converts when the form and the output name are given.
static CommandLineOutcome HandleFormArgument(const std::string& argument) {
  std::string rest = argument;
  NextWord(rest);  // /FORM
  const std::string formCode = NextWord(rest);
  const std::string inputName = NextWord(rest);
  // A reference, not a copy: the output name is whatever the three NextWord calls above have left
  // in `rest`, so another call on `rest` would change it.
  const std::string& outputName = rest;
  if (formCode.empty() || outputName.empty()) {
    ConsoleWriteLine(kFormUsage);
    ConsoleWriteLine(kFormCodes);
    RaiseExitStatus(kStatusFailure);
    return CommandLineOutcome::kStopRun;
  }
  // A form that reads no date or no magnitude could convert no line: refused by its name,
  // before anything is written.
  if (!IsFormCode(formCode)) {
    // The 80 characters held back leave room for the fixed words around the code, which take 73,
    // so the whole line stays within kMaxTextLength.
    ConsoleWriteLine("Forme inconnue: " + CutText(formCode, kMaxTextLength - 80) +
                     " (il faut une date, D ou A M J, et une magnitude, V ou v)");
    ConsoleWriteLine(kFormCodes);
    RaiseExitStatus(kStatusFailure);
    return CommandLineOutcome::kStopRun;
  }
  ConvertObservationFormat(formCode, inputName, outputName, 1, 1, 0);
  return CommandLineOutcome::kGoOn;
}

// What --version prints.
static const char* const kVersion = "palvenor 1.0";

// The usage of palvenor, for /?, -h and --help.
static const char* const kUsage[] = {
    "palvenor [objet] [options]",
    "  objet        num\x82ro de l'objet dans le fichier d'observations, ou partie de son nom;",
    "               sans objet, la liste des objets du fichier",
    "  /FICH=nom    lire le fichier d'observations nom au lieu de palvenor.obs",
    "  /AUTO        r\x82pondre soi-m\x88me aux questions (traitement par lots)",
    "  /HTML        ajouter la ligne de l'objet au catalogue",
    "  /HTML+       idem, avec les vignettes des quatre images",
    "  /CONV        ajouter les lignes de l'objet aux scripts de conversion des images",
    "  /CSV         ajouter la ligne de r\x82sultats de l'objet \x85 palvenor.csv",
    "  /INIT        commencer un nouveau catalogue et de nouveaux scripts",
    "  /FINI        clore le catalogue et les scripts, sans analyse",
    "  /TEXT        graphiques sans textes",
    "  /CAJU        courbe de lumi\x8Are sans la courbe ajust\x82" "e",
    "  /INCE        graphiques sans barres d'erreur",
    "  /COUL        une plume par observateur",
    "  /EXACT       recherche de p\x82riode sur chaque essai de la grille (pour comparer)",
    "  /SEP         rechercher une seconde p\x82riode (orbite d'un binaire), comme SEP",
    "  /RACINES     au lieu d'une analyse, la racine des fichiers de chaque objet du fichier",
    "               d'observations: une ligne par objet, son num\x82ro et sa racine",
    "  /GIF, /PNG, /SVG   extension des images du catalogue (.png sans option);",
    "               /PNG et /SVG: les images et les vignettes dessin\x82" "es par le programme",
    "  /PDF         un PDF de chaque graphique",
    "  /DESSIN=r.hpg    dessiner les images d'un fichier de graphique (apr\x8As /PNG, /SVG, /PDF)",
    "  /FORM=form,fentr\x82" "e,fsortie   convertir un fichier de mesures en lignes d'observation",
    "  /ALCDEF=fentr\x82" "e,fsortie      convertir un fichier ALCDEF en lignes d'observation",
    "  /?, -h, --help   cette aide; --version: le nom et la version du programme",
    "code de sortie: 0 r\x82sultat (ou conversion, /INIT, /FINI faits)",
    "                1 pas de r\x82sultat, le rapport dit pourquoi",
    "                2 \x82" "chec: fichier non lu ou non \x82" "crit, objet introuvable,",
    "                  option inconnue, erreur d'usage",
};

static bool IsAlcdefArgument(const std::string& argument) {
  // Just the first eight characters are folded and compared, so the file names after the prefix
  // play no part in the test. HandleArgument and IsUnknownSwitch share it and so agree on what
  // counts as this form.
  return FoldText(CutText(argument, kAlcdefPrefixLength)) == "/ALCDEF=";
}

static bool IsDrawingArgument(const std::string& argument) {
  return FoldText(CutText(argument, kDrawingPrefixLength)) == "/DESSIN=";
}

// /DESSIN=name: the pictures of the plot file `name` that the switches before it ask for (the
// PNG picture and its thumbnail when none does).
static void DrawPlotFile(const std::string& name, RunOptions& options) {
  PictureKinds kinds{options.svgPictures, options.pngPictures, options.pdfPictures};
  // The fallback to PNG changes the local copy alone; options.pngPictures stays as it was, and
  // DrawRunPictures is not made to draw by it.
  if (!AnyPicture(kinds)) kinds.png = true;
  // Set before the name is checked, so a drawing that fails counts too: RunPalvenor then still
  // ends without reading observations when no object, /INIT or /FINI was given.
  options.drewPlotFiles = true;
  if (name.empty()) {
    ConsoleWriteLine("/DESSIN=fichier.hpg: le nom du fichier de graphique manque");
    RaiseExitStatus(kStatusFailure);
    return;
  }
  // An empty result stands for a missing file and for an empty one alike, hence the wording of the
  // message. The failure raises the exit status but does not stop the remaining arguments.
  if (ReadWholeFile(name).empty()) {
    ConsoleWriteLine("Fichier de graphique introuvable ou vide: " + CutText(name, kMaxTextLength - 40));
    RaiseExitStatus(kStatusFailure);
    return;
  }
  DrawPlotPictures(name, kinds);
}

static bool AsksForHelp(const std::string& folded) {
  // The argument arrives folded, so the names are written in capitals here; a lower-case "-h" in
  // this test would never match.
  return folded == "/?" || folded == "-H" || folded == "--HELP";
}

static bool AsksForVersion(const std::string& folded) { return folded == "--VERSION"; }

// A folded switch; false when the argument is not one.
static bool HandleSwitch(const std::string& folded, RunOptions& options, ObjectInfo& object) {
  struct Toggle {
    const char* name;
    bool RunOptions::*setting;
  };
  // Each row ties a switch to the member it flips, so a plain on/off switch needs one new row and
  // no new branch. IsSwitch goes through the same table, which makes the new name known to the
  // first pass as well.
  static constexpr Toggle kToggles[] = {
      {"/AUTO", &RunOptions::autoMode},          {"/HTML", &RunOptions::html},
      {"/HTML+", &RunOptions::htmlPlus},         {"/CONV", &RunOptions::conversionScripts},
      {"/INIT", &RunOptions::init},              {"/FINI", &RunOptions::fini},
      {"/TEXT", &RunOptions::plotTexts},         {"/CAJU", &RunOptions::modelCurve},
      {"/INCE", &RunOptions::errorBars},         {"/COUL", &RunOptions::colour},
      {"/CSV", &RunOptions::resultsTable},       {"/EXACT", &RunOptions::exactScan},
      {"/SEP", &RunOptions::secondPeriod},       {"/RACINES", &RunOptions::listStems},
  };
  for (const Toggle& toggle : kToggles) {
    if (folded == toggle.name) {
      // Flipping instead of setting lets one table serve options that start on and options that
      // start off. A switch given twice cancels itself: /AUTO /AUTO leaves autoMode as it was.
      options.*toggle.setting = !(options.*toggle.setting);
      return true;
    }
  }
  if (folded == "/CR") {
    object.outputName.clear();
  } else if (folded == "/GIF") {
    options.pictureExtension = ".gif";
  } else if (folded == "/PNG") {
    options.pictureExtension = ".png";
    // Set, not flipped, so a repeated /PNG keeps the pictures on. With /PNG /SVG both kinds are
    // drawn, while the catalogue extension is that of the last one, ".svg".
    options.pngPictures = true;
  } else if (folded == "/SVG") {
    options.pictureExtension = ".svg";
    options.svgPictures = true;
  } else if (folded == "/PDF") {
    options.pdfPictures = !options.pdfPictures;
  } else {
    return false;
  }
  return true;
}

CommandLineOutcome HandleArgument(const std::string& platformArgument, RunOptions& options,
                                  ObjectInfo& object) {
  const std::string argument = IncomingText(platformArgument);
  // The folded copy is used for the comparison alone. The names below are taken from `argument`,
  // so "/fich=Data.obs" is recognised and the file name keeps its case.
  const std::string prefix = FoldText(CutText(argument, kPrefixLength));
  if (prefix == "/FORM=") {
    const CommandLineOutcome outcome = HandleFormArgument(argument);
    // The "or" keeps the mark of an earlier conversion when a later /FORM= stops at its usage.
    options.converted = options.converted || outcome == CommandLineOutcome::kGoOn;
    return outcome;
  }
  if (prefix == "/FICH=") {
    const std::string name = CutText(argument.substr(kPrefixLength), kFileNameLength);
    // A bare "/FICH=" leaves the file name as it stands, be it the default or one given earlier.
    if (!name.empty()) options.observationFile = name;
    return CommandLineOutcome::kGoOn;
  }
  if (IsDrawingArgument(argument)) {
    DrawPlotFile(argument.substr(kDrawingPrefixLength), options);
    return CommandLineOutcome::kGoOn;
  }
  if (IsAlcdefArgument(argument)) {
    const AlcdefOutcome outcome = HandleAlcdefArgument(argument);
    options.converted = options.converted || outcome == AlcdefOutcome::kConverted;
    // A failed conversion and a shown usage both end the run but give different outcomes; just
    // kConverted lets the next arguments be handled.
    if (outcome == AlcdefOutcome::kFailed) return CommandLineOutcome::kFailRun;
    return outcome == AlcdefOutcome::kConverted ? CommandLineOutcome::kGoOn
                                                : CommandLineOutcome::kStopRun;
  }
  const std::string folded = FoldText(argument);
  if (AsksForHelp(folded)) {
    for (const char* line : kUsage) ConsoleWriteLine(line);
    return CommandLineOutcome::kStopRun;
  }
  if (AsksForVersion(folded)) {
    ConsoleWriteLine(kVersion);
    return CommandLineOutcome::kStopRun;
  }
  if (HandleSwitch(folded, options, object)) return CommandLineOutcome::kGoOn;
  const int32_t number = IntOfText(CutText(folded, kMaxTextLength));
  // All three selector fields are written together, so a second selector replaces the first
  // completely. With "433" the number is 433 and the text is emptied; a name gives number 0 and
  // its folded text, cut to 21 characters.
  options.selectedNumber = number;
  options.selectorText = number == 0 ? CutText(folded, kSelectorLength) : std::string();
  options.selectorArgument = CutText(argument, kMaxTextLength);
  return CommandLineOutcome::kGoOn;
}

static bool IsSwitch(const std::string& folded) {
  // HandleSwitch writes through its two references alone, so trying a name on throwaway records
  // tells whether it is a switch without changing the run's settings.
  RunOptions scratchOptions;
  ObjectInfo scratchObject;
  return HandleSwitch(folded, scratchOptions, scratchObject);
}

bool IsUnknownSwitch(const std::string& platformArgument) {
  const std::string argument = IncomingText(platformArgument);
  if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
  const std::string prefix = FoldText(CutText(argument, kPrefixLength));
  // These are the prefixed forms that HandleArgument accepts. A new one must be added here too, or
  // the first pass would refuse it before it is ever handled.
  if (prefix == "/FORM=" || prefix == "/FICH=" || IsAlcdefArgument(argument) ||
      IsDrawingArgument(argument))
    return false;
  const std::string folded = FoldText(argument);
  return !AsksForHelp(folded) && !AsksForVersion(folded) && !IsSwitch(folded);
}

std::string UnknownSwitchText(const std::string& platformArgument) {
  const std::string typed = CutText(IncomingText(platformArgument), kMaxTextLength);
  std::string text = "Option inconnue: " + typed;
  // A switch written with the dashes of other programs' options, -auto or --auto: the switch
  // meant is named.
  const std::size_t dashes = typed.find_first_not_of('-');
  // Zero means that no dash leads, and npos that the text is empty or all dashes; neither leaves a
  // name to suggest. For "--auto" the value is 2, the rest is "auto", and the switch tried is
  // "/AUTO".
  if (dashes == 0 || dashes == std::string::npos) return text;
  const std::string meant = "/" + FoldText(typed.substr(dashes));
  if (IsSwitch(meant)) text += " (les options s'\x82" "crivent avec /: " + meant + ")";
  return text;
}

CommandLineOutcome ParseCommandLine(int argc, char** argv, RunOptions& options,
                                    ObjectInfo& object) {
  // A mistyped switch ends the run before anything is asked, converted or written: the run
  // would not be the one the user meant.
  bool unknown = false;
  for (int k = 1; k < argc; ++k) {
    // The loop goes on after a hit, so every unknown switch is named in one run.
    if (!IsUnknownSwitch(argv[k])) continue;
    ConsoleWriteLine(UnknownSwitchText(argv[k]));
    unknown = true;
  }
  if (unknown) {
    RaiseExitStatus(kStatusFailure);
    return CommandLineOutcome::kFailRun;
  }
  for (int k = 1; k < argc; ++k) {
    const CommandLineOutcome outcome = HandleArgument(argv[k], options, object);
    if (outcome != CommandLineOutcome::kGoOn) return outcome;
  }
  return CommandLineOutcome::kGoOn;
}
