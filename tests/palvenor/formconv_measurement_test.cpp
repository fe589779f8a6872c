// /FORM= on measurement lines: each case converts a small foreign file with a form and
// compares the output file byte for byte with the observation-file lines the conversion must
// write (columns 1-2 symbol, 3-4 packet, 5-19 date, 21 flag, 22-28 magnitude, 29-34 error,
// CR LF line ends). The expected lines were worked out by hand from the column rules; the dates
// come from the Julian day tables (2452000.5 = 2001 April 1.0, 2442000.5 = 1973 November 14.0).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formconv_scratch.h"
#include "palvenor/formconv/form_conversion.h"
#include "palvenor/formconv/measurement_line.h"
#include "palvenor/io/console.h"
#include "palvenor/io/exit_status.h"

namespace {

// Table rows become real conversions: the input goes to a scratch file, the converter runs with
// its console text captured, and the output bytes are read back. Further tests look at console
// messages, exit status, an output that must survive a refusal, and the starting symbol and
// packet. The last test calls the column formatter directly. The exit status outlives a test, so
// the tests that check it reset it first, and each capture is ended before the next begins.
struct FormCase {
  const char* what;
  const char* form;
  std::string input;
  std::string expected;
  // Rows that leave this out get 0, which means that a line without an error of its own is written
  // without an error column.
  double defaultError = 0;
};

// Converts `input` with `form` in a scratch directory; returns the output file's bytes.
std::string Convert(const std::string& form, const std::string& input, double defaultError = 0) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", input);
  ConsoleCaptureBegin();
  ConvertObservationFormat(form, (dir / "in.txt").string(), (dir / "out.obs").string(), 1, 1,
                           defaultError);
  ConsoleCaptureEnd();
  // The bytes are taken before the directory goes. A file that cannot be opened reads as empty, so
  // an expected value of "" means that no bytes were written, not that the file exists.
  const std::string output = ReadWholeFile(dir / "out.obs");
  std::filesystem::remove_all(dir);
  return output;
}

// This must stay above kCases: both are built at run time in the order of their definition, and
// the table copies this string.
const std::string kApril1 = " 1 1 20010401.00000 T 14.321 0.012\r\n";

