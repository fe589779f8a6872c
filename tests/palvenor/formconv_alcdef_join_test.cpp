// /ALCDEF= on the blocks of one night: blocks of one site, observers, filter, band and
// light-time setting in one magnitude system (absolute magnitudes, or differential ones against
// the same comparison stars) join into one session whatever their length, unless the magnitudes
// do not continue each other; a session too short to fix its own zero point is left out. Each
// case builds a few blocks of (433) Eros and checks the console line and the packets written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formconv_scratch.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/io/console.h"

namespace {

// The metadata that decide a join.
struct Site {
  // The defaults describe one complete site with absolute magnitudes. A case changes what it tests
  // and leaves the rest alike, so the changed field decides whether two blocks join. The cases
  // about coordinates first empty this code.
  std::string mpcCode = "Q68";
  std::string longitude = "+150.34167", latitude = "-33.70667";
  std::string observers = "J. Oey";
  std::string filter = "C", band = "V";
  // Written as it stands right before LTCAPP, so a given value has to end in a line feed; an empty
  // one drops the line from the block altogether, which is not the same input as FALSE.
  std::string differMags = "DIFFERMAGS=FALSE\n";  // the whole line, or none
  std::string lightTime = "NONE";
  // Goes in just before ENDMETADATA, each line with its own line feed. One case also passes a
  // MAGADJUST line through here.
  std::string comparisons;  // COMPNAMEn, COMPRAn, COMPDECn lines
};

// A block of `count` points `step` days apart from Julian day `first` on, magnitude
// `magnitude` plus 0.01 mag per point.
std::string Block(const Site& site, double first, int count, double step, double magnitude) {
  std::string text = "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=" +
                     site.observers + "\nMPCCODE=" + site.mpcCode + "\nOBSLONGITUDE=" +
                     site.longitude + "\nOBSLATITUDE=" + site.latitude + "\nFILTER=" +
                     site.filter + "\nMAGBAND=" + site.band + "\n" + site.differMags +
                     "LTCAPP=" + site.lightTime + "\nDELIMITER=PIPE\n" + site.comparisons +
                     "ENDMETADATA\n";
  // The ramp of 0.01 mag per point puts the median of a block above `magnitude` by half its rise:
  // 5 points from 14.0 run to 14.04, with median 14.02. Between blocks of equal length the ramps
  // cancel, so their medians differ by exactly the difference of the `magnitude` arguments.
  for (int k = 0; k < count; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "DATA=%.6f|%.3f|0.010\n", first + k * step,
                  magnitude + 0.01 * k);
    text += line;
  }
  return text + "ENDDATA\n";
}

// A short block: 5 points over 0.008 d.
std::string Short(const Site& site, double first, double magnitude) {
  // Too short to be kept alone. Two of them starting at .60 and .65 span 0.058 d together, which
  // is enough; starting at .600 and .605 they span 0.013 d and are left out even when joined.
  return Block(site, first, 5, 0.002, magnitude);
}

// A long block: 20 points over 0.095 d.
std::string Long(const Site& site, double first, double magnitude) {
  // Long enough to be kept without a join, so a refused join shows as two sessions in the console
  // line rather than as points left out.
  return Block(site, first, 20, 0.005, magnitude);
}

// `field` is a pointer to a string member, such as &Site::filter, so one helper serves all the
// fields. It starts from the defaults each time; a second change has to be made on the returned
// copy.
Site With(std::string Site::*field, const std::string& value) {
  Site site;
  site.*field = value;
  return site;
}

// The two halves check each other: the line is what the import says it did, the counts are what
// stands in the file it wrote.
struct Converted {
  std::string line;                 // the object's console line
  std::vector<int> pointsOfPacket;  // points written per packet, packets 1, 2, ...
};

// The outcome returned by ImportAlcdef is not looked at, since the table also holds inputs of
// which no measurement is kept; the console line tells these apart.
Converted Import(const std::string& input) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  ConsoleCaptureBegin();
  ImportAlcdef((dir / "in.txt").string(), (dir / "out.obs").string());
  const std::string console = ConsoleCaptureEnd();
  Converted result;
  // The object's line is the second of the console, after the first line feed. Without any line
  // feed, npos + 1 wraps to 0 and the whole console text is compared, so the mismatch shows it.
  const std::size_t start = console.find('\n') + 1;
  result.line = console.substr(start, console.find('\n', start) - start);
  const std::string output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);
  // Each step looks at the line that follows a CR LF, so the first line of the output is never
  // counted. The search resumes right behind the pair just found, which keeps empty lines from
  // being skipped over.
  for (std::size_t at = output.find("\r\n"); at != std::string::npos;
       at = output.find("\r\n", at + 2)) {
    const std::size_t begin = at + 2;
    // A digit in the second column marks a measurement; NOM and MES lines have a letter there. The
    // length test comes first, so that nothing is read beyond the end after the last CR LF.
    if (begin + 4 > output.size() || output[begin + 1] < '0' || output[begin + 1] > '9') continue;
    // The packet number fills the third and fourth columns; stoi skips a leading blank.
    const int packet = std::stoi(output.substr(begin + 2, 2));
    // Packets count from 1, so packet 3 is counted at index 2. Growing fills with zeros: a packet
    // number passed over stays as a 0 in the vector and fails the comparison.
    if (static_cast<int>(result.pointsOfPacket.size()) < packet) result.pointsOfPacket.resize(packet);
    ++result.pointsOfPacket[static_cast<std::size_t>(packet - 1)];
  }
  return result;
}

