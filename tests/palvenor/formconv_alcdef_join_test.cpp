// /ALCDEF= on blocks too short to fix their own zero point: a short block joins the session of
// its nearest block of the same night, site, observers, filter, band and light-time setting
// with absolute magnitudes, unless the magnitudes do not continue each other. Each case builds
// a few blocks of (433) Eros and checks the console line and the packets written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formconv_scratch.h"
#include "palvenor/formconv/alcdef_import.h"
#include "palvenor/run/console.h"

namespace {

// The metadata that decide a join.
struct Site {
  std::string mpcCode = "Q68";
  std::string longitude = "+150.34167", latitude = "-33.70667";
  std::string observers = "J. Oey";
  std::string filter = "C", band = "V";
  std::string differMags = "DIFFERMAGS=FALSE\n";  // the whole line, or none
  std::string lightTime = "NONE";
};

// A block of `count` points `step` days apart from Julian day `first` on, magnitude
// `magnitude` plus 0.01 mag per point.
std::string Block(const Site& site, double first, int count, double step, double magnitude) {
  std::string text = "STARTMETADATA\nOBJECTNUMBER=433\nOBJECTNAME=Eros\nOBSERVERS=" +
                     site.observers + "\nMPCCODE=" + site.mpcCode + "\nOBSLONGITUDE=" +
                     site.longitude + "\nOBSLATITUDE=" + site.latitude + "\nFILTER=" +
                     site.filter + "\nMAGBAND=" + site.band + "\n" + site.differMags +
                     "LTCAPP=" + site.lightTime + "\nDELIMITER=PIPE\nENDMETADATA\n";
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
  return Block(site, first, 5, 0.002, magnitude);
}

// A long block: 20 points over 0.095 d.
std::string Long(const Site& site, double first, double magnitude) {
  return Block(site, first, 20, 0.005, magnitude);
}

Site With(std::string Site::*field, const std::string& value) {
  Site site;
  site.*field = value;
  return site;
}

struct Converted {
  std::string line;                 // the object's console line
  std::vector<int> pointsOfPacket;  // points written per packet, packets 1, 2, ...
};

Converted Import(const std::string& input) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  ConsoleCaptureBegin();
  ImportAlcdef((dir / "in.txt").string(), (dir / "out.obs").string());
  const std::string console = ConsoleCaptureEnd();
  Converted result;
  const std::size_t start = console.find('\n') + 1;
  result.line = console.substr(start, console.find('\n', start) - start);
  const std::string output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);
  for (std::size_t at = output.find("\r\n"); at != std::string::npos;
       at = output.find("\r\n", at + 2)) {
    const std::size_t begin = at + 2;
    if (begin + 4 > output.size() || output[begin + 1] < '0' || output[begin + 1] > '9') continue;
    const int packet = std::stoi(output.substr(begin + 2, 2));
    if (static_cast<int>(result.pointsOfPacket.size()) < packet) result.pointsOfPacket.resize(packet);
    ++result.pointsOfPacket[static_cast<std::size_t>(packet - 1)];
  }
  return result;
}

const Site kSite;
const std::string kBothShortLeftOut = "Omis: 2 sessions trop courtes (10 mesures); 0 session, 0 mesure";

struct JoinCase {
  const char* what;
  std::string input;
  std::string line;
  std::vector<int> pointsOfPacket;
};

const JoinCase kCases[] = {
    {"two short blocks of one site and night join",
     Short(kSite, 2452000.60, 14.0) + Short(kSite, 2452000.65, 14.3),
     "Rien d'omis; 2 blocs joints en 1 session; 1 session, 10 mesures", {10}},
    {"in file order or not", Short(kSite, 2452000.65, 14.3) + Short(kSite, 2452000.60, 14.0),
     "Rien d'omis; 2 blocs joints en 1 session; 1 session, 10 mesures", {10}},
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
     "Rien d'omis; 2 blocs joints en 1 session; 1 session, 10 mesures", {10}},
    {"no MPC code: other coordinates",
     Short(With(&Site::mpcCode, ""), 2452000.60, 14.0) + [] {
       Site site = With(&Site::mpcCode, "");
       site.longitude = "+150.5";
       return Short(site, 2452000.65, 14.3);
     }(),
     kBothShortLeftOut, {}},
    {"no MPC code and coordinates 0, 0: the site is unknown",
     [] {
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
    {"a short block between two long ones joins the nearer",
     Long(kSite, 2452000.50, 14.0) + Short(kSite, 2452000.62, 14.2) + Long(kSite, 2452000.70, 14.1),
     "Rien d'omis; 2 blocs joints en 1 session; 2 sessions, 45 mesures", {25, 20}},
    {"two long blocks are never joined",
     Long(kSite, 2452000.50, 14.0) + Long(kSite, 2452000.60, 14.1),
     "Rien d'omis; 2 sessions, 40 mesures", {20, 20}},
    {"a join that would spread the medians over more than 1 mag is refused",
     Short(kSite, 2452000.60, 14.0) + Short(kSite, 2452000.63, 14.6) + Short(kSite, 2452000.67, 15.2),
     "Omis: 1 session courte aux magnitudes discordantes (5 mesures); 2 blocs joints en 1 session; "
     "1 session, 10 mesures", {10}},
    {"a joined session still too short is left out",
     Short(kSite, 2452000.600, 14.0) + Short(kSite, 2452000.605, 14.1),
     "Omis: 1 session trop courte (10 mesures); 2 blocs joints en 1 session; 0 session, 0 mesure", {}},
};

TEST(AlcdefJoins, ShortBlocksJoinOnlyTheirOwnMagnitudeSystem) {
  for (const JoinCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Converted converted = Import(c.input);
    EXPECT_EQ(converted.line, c.line);
    EXPECT_EQ(converted.pointsOfPacket, c.pointsOfPacket);
  }
}

}  // namespace
