// The catalogue files: the object's row and its category entry against expected files written
// by hand, the variants of every cell, and the /INIT and /FINI operations.
#include <gtest/gtest.h>

#include "test_files.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "palvenor/catalogue/catalogue_files.h"
#include "palvenor/measurements/preparation.h"
#include "palvenor/records/records.h"

namespace {


// Compares a file line by line with an expected file of tests/palvenor/golden.
void ExpectSameLines(const std::string& written, const std::string& expectedName) {
  const std::string want =
      ReadFileBytes(std::filesystem::path(SOURCE_DIR) / "tests/palvenor/golden" / expectedName);
  const std::string got = ReadFileBytes(written);
  // A missing or empty expected file fails here. ASSERT leaves only this helper, so the calling
  // test carries on with its next statement.
  ASSERT_FALSE(want.empty()) << "missing expected file " << expectedName;
  const std::vector<std::string> w = Lines(want), g = Lines(got);
  // The loop runs to the longer of the two files, so a lost or surplus line is reported against
  // "<no line>" instead of being passed over.
  for (std::size_t i = 0; i < std::max(w.size(), g.size()); ++i) {
    EXPECT_EQ(i < g.size() ? g[i] : "<no line>", i < w.size() ? w[i] : "<no line>")
        << expectedName << " line " << i + 1;
  }
  // The bytes are compared once more as a whole, because files split into equal lines can still
  // differ in how those lines end.
  EXPECT_EQ(got, want) << "line ends or the final line end differ";
}

// Matches a whole line, not a part of one: a status line that ends in "</FONT>." is not found when
// asked for without its full stop. The file is read anew at each call, so call it after the write
// it checks.
bool HasLine(const std::string& file, const std::string& line) {
  const std::vector<std::string> lines = Lines(ReadFileBytes(file));
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Opening of a table cell, six spaces deep. Further lines of the same cell are indented by nine
// spaces, which is why expected lines either begin with this text or with those spaces.
const std::string kCell = "      <TD ALIGN=\"CENTER\" VALIGN=\"TOP\">";

// Gives every test the same complete object in global records, and an empty current directory to
// write in. A test then changes only the fields it is about before it calls WriteCatalogueRow, so
// a new default here alters the expected output of many tests at once.
struct CatalogueRow : ::testing::Test {
  std::filesystem::path saved, dir;
  CatalogueRowResults results;
  void SetUp() override {
    // The records are globals that outlast a test. They are reset before the fixture's values are
    // filled in, since a later reset would undo them.
    ResetRunRecords();
    ResetPreparationRecords();
    saved = std::filesystem::current_path();
    // The process number keeps test processes that run side by side apart; whatever an earlier
    // process with the same number left is removed first.
    dir = std::filesystem::temp_directory_path() / ("catalogue_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The catalogue files are opened by bare names such as palvenor.htm, so the current directory
    // decides where they land. It belongs to the whole process and must be put back in TearDown.
    std::filesystem::current_path(dir);
    // The fixture object of the expected files catalogue_row.htm and catalogue_row.ht2.
    objectInfo.htmlName = "433 Eros";
    objectInfo.outputName = "433";
    // Both coordinates are in radians: 1.0 * 12 / pi = 3.8197 h, and -0.2 * 180 / pi = -11.4592
    // degrees.
    objectInfo.rightAscension = 1.0;  // 3 h 49 min 10.99 s
    objectInfo.declination = -0.2;    // -11 deg 27' 33.0"
    objectInfo.category = 2;
    objectInfo.discoveryCredit = "G. Witt";
    objectInfo.callStatus = "2";
    // Comments, observers and publications are filled from index 1, not 0.
    objectInfo.comments[1] = "Lent";
    objectInfo.comments[2] = "en attente";
    observerTable.count = 2;
    // Accented letters are single bytes of the DOS code page, \x82 for e acute and \x85 for a
    // grave; the page must show them as HTML entities.
    observerTable.names[1] = "Andr\x82 Dupont";
    observerTable.names[2] = "Zo\x82 Martin";
    // Position 2 is left out on purpose of the sequence, so the publications are not consecutive.
    // Both appear in the header, but only the first is cited in the object's row.
    publicationTable.entry[1] = {true, 12, "Minor Planet Bull. 1, 2"};
    publicationTable.entry[3] = {false, 7, "Icarus \x85 venir"};
    EpochDateText = "2023-03-06";
    // The first and last dates differ, so the row ends with two dates; equal dates give a single
    // line.
    FirstDateText = "2023-03-06";
    LastDateText = "2023-03-08";
    // Each write starts a new page while this is set. A test that appends, or that needs an
    // existing page kept, must clear it first.
    runOptions.init = true;
    results.period = 0.2345678;
    results.periodError = 0.000123;
    // The relative error, here about 0.00052, is stored separately and not derived by the
    // fixture's record. A test that changes the period or its error has to set this too, or the
    // status colour will not follow.
    results.relativePeriodError = 0.000123 / 0.2345678;
    results.amplitude = 0.456;
    results.amplitudeError = 0.0123;
    results.expiryDateText = "2024-01-15";
  }
  void TearDown() override {
    // Leave the directory before deleting it, so the process is not left with a current directory
    // that no longer exists.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
  }
};

}  // namespace

// catalogue_row.htm and .ht2 were written by hand from the row layout: header with the two
// publications (positions 1 and 3, the text converted), the table start, then the seven cells:
// anchor and name, epoch, expiry, coordinates, discoverer; observers and the cited publication
// 1; status "Final" green (relative error 5e-4) with the call text 2 and the comments "Lent" and
// "en attente"; period 0.2345678 +- 0.000123 with "," for "."; amplitude 0.456 +- 0.0123; the
// third and fourth pictures as links; the two dates.
TEST_F(CatalogueRow, FirstRowOfANewCatalogue) {
  WriteCatalogueRow(results);
  ExpectSameLines("palvenor.htm", "catalogue_row.htm");
  ExpectSameLines("palvenor.ht2", "catalogue_row.ht2");
  // Writing a row creates the fragment of the object's own category and no other.
  for (int c = 0; c <= 8; ++c) {
    if (c != 2) {
      EXPECT_FALSE(std::filesystem::exists(CategoryFileName(c))) << c;
    }
  }
}

TEST_F(CatalogueRow, SecondObjectOfTheSameCategoryAppends) {
  WriteCatalogueRow(results);
  // Without this the second write would start the page again and the first row would be lost.
  runOptions.init = false;
  objectInfo.htmlName = "1036 Ganymed";
  objectInfo.outputName = "1036";
  objectInfo.rightAscension = 0;
  objectInfo.declination = 0;
  WriteCatalogueRow(results);
  const std::vector<std::string> fragment = Lines(ReadFileBytes("palvenor.ht2"));
  // One object gives five lines, heading included; the second adds only its own entry.
  ASSERT_EQ(fragment.size(), 6u);
  EXPECT_EQ(fragment[5],
            "         - <A HREF=\"#1036\"><I><FONT COLOR=\"#CC33CC\">1036&nbsp;Ganymed</FONT></I>"
            "</A>");
  const std::vector<std::string> page = Lines(ReadFileBytes("palvenor.htm"));
  EXPECT_EQ(std::count(page.begin(), page.end(), "<HTML>"), 1);
  EXPECT_EQ(std::count(page.begin(), page.end(), "   <TR>"), 2);
  // The page stays open after a row: the closing tags come from CloseCatalogue alone.
  EXPECT_EQ(page.back(), "   </TR>");
}

TEST_F(CatalogueRow, InitRewritesThePage) {
  WriteCatalogueRow(results);
  WriteCatalogueRow(results);  // /INIT again: a new page with one row
  ExpectSameLines("palvenor.htm", "catalogue_row.htm");
}

// Without init the header depends on whether the file exists, not on its size: a page of zero
// bytes counts as started, and the row is its first line.
TEST_F(CatalogueRow, AnExistingEmptyPageGetsNoHeader) {
  runOptions.init = false;
  std::ofstream("palvenor.htm").close();
  WriteCatalogueRow(results);
  const std::vector<std::string> page = Lines(ReadFileBytes("palvenor.htm"));
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.front(), "   <TR>");
}

TEST_F(CatalogueRow, WithoutCoordinates) {
  // Zero in both fields stands for no coordinates. The category entry then takes the colour
  // CC33CC, and the third picture's cell notes that times are those of the Earth.
  objectInfo.rightAscension = 0;
  objectInfo.declination = 0;
  WriteCatalogueRow(results);
  EXPECT_NE(ReadFileBytes("palvenor.ht2").find("<FONT COLOR=\"#CC33CC\">"), std::string::npos);
  const std::string page = ReadFileBytes("palvenor.htm");
  EXPECT_EQ(page.find("Asc="), std::string::npos);
  EXPECT_EQ(page.find("Dec="), std::string::npos);
  EXPECT_TRUE(HasLine("palvenor.htm", kCell + "<A HREF=\"r433c.png\"><I>Graphique</I></A>."));
  EXPECT_TRUE(HasLine("palvenor.htm", "         <BR>Temps: t<SUB>terre</SUB>"));
}

TEST_F(CatalogueRow, OneCoordinateIsEnough) {
  objectInfo.rightAscension = 0;
  WriteCatalogueRow(results);
  // The declination is still -0.2, so the right ascension of zero is printed as a real value, with
  // a decimal comma.
  EXPECT_TRUE(HasLine("palvenor.htm", "         <P>Asc=00<SUP>h</SUP>00<SUP>m</SUP>00,00<SUP>s</SUP>"));
  EXPECT_EQ(ReadFileBytes("palvenor.htm").find("Temps:"), std::string::npos);
}

TEST_F(CatalogueRow, ReplacementNameHidesTheCoordinates) {
  objectInfo.replacementName = "Objet X";
  WriteCatalogueRow(results);
  EXPECT_EQ(ReadFileBytes("palvenor.htm").find("Asc="), std::string::npos);
  EXPECT_NE(ReadFileBytes("palvenor.ht2").find("FF6600"), std::string::npos);
}

TEST_F(CatalogueRow, OtherLetterSetHasNoAnchorAndNoCategoryEntry) {
  // Pictures take their letters by position in this set: the first is e instead of a, the fourth h
  // instead of d.
  plotLetterSet = "efghxyz";
  WriteCatalogueRow(results);
  for (int c = 0; c <= 8; ++c) EXPECT_FALSE(std::filesystem::exists(CategoryFileName(c))) << c;
  EXPECT_TRUE(HasLine("palvenor.htm", kCell + "433 Eros"));
  EXPECT_TRUE(HasLine("palvenor.htm", kCell + "<A HREF=\"r433e.png\"><IMG SRC=\"p433e.png\" "
                                              "BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>"));
  EXPECT_TRUE(HasLine("palvenor.htm", kCell + "<A HREF=\"r433h.png\"><I>Graphique</I></A>"));
}

TEST_F(CatalogueRow, CategoryAbove8IsCategory0) {
  for (uint8_t category : {9, 12}) {
    SCOPED_TRACE(static_cast<int>(category));
    // Removing the fragment makes the second pass prove its own heading instead of finding the one
    // from the first.
    std::filesystem::remove("palvenor.ht0");
    objectInfo.category = category;
    WriteCatalogueRow(results);
    // The writer stores the corrected category back in the global record, so the loop must set it
    // again on each pass.
    EXPECT_EQ(objectInfo.category, 0);
    EXPECT_TRUE(HasLine("palvenor.ht0", "         <B>Mauvaise cat&eacute;gorie</B><P>Corriger"));
  }
}

TEST_F(CatalogueRow, CategoryHeadings) {
  struct Case { uint8_t category; const char* heading; };
  const Case cases[] = {
      {1, "<B>objet(s) nouveau(x)</B><P>A faire rapidement"},
      {3, "<B>Objet(s) &agrave; confirmer (presque au stade \"final\")</B><P>A faire"},
      {4, "<B>Objet(s) &agrave; phase compl&egrave;tement perdue avant le stade \"final\"</B><P>"
          "Me demander"},
      {5, "<B>Objet(s) au stade \"final\"</B><P>Choisir un autre"},
      {6, "<B>Objet(s) difficile(s), lent(s), peu variable(s)</B><P>Me demander"},
      {7, "<B>Objet(s) &agrave; comportement bizarre</B><P>Me demander"},
      {8, "<B>Objet(s) sans demande sp&eacute;ciale</B><P>Choisir un autre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.category));
    objectInfo.category = c.category;
    WriteCatalogueRow(results);
    const std::vector<std::string> lines = Lines(ReadFileBytes(CategoryFileName(c.category)));
    // Each category occurs once, so each fragment is new and holds the heading, on its third line,
    // and one entry. Category 2 is checked by the expected file.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], std::string("         ") + c.heading);
  }
}

TEST_F(CatalogueRow, StatusColourAndPeriodLine) {
  // Relative errors of 0.0005, 0.005 and 0.05 give green, orange and red. An error of zero means
  // none is known: red, and no plus-minus part. The error keeps two significant digits and sets
  // the decimals of the period, so 0.001 prints as 0,0010 beside 0,2000.
  struct Case { double period, error; const char* colour; const char* line; };
  const Case cases[] = {
      {0.2345678, 0.0, "#FF0000", "         <BR>0,23457"},
      {0.2, 0.0001, "#00FF00", "         <BR>0,20000&plusmn;0,00010"},  // 0.0005
      {0.2, 0.001, "#FF8844", "         <BR>0,2000&plusmn;0,0010"},     // 0.005
      {0.2, 0.01, "#FF0000", "         <BR>0,200&plusmn;0,010"},        // 0.05
      {0.2345678, 0.000123, "#00FF00", "         <BR>0,23457&plusmn;0,00012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    results.period = c.period;
    results.periodError = c.error;
    results.relativePeriodError = c.error / c.period;
    // Init is still set, so each pass rewrites the page and HasLine cannot match a row of the
    // previous case.
    WriteCatalogueRow(results);
    EXPECT_TRUE(HasLine("palvenor.htm",
                        kCell + "<FONT COLOR=\"" + c.colour + "\">Final</FONT>."));
    EXPECT_TRUE(HasLine("palvenor.htm", c.line));
  }
}

// Covers how remark, call text and comments are joined. A part gets a full stop when another
// sentence follows, unless it ends with a colon; the last part gets none. A first comment in lower
// case continues the status without a line break.
TEST_F(CatalogueRow, StatusCellSentences) {
  struct Case {
    const char* what;
    const char* remark;
    const char* call;
    std::vector<std::string> comments;
    std::vector<std::string> want;  // the lines of the cell
  };
  // Green, because the fixture's relative error is about 0.0005; the same prefix serves to find
  // the status cell in the page.
  const std::string font = kCell + "<FONT COLOR=\"#00FF00\">";
  const Case cases[] = {
      {"Final, no call, no comment", "", "", {}, {font + "Final</FONT>"}},
      {"remark and call 1", "Provisoire", "1", {},
       {font + "Provisoire</FONT>.", "         <BR>CALL&eacute;"}},
      {"other call text", "", "XY Obs.", {},
       {font + "Final</FONT>.", "         <BR>Cible CALL&eacute;e par XY Obs."}},
      {"a comment ending with a colon", "", "", {"Voir:", "Site web", "Autre"},
       {font + "Final</FONT>.", "         <BR>Voir:", "         <BR>Site web.",
        "         <BR>Autre"}},
      {"a first comment in lower case continues the status", "", "", {"douteux", "Revoir"},
       {font + "Final</FONT>", "         douteux.", "         <BR>Revoir"}},
      {"an accented first letter starts a sentence", "", "", {"Lent", "\x85 revoir"},
       {font + "Final</FONT>.", "         <BR>Lent.", "         <BR>&agrave; revoir"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objectInfo.remark = c.remark;
    objectInfo.callStatus = c.call;
    for (int m = 1; m <= kMaxComments; ++m) {
      // Slots beyond the case's own comments are emptied, or those of the fixture and of longer
      // cases would show up in the cell.
      objectInfo.comments[m] = m <= static_cast<int>(c.comments.size()) ? c.comments[m - 1] : "";
    }
    WriteCatalogueRow(results);
    const std::vector<std::string> lines = Lines(ReadFileBytes("palvenor.htm"));
    const auto start = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(font, 0) == 0;
    });
    ASSERT_NE(start, lines.end());
    const std::vector<std::string> cell(start, start + static_cast<long>(c.want.size()));
    EXPECT_EQ(cell, c.want);
    // The next line must open the first picture's cell, which proves that the status cell has no
    // lines beyond the expected ones.
    EXPECT_EQ(start[static_cast<long>(c.want.size())].rfind(kCell + "<A HREF=\"r433a.png\">", 0), 0u);
  }
}

TEST_F(CatalogueRow, PicturesDatesAndBisector) {
  runOptions.htmlPlus = true;
  runOptions.pictureExtension = ".gif";
  objectInfo.noFundamental = true;
  LastDateText = FirstDateText;
  // The literal is split after \xF1, the plus-minus sign, because a hex escape would otherwise
  // take the following 0 as another digit.
  results.bisectorTimeText = "20230306.1234\xF1" "0.0012";
  WriteCatalogueRow(results);
  const std::vector<std::string> lines = Lines(ReadFileBytes("palvenor.htm"));
  const std::vector<std::string> want = {
      kCell + "<A HREF=\"r433a.gif\"><IMG SRC=\"p433a.gif\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>",
      "         <BR>0,23457&plusmn;0,00012",
      "         <BR>20230306,1234&plusmn;0,0012",
      kCell + "<A HREF=\"r433b.gif\"><IMG SRC=\"p433b.gif\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>",
      "         <BR>0,456&plusmn;0,012",
      kCell + "<A HREF=\"r433c.gif\"><IMG SRC=\"p433c.gif\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>",
      ".",
      "         <BR>Sans la fondamentale",
      kCell + "<A HREF=\"r433d.gif\"><IMG SRC=\"p433d.gif\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>",
      "         <BR>2023-03-06",
      "   </TR>",
  };
  // Guards the step back from the end below: the row's last lines are compared, down to its
  // closing tag.
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(want.size()), lines.end()),
            want);
}

// Each of the four pictures is linked with the extension of the run; its thumbnail has the same
// extension but with /SVG, whose thumbnails are PNG pictures.
TEST_F(CatalogueRow, ThumbnailsOfEachPictureExtension) {
  struct Case {
    std::string extension, thumbnail;
  };
  // With htmlPlus the third and fourth pictures get thumbnails as well; otherwise they are plain
  // text links.
  runOptions.htmlPlus = true;
  for (const Case& c : {Case{".gif", ".gif"}, Case{".png", ".png"}, Case{".svg", ".png"}}) {
    SCOPED_TRACE(c.extension);
    runOptions.pictureExtension = c.extension;
    std::filesystem::remove("palvenor.htm");
    WriteCatalogueRow(results);
    const std::string page = ReadFileBytes("palvenor.htm");
    for (const std::string letter : {"a", "b", "c", "d"}) {
      EXPECT_NE(page.find("<A HREF=\"r433" + letter + c.extension + "\"><IMG SRC=\"p433" + letter +
                          c.thumbnail + "\" BORDER=1 WIDTH=106 HEIGHT=80 LOADING=\"lazy\"></A>"),
                std::string::npos)
          << letter << "\n" << page;
    }
  }
}

TEST_F(CatalogueRow, NoObserversAndNoPublications) {
  observerTable.count = 0;
  publicationTable = PublicationTable{};
  runOptions.init = true;
  WriteCatalogueRow(results);
  const std::vector<std::string> lines = Lines(ReadFileBytes("palvenor.htm"));
  // With no publications the table starts straight after the two opening tags.
  EXPECT_EQ(lines[2], "<TABLE BORDER=1 COLS=7 WIDTH=\"100%\">");
  // The observers' cell is still written, though empty, so the row keeps its columns.
  EXPECT_TRUE(HasLine("palvenor.htm", kCell));
  EXPECT_EQ(ReadFileBytes("palvenor.htm").find("[<A HREF"), std::string::npos);
}

TEST_F(CatalogueRow, ResetAndClose) {
  ResetCategoryFiles();
  for (int c = 0; c <= 8; ++c) {
    ASSERT_TRUE(std::filesystem::exists(CategoryFileName(c)));
    EXPECT_EQ(std::filesystem::file_size(CategoryFileName(c)), 0u);
  }
  CloseCatalogue();  // no page yet: nothing is created
  EXPECT_FALSE(std::filesystem::exists("palvenor.htm"));
  // Closing adds nothing to an empty fragment, so categories without objects remain at zero bytes.
  for (int c = 0; c <= 8; ++c) EXPECT_EQ(std::filesystem::file_size(CategoryFileName(c)), 0u);

  WriteCatalogueRow(results);
  // Both files are read before closing, so the checks prove that closing only appends: a row end
  // to the used fragment, and the final tags, without a line end, to the page.
  const std::string fragment = ReadFileBytes("palvenor.ht2");
  const std::string page = ReadFileBytes("palvenor.htm");
  CloseCatalogue();
  EXPECT_EQ(ReadFileBytes("palvenor.ht2"), fragment + "   </TR>\n");
  EXPECT_EQ(ReadFileBytes("palvenor.htm"), page + "</TABLE>\n</BODY>\n</HTML>");
  for (int c = 0; c <= 8; ++c) {
    if (c != 2) {
      EXPECT_EQ(std::filesystem::file_size(CategoryFileName(c)), 0u) << c;
    }
  }
  // /INIT empties the fragments again.
  ResetCategoryFiles();
  EXPECT_EQ(std::filesystem::file_size("palvenor.ht2"), 0u);
}