// The constants from here on are used to build kCases when the program starts. Within a source
// file such objects are initialised from top to bottom, so they have to stay above the table.
const Site kSite;
// The floor of the errors is said when a kept point states an error.
const std::string kFloor = "; erreurs + 0.010 mag en quadrature";
// No floor is said here: with no point kept, there is no stated error to which it applies.
const std::string kBothShortLeftOut =
    "Omis: 2 sessions trop courtes (10 mesures); 0 session, 0 mesure";
const std::string kTwoJoined = "Rien d'omis; 2 blocs joints en 1 session; 1 session, 10 mesures" + kFloor;

// Differential magnitudes against comparison stars.
const std::string kStarsA = "COMPNAME1=040541.93 -072218.2\nCOMPRA1=04:05:41.93\nCOMPDEC1=-07:22:18.2\n"
                            "COMPNAME2=040443.55 -071851.7\n";
// The same two stars as kStarsA with their numbers exchanged; the coordinates move along with
// their star. Comparing the lines as text, or star by number, would find two different sets.
const std::string kStarsAReordered = "COMPNAME1=040443.55 -071851.7\n"
                                     "COMPNAME2=040541.93 -072218.2\nCOMPRA2=04:05:41.93\n"
                                     "COMPDEC2=-07:22:18.2\n";
// Shares no star with kStarsA, and gives a name without coordinates.
const std::string kStarsB = "COMPNAME1=035557.63 -070430.1\n";

// Four nights, each of eight 30-minute blocks of seven points (one every 40 minutes): blocks
// long enough for a zero point of their own, which before the joins made 32 sessions.
std::string FourNightsOfHalfHourBlocks(const Site& site) {
  // A block lasts 6 * 0.0035 = 0.021 d and the next starts 1/36 d after it, which leaves gaps of
  // about 10 minutes. A night spans about 0.215 d, and some 0.785 d pass before the next one, far
  // over the 0.25 d limit. Hence 8 * 7 = 56 points in each of four sessions, 224 in all.
  std::string text;
  for (int night = 0; night < 4; ++night) {
    for (int k = 0; k < 8; ++k) text += Block(site, 2452000.55 + night + k / 36.0, 7, 0.0035, 14.0);
  }
  return text;
}

// An empty `comparisons` would give the case without stars, where nothing shows that two blocks
// share a zero point.
Site Differential(const std::string& comparisons) {
  Site site = With(&Site::differMags, "DIFFERMAGS=TRUE\n");
  site.comparisons = comparisons;
  return site;
}

// `line` is compared whole, so any change of wording or of a count in the import's message shows
// here. `pointsOfPacket` is empty where nothing is kept.
struct JoinCase {
  const char* what;
  std::string input;
  std::string line;
  std::vector<int> pointsOfPacket;
};