const FormCase kCases[] = {
    {"Julian day", "DVI", "2452000.5 14.321 0.012\n", kApril1},
    {"Julian day - 2400000", "DVI", "52000.5 14.321 0.012\n", kApril1},
    {"Julian day - 2440000", "DVI", "2000.5 14.321 0.012\n",
     " 1 1 19731114.00000 T 14.321 0.012\r\n"},
    {"calendar date with day fraction", "DVI", "20010411.25 14.321 0.012\n",
     " 1 1 20010411.25000 T 14.321 0.012\r\n"},
    {"no error column when the error is 0", "DVI", "2452000.5 14.321\n",
     " 1 1 20010401.00000 T 14.321\r\n"},
    {"default error when the line gives none", "DVI", "2452000.5 14.321\n",
     " 1 1 20010401.00000 T 14.321 0.020\r\n", 0.02},
    {"a line's error wins over the default", "DVI", "2452000.5 14.321 0.012\n", kApril1, 0.02},
    {"day, month, two-digit year and time; flag A", "aJMAhmsV", "15/03/01 22:30:00 14.5\n",
     " 1 1 20010315.93750 A 14.500\r\n"},
    {"year 10..99 is of the 1900s", "JMAhmsV", "15 03 98 06 00 00 14.5\n",
     " 1 1 19980315.25000 T 14.500\r\n"},
    {"four-digit year kept", "JMAV", "15.5 03 2001 14.5\n", " 1 1 20010315.50000 T 14.500\r\n"},
    {"flag B", "bDV", "2452000.5 14.3\n", " 1 1 20010401.00000 B 14.300\r\n"},
    {"negated magnitude", "Dv", "2452000.5 -14.3\n", " 1 1 20010401.00000 T 14.300\r\n"},
    {"skipped columns", "xxDVI", "17 abc 2452000.5 14.321 0.012\n", kApril1},
    {"comparison stars averaged", "DVRR", "2452000.5 12.0 11.0 13.0\n",
     " 1 1 20010401.00000 T  0.000\r\n"},
    {"a comparison that does not read is left out", "DVRRR", "2452000.5 12.5 11.0 none 12.0\n",
     " 1 1 20010401.00000 T  1.000\r\n"},
    {"a missing comparison column is left out", "DVRRRR", "2452000.5 12.5 11.0\n",
     " 1 1 20010401.00000 T  1.500\r\n"},
    {"a text magnitude drops the line", "DVI", "2452000.5 bright 0.012\n", ""},
    {"a header line is dropped", "DVI", "JD Mag Err\n", ""},
    {"a zero date drops the line", "DVI", "0 14.3 0.01\n", ""},
    {"observer line copied after cleaning", "DVI", "MES Jean  Dupont: 2001/03/15\n",
     "MES Jean Dupont 2001 03 15\r\n"},
    {"keyword in any case", "DVI", "mes Jean\n", "mes Jean\r\n"},
    {"CST changes the symbol and keeps the packet", "DVI", "CST 3 0\n2452000.5 14.321 0.012\n",
     " 3 1 20010401.00000 T 14.321 0.012\r\n"},
    {"CST changes the packet", "DVI", "CST 0 12\n2452000.5 14.321 0.012\n",
     " 112 20010401.00000 T 14.321 0.012\r\n"},
    {"FMT changes the form", "DVI", "FMT xDV\nobs1 2452000.5 14.3\n",
     " 1 1 20010401.00000 T 14.300\r\n"},
    {"tabs and runs of blanks", "DVI", "  2452000.5\t\t14.321   0.012\n", kApril1},
    {"CR LF: the empty line between produces nothing", "DV",
     "2452000.5 14.3\r\n2452001.5 14.4\r\n",
     " 1 1 20010401.00000 T 14.300\r\n 1 1 20010402.00000 T 14.400\r\n"},
    {"last line without a line end", "DV", "2452000.5 14.3",
     " 1 1 20010401.00000 T 14.300\r\n"},
    {"a line stops after 255 characters; the rest is the next line", "DV",
     std::string(255, 'x') + "2452000.5 14.3\n", " 1 1 20010401.00000 T 14.300\r\n"},
    {"Ctrl-Z ends the file", "DV", "2452000.5 14.3\n\x1A" "2452001.5 14.4\n",
     " 1 1 20010401.00000 T 14.300\r\n"},
    {"UTF-8 text becomes CP437", "DV", "MES J\xC3\xA9r\xC3\xB4me\n", "MES J\x82r\x93me\r\n"},
    {"a magnitude beyond the range of a real drops the line", "DV", "2452000.5 1e999\n", ""},
    {"a date beyond the range of a real drops the line", "DV", "1e999 14.3\n", ""},
    // The columns that the reader reads: fewer decimals, or the line left out.
    {"a magnitude below -10 takes 2 decimals", "DV", "2452000.5 -12.6\n",
     " 1 1 20010401.00000 T -12.60\r\n"},
    {"a magnitude that 2 decimals cannot hold leaves its line out", "DV", "2452000.5 -12.634\n", ""},
    {"a magnitude of 1004.5 takes 1 decimal", "DV", "2452000.5 1004.5\n",
     " 1 1 20010401.00000 T 1004.5\r\n"},
    {"an error of 12.5 takes 2 decimals", "DVI", "2452000.5 14.3 12.5\n",
     " 1 1 20010401.00000 T 14.300 12.50\r\n"},
    {"an error that does not fit leaves its line out", "DVI", "2452000.5 14.3 123.45\n", ""},
    // Dates that no calendar has.
    {"month 13", "JMAV", "15 13 2001 14.5\n", ""},
    {"February 30", "JMAV", "30 02 2001 14.5\n", ""},
    {"year 99999", "JMAV", "15 03 99999 14.5\n", ""},
    {"February 30 as a calendar date", "DV", "20010230.5 14.3\n", ""},
};

TEST(FormConversion, MeasurementLines) {
  for (const FormCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert(c.form, c.input, c.defaultError), c.expected);
  }
}

// The lines left out are counted on the console, by cause.
TEST(FormConversion, LinesLeftOutAreCounted) {
  const std::filesystem::path dir = MakeScratchDirectory();
  // The first two lines have dates that do not exist. In the third, -12.634 takes seven characters
  // where six are allowed, and two decimals would change its value. The last line is good.
  WriteWholeFile(dir / "in.txt", "15 13 2001 14.5\n30 02 2001 14.5\n15 03 2001 -12.634\n15 03 2001 14.5\n");
  ResetExitStatus();
  ConsoleCaptureBegin();
  ConvertObservationFormat("JMAV", (dir / "in.txt").string(), (dir / "out.obs").string(), 1, 1, 0);
  EXPECT_EQ(ConsoleCaptureEnd(), "Dates impossibles, lignes omises: 2\nMesures hors format, lignes omises: 1\n");
  // Omitted lines are reported but do not make the run a failure.
  EXPECT_EQ(RunExitStatus(), 0);
  EXPECT_EQ(ReadWholeFile(dir / "out.obs"), " 1 1 20010315.00000 T 14.500\r\n");
  std::filesystem::remove_all(dir);
}

