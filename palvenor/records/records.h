// The run-wide records of palvenor: the switches of the run, the selected object's
// identification and settings, the observer, packet and publication tables and the store of
// measurements with their rows of the fit.
//
// Texts are CP437 byte strings cut to the maximum given beside each field. Times are Julian days,
// magnitudes and their errors magnitudes, angles radians, periods days. Arrays that the
// observation file numbers from 1 keep that numbering: element 0 is unused.
// One file defines the records (records.cpp); ResetRunRecords() brings them back to the state at
// the start of a run, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kStoreCapacity = 768;      // measurements of one object
inline constexpr int kMaxCoefficients = 46;     // 15 zero points + 2 x 15 harmonics + period
inline constexpr int kMaxObservers = 15;
inline constexpr int kMaxPackets = 15;
inline constexpr int kMaxPublications = 4;
inline constexpr int kMaxComments = 8;

// One measurement of the selected object.
struct Observation {
  double time = 0;          // Julian day (days)
  float magnitude = 0;      // magnitude, later reduced (mag)
  float sigma = 0;          // standard error of the magnitude (mag)
  float reduction = 0;      // magnitude correction to subtract (mag)
  uint8_t symbol = 0;       // observer/symbol number, never 0
  uint8_t packetKey = 0;    // packet number as written in the file
  uint8_t packet = 0;       // index 1..15 into PacketTable, set by the preparation
  char flag = ' ';          // 'T'/'t' light time; 'X' or lower case: out of the shape fit
};

// The row of the fit that belongs to the measurement of the same index.
struct WorkRow {
  float residual = 0;                       // quantity fitted (mag)
  float weight = 0;                         // weight of the measurement
  double partial[kMaxCoefficients + 1] = {};  // partial derivatives, index 1..46
};

// The fixed-capacity store: entries 1..count are in use, in file order.
struct ObservationStore {
  uint16_t count = 0;
  std::vector<Observation> observation;  // 769 entries once created, index 1..768
  std::vector<WorkRow> workRow;          // 769 entries once created, index 1..768
};

// Identification and settings of the selected object.
struct ObjectInfo {
  std::string name;              // NOM (25), replaced by ANO during the preparation
  std::string htmlName;          // (50) the name converted for HTML
  std::string alias;             // NOC (25), the name by default
  std::string replacementName;   // ANO (25)
  std::string outputName;        // FIS (6): stem of the output files
  std::string remark;            // REM (25)
  std::string callStatus;        // CAL (25)
  std::string discoveryCredit;   // TRV (51)
  std::string comments[kMaxComments + 1];  // COM (127 each), index 1..8
  double rightAscension = 0;     // ASC (radians)
  double declination = 0;        // DEC (radians)
  double epoch = 0;              // EPO (Julian day), 0 = not given
  double period = 0;             // PER (days), 0 = not given
  int16_t searchDegree = 1;      // DER
  int16_t fitDegree = 2;         // DEA
  double bisector = -101;        // BIS; not above -100 means none
  double fluxExponent = 1.0;     // EXP
  uint8_t category = 0;          // CAT
  bool noFundamental = false;    // H0Z
  bool keepPeriod = false;       // POP
  bool manualOnly = false;       // PMA
  bool bimodal = false;          // BIM: in /AUTO a best period whose curve has one maximum is doubled
  bool degreeByData = false;     // DRA: in /AUTO the scan raises the search degree while the data ask for it
  bool secondPeriod = false;     // SEP: search a second period in what the first curve leaves
  double secondMin = 0;          // SEP's range of the second period (days); 0 = the orbit range
  double secondMax = 0;
};

// Up to 15 observers; the 15th collects every further one as "Autres personnes".
struct ObserverTable {
  uint8_t count = 0;
  std::string names[kMaxObservers + 1];           // (50 each), index 1..15
  uint8_t current = 0;                            // observer of the last MES line, 0 = none
  uint8_t symbolObserver[kMaxObservers + 1] = {}; // observer index per symbol number 1..15
};

// The packets of the selected object in the order of their first appearance.
struct PacketTable {
  uint8_t count = 0;
  uint8_t keys[kMaxPackets + 1] = {};  // packet numbers, index 1..15
};

struct Publication {
  bool cited = false;
  uint8_t number = 0;   // 0 = entry unused
  std::string text;     // (255)
};

struct PublicationTable {
  Publication entry[kMaxPublications + 1];  // index 1..4
};

// The switches of one run.
struct RunOptions {
  std::string observationFile = "palvenor.obs";  // (80)
  int32_t selectedNumber = 0;     // object to analyse, 0 = choose by selectorText
  std::string selectorText;       // (21) folded piece of an object name
  std::string selectorArgument;   // (255) the object selector as typed, to name it when no object matches
  bool autoMode = false;          // /AUTO (the name "auto" is a C++ keyword)
  bool html = false;              // /HTML
  bool htmlPlus = false;          // /HTML+
  bool conversionScripts = false; // /CONV
  bool resultsTable = false;      // /CSV: append the object's row to palvenor.csv
  bool exactScan = false;         // /EXACT: the period scan computes every trial of its grid
  bool secondPeriod = false;      // /SEP: search a second period for the object, as SEP does
  bool listStems = false;         // /RACINES: the stem of every object of the file, no analysis
  bool init = false;              // /INIT
  bool fini = false;              // /FINI
  bool plotTexts = true;          // /TEXT
  bool modelCurve = true;         // /CAJU
  bool errorBars = true;          // /INCE
  bool colour = false;            // /COUL, flipped by COU
  std::string pictureExtension = ".png";  // (4) /GIF, /PNG, /SVG
  bool svgPictures = false;       // /SVG: the run draws the SVG pictures and the thumbnails
  bool pngPictures = false;       // /PNG: the run draws the PNG pictures and the thumbnails
  bool pdfPictures = false;       // /PDF: the run draws a PDF of each plot
  bool drewPlotFiles = false;     // a /DESSIN= drew the pictures of plot files in this run
  bool converted = false;         // a /FORM= or /ALCDEF= conversion ran in this run
};

// What the reader met among the selected object's measurement lines (every line of the object
// that is not a keyword, a comment or blank), so that an object left with nothing to analyse
// can say why.
struct MeasurementLineCounts {
  bool objectFound = false;  // the NOM line of the selected object was read
  int read = 0;        // measurement lines of the object
  int unreadable = 0;  // of them, lines without an observer symbol in columns 1-2
  int notStored = 0;   // of them, lines left out by UTM 0 or beyond the 768 of the store
};

// The seven letters that name the plot files of the object; VER selects another set.
inline constexpr const char* kDefaultPlotLetters = "abcdxyz";

extern RunOptions runOptions;
extern ObjectInfo objectInfo;
extern ObserverTable observerTable;
extern PacketTable packetTable;
extern PublicationTable publicationTable;
extern ObservationStore observationStore;
extern std::string plotLetterSet;  // exactly 7 letters
extern MeasurementLineCounts measurementLineCounts;

// The line that said why the object of the run has no result (CP437); empty otherwise. The
// results table gives it as the row's reason.
extern std::string noResultReason;

// Brings every record above back to its initial value (the store is left uncreated).
void ResetRunRecords();

// Creates the 768 measurements and 768 work rows once, before the file is read.
void CreateObservationStore(ObservationStore& store);
// Releases the records of the store at the end of the run.
void ReleaseObservationStore(ObservationStore& store);
