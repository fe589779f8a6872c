// The built palvenor as a batch drives it: the exit status of each way a run ends, the outputs
// that cannot be written named on the console, and runs started together in one folder, whose
// appended files (catalogue page and fragments, scripts, results table) must hold every
// object's lines exactly once and together, as the same runs one after the other leave them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An object of two nights with its period given (no scan: a run takes milliseconds); the
// category spreads the objects over three fragments.
std::string SmallObject(int k) {
  char head[160];
  std::snprintf(head, sizeof head, "NOM %d Objet%02d\nFIS obj%02d\nPER %.4f\nCAT %d\n", 1000 + k, k,
                k, 0.21 + 0.013 * k, 1 + k % 3);
  std::string lines = head;
  const double period = 0.21 + 0.013 * k;
  for (int i = 0; i < 40; ++i) {
    const double t = 2461000.3 + (i / 20) + (i % 20) * 0.012;
    const double m = 14 + 0.25 * std::cos(4 * M_PI * t / period) + 0.05 * std::sin(2 * M_PI * t / period);
    char line[80];
    std::snprintf(line, sizeof line, " 1 1 %15.6f  %6.3f 0.010  0.000\n", t, m);
    lines += line;
  }
  return lines;
}

std::string SmallObjects(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += SmallObject(k);
  return text;
}

int RunIn(const fs::path& dir, const std::string& arguments, std::string& output) {
  return RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' " + arguments + " </dev/null",
                    output);
}

// The names of the "Impossible d'écrire le fichier X" lines of a report.
std::set<std::string> NotWritten(const std::string& report) {
  const std::string said = "Impossible d'\xC3\xA9" "crire le fichier ";
  std::set<std::string> names;
  for (std::size_t at = report.find(said); at != std::string::npos; at = report.find(said, at + 1)) {
    const std::size_t start = at + said.size();
    names.insert(report.substr(start, report.find('\n', start) - start));
  }
  return names;
}

// An appended file cut into its start (the lines written once, by the run that made the file)
// and the object's pieces, each piece checked to name one object only (its lines stayed
// together), as a sorted list.
struct AppendedPieces {
  std::string start;
  std::multiset<std::string> pieces;
  bool mixed = false;  // a piece names two objects
};

// The stem "objNN" a piece names, or several.
std::set<std::string> Stems(const std::string& piece) {
  std::set<std::string> stems;
  for (std::size_t at = piece.find("obj"); at != std::string::npos; at = piece.find("obj", at + 1)) {
    if (at + 5 <= piece.size() && std::isdigit(static_cast<unsigned char>(piece[at + 3])) &&
        std::isdigit(static_cast<unsigned char>(piece[at + 4]))) {
      stems.insert(piece.substr(at, 5));
    }
  }
  return stems;
}

// Pieces of `linesPerPiece` lines after `startLines` lines; a piece of 0 lines means the pieces
// are the table rows "   <TR>" ... "   </TR>" of the catalogue page.
AppendedPieces Pieces(const std::string& text, std::size_t startLines, std::size_t linesPerPiece) {
  AppendedPieces result;
  const std::vector<std::string> lines = Lines(text);
  std::size_t i = 0;
  for (; i < startLines && i < lines.size(); ++i) result.start += lines[i] + "\n";
  std::string piece;
  std::size_t inPiece = 0;
  for (; i < lines.size(); ++i) {
    piece += lines[i] + "\n";
    ++inPiece;
    const bool end = linesPerPiece == 0 ? lines[i] == "   </TR>" : inPiece == linesPerPiece;
    if (!end) continue;
    if (Stems(piece).size() != 1) result.mixed = true;
    result.pieces.insert(piece);
    piece.clear();
    inPiece = 0;
  }
  if (!piece.empty()) result.pieces.insert(piece);  // a torn end shows as a piece of its own
  return result;
}

// A category fragment: its heading lines, then one link line per object; the first link
// follows the heading on its line, the others begin with "- ".
AppendedPieces Fragment(const std::string& text) {
  AppendedPieces result;
  for (const std::string& line : Lines(text)) {
    const std::size_t link = line.find("<A HREF=\"#");
    if (link == std::string::npos) {
      result.start += line + "\n";
      continue;
    }
    if (Stems(line).size() != 1) result.mixed = true;
    result.pieces.insert(line.substr(link));
  }
  return result;
}

// Every appended file of a folder, cut into pieces.
std::map<std::string, AppendedPieces> AppendedFiles(const fs::path& dir) {
  std::map<std::string, AppendedPieces> files;
  files["palvenor.csv"] = Pieces(ReadFileBytes(dir / "palvenor.csv"), 1, 1);
  files["palvenor.htm"] = Pieces(ReadFileBytes(dir / "palvenor.htm"), 3, 0);
  files["palvenor.wcm"] = Pieces(ReadFileBytes(dir / "palvenor.wcm"), 1, 24);
  files["palvenor.cnv"] = Pieces(ReadFileBytes(dir / "palvenor.cnv"), 0, 4);
  for (int c = 0; c <= 8; ++c) {
    const std::string name = "palvenor.ht" + std::to_string(c);
    if (fs::exists(dir / name)) files[name] = Fragment(ReadFileBytes(dir / name));
  }
  return files;
}