const JoinCase kCases[] = {
    {"two short blocks of one site and night join",
     Short(kSite, 2452000.60, 14.0) + Short(kSite, 2452000.65, 14.3),
     kTwoJoined, {10}},
    {"in file order or not", Short(kSite, 2452000.65, 14.3) + Short(kSite, 2452000.60, 14.0),
     kTwoJoined, {10}},
    {"other filter", Short(kSite, 2452000.60, 14.0) + Short(With(&Site::filter, "R"), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"other band", Short(kSite, 2452000.60, 14.0) + Short(With(&Site::band, "R"), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"differential magnitudes",
     Short(With(&Site::differMags, "DIFFERMAGS=TRUE\n"), 2452000.60, 14.0) +
         Short(With(&Site::differMags, "DIFFERMAGS=TRUE\n"), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"DIFFERMAGS not given",
     Short(With(&Site::differMags, ""), 2452000.60, 14.0) +
         Short(With(&Site::differMags, ""), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"other MPC code",
     Short(kSite, 2452000.60, 14.0) + Short(With(&Site::mpcCode, "U82"), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"no MPC code: the same coordinates join",
     Short(With(&Site::mpcCode, ""), 2452000.60, 14.0) +
         Short(With(&Site::mpcCode, ""), 2452000.65, 14.3),
     kTwoJoined, {10}},
    {"no MPC code: other coordinates",
     Short(With(&Site::mpcCode, ""), 2452000.60, 14.0) + [] {
       // Two fields differ from the defaults, which With cannot do in one call. The latitude stays
       // the same, so the longitude alone has to keep the blocks apart.
       Site site = With(&Site::mpcCode, "");
       site.longitude = "+150.5";
       return Short(site, 2452000.65, 14.3);
     }(),
     kBothShortLeftOut, {}},
    {"no MPC code and coordinates 0, 0: the site is unknown",
     [] {
       // Both blocks carry identical metadata here, so a plain comparison of the coordinates would
       // join them.
       Site site = With(&Site::mpcCode, "");
       site.longitude = site.latitude = "+0.000000";
       return Short(site, 2452000.60, 14.0) + Short(site, 2452000.65, 14.3);
     }(),
     kBothShortLeftOut, {}},
    {"other observers",
     Short(kSite, 2452000.60, 14.0) + Short(With(&Site::observers, "B. D. Warner"), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"other light-time setting",
     Short(kSite, 2452000.60, 14.0) + Short(With(&Site::lightTime, "AVERAGE"), 2452000.65, 14.3),
     kBothShortLeftOut, {}},
    {"more than 0.25 d apart", Short(kSite, 2452000.60, 14.0) + Short(kSite, 2452000.86, 14.3),
     kBothShortLeftOut, {}},
    {"medians 1.2 mag apart",
     Short(kSite, 2452000.60, 14.0) + Short(kSite, 2452000.65, 15.2),
     "Omis: 2 sessions courtes aux magnitudes discordantes (10 mesures); 0 session, 0 mesure", {}},
    {"a short block between two long ones: the three join",
     Long(kSite, 2452000.50, 14.0) + Short(kSite, 2452000.62, 14.2) + Long(kSite, 2452000.70, 14.1),
     "Rien d'omis; 3 blocs joints en 1 session; 1 session, 45 mesures" + kFloor, {45}},
    {"two long blocks of one night join",
     Long(kSite, 2452000.50, 14.0) + Long(kSite, 2452000.60, 14.1),
     "Rien d'omis; 2 blocs joints en 1 session; 1 session, 40 mesures" + kFloor, {40}},
    {"two long blocks of two nights stay apart",
     Long(kSite, 2452000.50, 14.0) + Long(kSite, 2452001.50, 14.1),
     "Rien d'omis; 2 sessions, 40 mesures" + kFloor, {20, 20}},
    {"30-minute blocks of four nights: one session a night",
     FourNightsOfHalfHourBlocks(kSite),
     "Rien d'omis; 32 blocs joints en 4 sessions; 4 sessions, 224 mesures" + kFloor, {56, 56, 56, 56}},
    {"differential 30-minute blocks with shared comparison stars: one session a night",
     FourNightsOfHalfHourBlocks(Differential(kStarsA)),
     "Rien d'omis; 32 blocs joints en 4 sessions; 4 sessions, 224 mesures" + kFloor, {56, 56, 56, 56}},
    {"differential blocks with the same comparison stars join, in any order",
     Long(Differential(kStarsA), 2452000.50, 0.2) + Long(Differential(kStarsAReordered), 2452000.60, 0.3),
     "Rien d'omis; 2 blocs joints en 1 session; 1 session, 40 mesures" + kFloor, {40}},
    {"differential blocks with other comparison stars stay apart",
     Long(Differential(kStarsA), 2452000.50, 0.2) + Long(Differential(kStarsB), 2452000.60, 0.3),
     "Rien d'omis; 2 sessions, 40 mesures" + kFloor, {20, 20}},
    {"short differential blocks with the same stars join",
     Short(Differential(kStarsB), 2452000.60, 0.2) + Short(Differential(kStarsB), 2452000.65, 0.3),
     kTwoJoined, {10}},
    {"differential blocks with the same stars and other adjustments stay apart",
     Long(Differential(kStarsB + "MAGADJUST=12.1\n"), 2452000.50, 0.2) +
         Long(Differential(kStarsB + "MAGADJUST=12.2\n"), 2452000.60, 0.3),
     "Rien d'omis; 2 sessions, 40 mesures" + kFloor, {20, 20}},
    {"a join that would spread the medians over more than 1 mag is refused",
     Short(kSite, 2452000.60, 14.0) + Short(kSite, 2452000.63, 14.6) + Short(kSite, 2452000.67, 15.2),
     "Omis: 1 session courte aux magnitudes discordantes (5 mesures); 2 blocs joints en 1 session; "
     "1 session, 10 mesures" + kFloor, {10}},
    {"a joined session still too short is left out",
     Short(kSite, 2452000.600, 14.0) + Short(kSite, 2452000.605, 14.1),
     "Omis: 1 session trop courte (10 mesures); 2 blocs joints en 1 session; 0 session, 0 mesure", {}},
};

TEST(AlcdefJoins, BlocksOfOneNightJoinOnlyTheirOwnMagnitudeSystem) {
  // The checks are EXPECT, so one failing case does not hide the later ones; the trace names the
  // case.
  for (const JoinCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Converted converted = Import(c.input);
    EXPECT_EQ(converted.line, c.line);
    EXPECT_EQ(converted.pointsOfPacket, c.pointsOfPacket);
  }
}

}  // namespace