// A missing input, or an output that is the input, is said and leaves the output as it was.
TEST(FormConversion, MissingInputOrOutputOverInputLeavesTheOutput) {
  const std::filesystem::path dir = MakeScratchDirectory();
  // Known bytes in the output show afterwards whether a refused conversion opened it for writing,
  // which would have emptied it.
  WriteWholeFile(dir / "out.obs", "old contents\n");
  const std::string missing = (dir / "missing.txt").string(), out = (dir / "out.obs").string();
  ResetExitStatus();
  ConsoleCaptureBegin();
  ConvertObservationFormat("DVI", missing, out, 1, 1, 0);
  EXPECT_EQ(ConsoleCaptureEnd(), "Fichier introuvable ou illisible: " + missing + "\n");
  ConsoleCaptureBegin();
  // This is the same file under another spelling, with a "." in the path, so comparing the two
  // path strings would not find them equal.
  ConvertObservationFormat("DVI", out, (dir / "." / "out.obs").string(), 1, 1, 0);
  // The literal is split after \x82 because the following e is a hexadecimal digit and would be
  // taken into the escape.
  EXPECT_EQ(ConsoleCaptureEnd(), "Fichier de sortie identique au fichier d'entr\x82" "e: " +
                                     (dir / "." / "out.obs").string() + "\n");
  EXPECT_EQ(RunExitStatus(), kStatusFailure);
  ResetExitStatus();
  EXPECT_EQ(ReadWholeFile(dir / "out.obs"), "old contents\n");
  std::filesystem::remove_all(dir);
}

TEST(FormConversion, StartsWithTheGivenSymbolAndPacket) {
  const std::filesystem::path dir = MakeScratchDirectory();
  // The two measurements are alike, so a difference in symbol and packet comes from where they
  // stand: the first keeps the given 4 9, and the one after NOM falls back to 1 1.
  WriteWholeFile(dir / "in.txt", "2452000.5 14.3\nNOM Ceres\n2452000.5 14.3\n");
  ConsoleCaptureBegin();
  ConvertObservationFormat("DV", (dir / "in.txt").string(), (dir / "out.obs").string(), 4, 9, 0);
  ConsoleCaptureEnd();
  const std::string output = ReadWholeFile(dir / "out.obs");
  // Thirty bytes make one line without an error: 28 columns plus CR LF. What NOM writes between
  // the two measurements is not compared here.
  EXPECT_EQ(output.substr(0, 30), " 4 9 20010401.00000 T 14.300\r\n");
  EXPECT_EQ(output.substr(output.size() - 30), " 1 1 20010401.00000 T 14.300\r\n");
  std::filesystem::remove_all(dir);
}

// The line that keeps every field within the columns the reader reads (magnitude 23-28, error
// 30-34): fewer decimals where they are needed, and which values fit exactly.
TEST(ColumnMeasurementLine, FieldsStayWithinTheirColumns) {
  struct ColumnCase {
    double magnitude, error;
    const char* line;  // nullptr: does not fit
    bool exact;        // the magnitude and the error fit exactly
  };
  // The magnitude has six columns and the error five, sign and point included. With three decimals
  // -12.6 would take seven characters, so it gets two; -99999 fills all six with none, and -100000
  // cannot fit. The line for -12.634 is still written, rounded to -12.63, and only the exactness
  // check tells the difference; the conversion cases above leave such a line out.
  const ColumnCase cases[] = {
      {14.321, 0.012, " 1 2 20010401.00000 T 14.321 0.012", true},
      {-9.999, 9.999, " 1 2 20010401.00000 T -9.999 9.999", true},
      {-12.6, 12.5, " 1 2 20010401.00000 T -12.60 12.50", true},
      {1004, 0, " 1 2 20010401.00000 T 1004.0", true},
      {100.5, 100, " 1 2 20010401.00000 T 100.50 100.0", true},
      {-12.634, 10.005, " 1 2 20010401.00000 T -12.63 10.01", false},
      {-99999, 99999, " 1 2 20010401.00000 T -99999 99999", true},
      {-100000, 0, nullptr, false},
      {14.0, 123456, nullptr, false},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.magnitude);
    // The marker shows that a refused line leaves the caller's string as it was.
    std::string line = "untouched";
    EXPECT_EQ(ColumnMeasurementLine(1, 2, 2452000.5, 'T', c.magnitude, c.error, line),
              c.line != nullptr);
    EXPECT_EQ(line, c.line != nullptr ? c.line : "untouched");
    // An error of 0 writes no column, so it has nothing to fit.
    EXPECT_EQ(FitsColumnsExactly(c.magnitude, kMagnitudeColumns) &&
                  (c.error == 0 || FitsColumnsExactly(c.error, kErrorColumns)),
              c.exact);
  }
  std::string line;
  // The magnitude and error would fit, so the refusal comes from the date alone.
  EXPECT_FALSE(ColumnMeasurementLine(1, 2, 1e9, 'T', 14.0, 0, line));  // a year of 7 digits
}

}  // namespace