std::string Switches() { return "/AUTO /CSV /HTML /CONV"; }

}  // namespace

// Each way a run ends, from the built program: 0 when it did what it was asked, 1 when it ended
// without a result (the report says why), 2 on a failure.
TEST(BatchRuns, ExitStatuses) {
  const fs::path dir = ScratchDirectory("palvenor_status_");
  std::string refused = SmallObject(3);  // refuses /AUTO
  refused.insert(refused.find("PER"), "PMA\n");
  std::ofstream(dir / "palvenor.obs", std::ios::binary)
      << SmallObject(1) << "NOM Vide\nFIS vide\n" << refused;
  std::ofstream(dir / "mesures.txt", std::ios::binary) << "2452000.5 14.321 0.012\n";
  std::ofstream(dir / "vide.txt", std::ios::binary) << "un en-tete\n";
  std::ofstream(dir / "a.txt", std::ios::binary) << "STARTMETADATA\nOBJECTNUMBER=5\nENDMETADATA\nDATA=2452000.5|14.1\n";
  fs::create_directory(dir / "dossier");
  struct Case {
    const char* arguments;
    int status;
    const char* said;  // a piece of the report (UTF-8), or nothing
  };
  const Case cases[] = {
      {"1 /AUTO", 0, "\nT="},
      {"", 0, "Objet01"},                       // the object list
      {"/INIT /HTML /CONV", 0, ""},
      {"/FINI /HTML /CONV", 0, ""},
      {"/FORM=DVI,mesures.txt,sortie.obs", 0, ""},
      {"'/?'", 0, "code de sortie: 0"},
      {"2 /AUTO", 1, "Aucune mesure utilisable pour Vide"},
      {"3 /AUTO", 1, "/AUTO pas admis"},
      {"/FORM=DVI,vide.txt,sortie.obs", 1, "Aucune mesure convertie de vide.txt"},
      {"zzzz /AUTO", 2, "Objet introuvable: zzzz"},
      {"/FICH=absent.obs 1 /AUTO", 2, "Fichier d'observations introuvable: absent.obs"},
      {"/FORM=DVI,absent.txt,sortie.obs", 2, "Fichier introuvable ou illisible: absent.txt"},
      {"/FORM=DVI", 2, "/FORM=form,fentr"},
      {"/ALCDEF=a.txt", 2, "/ALCDEF=fentr"},
      {"/ALCDEF=a.txt,a.txt", 2, "Fichier de sortie identique au fichier d'entr\xC3\xA9" "e: a.txt"},
      {"/FORM=DVI,mesures.txt,mesures.txt", 2, "Fichier de sortie identique"},
      {"65537 /AUTO", 2, "Objet introuvable: 65537"},  // not object 1 of a 16-bit count
      // A folder is no file that can be read.
      {"/FICH=dossier 1 /AUTO", 2, "Fichier d'observations introuvable: dossier"},
      {"/FORM=DVI,dossier,sortie.obs", 2, "Fichier introuvable ou illisible: dossier"},
      {"/ALCDEF=dossier,sortie.obs", 2, "Fichier ALCDEF introuvable ou illisible: dossier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string output;
    EXPECT_EQ(RunIn(dir, c.arguments, output), c.status) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
  }
  EXPECT_EQ(ReadFileBytes(dir / "mesures.txt"), "2452000.5 14.321 0.012\n");

  // An unknown switch ends the run before any question, conversion or file: its report is the
  // names of the unknown switches alone.
  const fs::path quiet = ScratchDirectory("palvenor_status_unknown_");
  std::ofstream(quiet / "palvenor.obs", std::ios::binary) << SmallObject(1);
  std::ofstream(quiet / "mesures.txt", std::ios::binary) << "2452000.5 14.321 0.012\n";
  std::string output;
  EXPECT_EQ(RunIn(quiet, "/FORM=DVI,mesures.txt,sortie.obs 1 /AUT /HTML /CSV /X", output), 2);
  EXPECT_EQ(output, "Option inconnue: /AUT\nOption inconnue: /X\n");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(quiet)) left.push_back(entry.path().filename());
  EXPECT_EQ(left.size(), 2u);
  fs::remove_all(quiet);
  fs::remove_all(dir);
}

// Outputs that cannot be written: each is named, the run goes on to its end (the report is
// whole) and ends with status 2. In a folder without write permission, every output of the run
// is named; with directories standing where the appended files would be, those are named.
TEST(BatchRuns, OutputsThatCannotBeWrittenAreNamed) {
  const fs::path dir = ScratchDirectory("palvenor_readonly_");
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << SmallObject(1);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // root writes anywhere: the run then takes the identity of "nobody".
  const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  std::string output;
  const int status = RunCommand("cd '" + dir.string() + "' && " + as + "'" PROGRAM_PATH
                                "' 1 /AUTO /CSV /HTML /CONV /INIT </dev/null",
                                output);
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(status, 2) << output;
  std::set<std::string> expected = {"palvenor.csv", "palvenor.htm", "palvenor.wcm", "palvenor.cnv"};
  for (int c = 0; c <= 8; ++c) expected.insert("palvenor.ht" + std::to_string(c));
  for (char letter : std::string("abcdxyz")) expected.insert(std::string("robj01") + letter + ".hpg");
  EXPECT_EQ(NotWritten(output), expected) << output;
  EXPECT_NE(output.find("\nT="), std::string::npos);                    // the fit and its report
  EXPECT_NE(output.find("\nFiabilit\xC3\xA9: "), std::string::npos);    // up to the last lines
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"palvenor.obs"});

  for (const char* name : {"palvenor.csv", "palvenor.htm", "palvenor.wcm", "palvenor.ht2"}) {
    fs::create_directory(dir / name);
  }
  EXPECT_EQ(RunIn(dir, "1 /AUTO /CSV /HTML /CONV", output), 2);
  EXPECT_EQ(NotWritten(output),
            (std::set<std::string>{"palvenor.csv", "palvenor.htm", "palvenor.wcm", "palvenor.ht2"}))
      << output;
  EXPECT_EQ(Lines(ReadFileBytes(dir / "palvenor.cnv")).size(), 4u);  // the rest is written
  EXPECT_TRUE(fs::exists(dir / "robj01a.hpg"));
  fs::remove_all(dir);
}

// Sixteen runs started together in an empty folder, thirty times over: every appended file holds
// its start once and every object's lines exactly once and together, the same as sequential runs
// leave them but for the order of the objects.
TEST(BatchRuns, RunsStartedTogetherLoseNothing) {
  constexpr int kObjects = 16, kTrials = 30;
  // One folder for all (the macro names its files with their folder).
  const fs::path dir = ScratchDirectory("palvenor_together_");
  const std::string observations = SmallObjects(kObjects);
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << observations;
  std::string output;
  for (int k = 1; k <= kObjects; ++k) {
    ASSERT_EQ(RunIn(dir, std::to_string(k) + " " + Switches(), output), 0) << output;
  }
  const std::map<std::string, AppendedPieces> expected = AppendedFiles(dir);
  ASSERT_EQ(expected.at("palvenor.csv").pieces.size(), static_cast<std::size_t>(kObjects));
  ASSERT_EQ(expected.size(), 7u);  // four files and the fragments of categories 1 to 3

  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "palvenor.obs", std::ios::binary) << observations;
    std::string command = "cd '" + dir.string() + "' && (";
    for (int k = 1; k <= kObjects; ++k) {
      command += "'" PROGRAM_PATH "' " + std::to_string(k) + " " + Switches() + " </dev/null >run" +
                 std::to_string(k) + ".log 2>&1 & ";
    }
    command += "wait)";
    ASSERT_EQ(RunCommand(command, output), 0) << output;
    const std::map<std::string, AppendedPieces> got = AppendedFiles(dir);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [name, pieces] : expected) {
      SCOPED_TRACE(name);
      const AppendedPieces& g = got.at(name);
      EXPECT_FALSE(g.mixed);
      EXPECT_EQ(g.start, pieces.start);
      EXPECT_TRUE(g.pieces == pieces.pieces)
          << g.pieces.size() << " pieces instead of " << pieces.pieces.size();
    }
    if (HasFailure()) break;
  }
  fs::remove_all(dir);
}

// A disk that fills up during the table's append (a file-size limit stands for it here): the
// run says so and ends with 2, and the table is cut back to where the row began, so that the
// next run's row starts on a line of its own.
TEST(BatchRuns, AFailedAppendLeavesNoPieceOfItsRow) {
  const fs::path dir = ScratchDirectory("palvenor_full_");
  std::ofstream(dir / "palvenor.obs", std::ios::binary) << SmallObject(1);
  std::string output;
  ASSERT_EQ(RunIn(dir, "1 /AUTO /CSV", output), 0) << output;
  const std::string start = ReadFileBytes(dir / "palvenor.csv");  // the header and a row
  const std::string row = start.substr(start.find("\r\n") + 2);
  ASSERT_GT(row.size(), 40u);
  // The table filled up to 40 bytes below the limit of 4 KiB: the next row does not fit.
  const std::string filler = "0,pad" + std::string(15, ',');
  const std::string table = start + filler + std::string(4096 - 40 - start.size() - filler.size() - 2, 'x') + "\r\n";
  std::ofstream(dir / "palvenor.csv", std::ios::binary) << table;
  const int status = RunCommand("cd '" + dir.string() + "' && bash -c \"trap '' XFSZ; ulimit -f 4; exec '" PROGRAM_PATH
                                "' 1 /AUTO /CSV </dev/null\"",
                                output);
  EXPECT_EQ(status, 2) << output;
  EXPECT_TRUE(NotWritten(output).count("palvenor.csv")) << output;
  EXPECT_EQ(ReadFileBytes(dir / "palvenor.csv"), table);
  ASSERT_EQ(RunIn(dir, "1 /AUTO /CSV", output), 0) << output;
  EXPECT_EQ(ReadFileBytes(dir / "palvenor.csv"), table + row);
  fs::remove_all(dir);
}
