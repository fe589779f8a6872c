// The HTML and plot-label text converter and the number forms of the catalogue.
#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "palvenor/io/html_text.h"

static constexpr double kPi = std::numbers::pi;

struct TextCase {
  const char* input;
  const char* output;
};

TEST(ConvertText, HtmlMode) {
  const TextCase cases[] = {
      {"", ""},
      {"\\\"", "&quot;"},                    // backslash and double quote
      {"\\ ", "&nbsp;"},                     // backslash and blank
      {"\\\\", "\\"},                        // two backslashes
      {"a\\", "a\\"},                        // a lone backslash at the end passes
      {"\\x", "\\x"},                        // a backslash before anything else passes
      {"\\\\\"", "\\\""},                    // the pair of backslashes is taken first
      {"\\\\ !", "\\&nbsp;!"},
      {"\\ !", "&nbsp;!"},                   // backslash-blank is taken before blank-"!"
      {"Vite !", "Vite&nbsp;!"},
      {"Quoi ?", "Quoi&nbsp;?"},
      {"  !", " &nbsp;!"},
      {" !?", "&nbsp;!?"},
      {"a !b ?", "a&nbsp;!b&nbsp;?"},
      {"<b>A & \"B\"</b>", "<b>A & \"B\"</b>"},  // markup and plain quotes pass
      {"\x85", "&agrave;"},
      {"\x83", "\x83"},                      // a circumflex (131) is not converted
      {"\x90", "\x90"},                      // upper-case E acute (144) is not converted
      {"\x81\x82\x84\x85\x87\x88\x89\x8A\x8B\x93\x94\x96\x97\xF1",
       "&uuml;&eacute;&auml;&agrave;&ccedil;&ecirc;&euml;&egrave;&iuml;&ocirc;&ouml;&ucirc;"
       "&ugrave;&plusmn;"},
      {"P\x82riode: 6.2\xF1" "0.1", "P&eacute;riode: 6.2&plusmn;0.1"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConvertText(kConvertHtml, c.input), c.output);
  }
}

TEST(ConvertText, PlotLabelMode) {
  const TextCase cases[] = {
      {"", ""},
      {"P\x82riode", "Periode"},
      {"\x90t\x82", "\x90te"},                 // upper-case E acute (144) is kept
      {"\x85\x84\x82\x88\x8A\x89\x8B\x93\x94\x96\x97\x81\x87", "aaeeeeioouuuc"},
      {"\x83\xF1\\\" !", "\x83\xF1\\\" !"},    // no other character changes
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ConvertText(kConvertPlotLabel, c.input), c.output);
  }
}

TEST(ConvertText, OtherModesLeaveTheText) {
  for (int16_t mode : {0, 3, -1, 255}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(ConvertText(mode, "P\x82riode \\\" !"), "P\x82riode \\\" !");
  }
}

TEST(ConvertText, ResultsAreCutAt255) {
  const std::string accents(200, '\x82');
  const std::string html = ConvertText(kConvertHtml, accents);
  ASSERT_EQ(html.size(), 255u);
  EXPECT_EQ(html.substr(0, 16), "&eacute;&eacute;");
  EXPECT_EQ(html.substr(248), "&eacute");  // 31 whole entities, then the first 7 of the 32nd
  EXPECT_EQ(ConvertText(kConvertPlotLabel, std::string(300, '\x82')), std::string(255, 'e'));
  EXPECT_EQ(ConvertText(0, std::string(300, 'a')), std::string(255, 'a'));
}

// Right ascension of h hours, m minutes and s seconds in radians.
static double Hours(double h, double m, double s) { return (h + m / 60 + s / 3600) * kPi / 12; }
static double Degrees(double d, double m, double s) {
  return (d + m / 60 + s / 3600) * kPi / 180;
}

TEST(HtmlHours, Forms) {
  struct Case { double ra; const char* text; };
  const Case cases[] = {
      {0, "00<SUP>h</SUP>00<SUP>m</SUP>00,00<SUP>s</SUP>"},
      {Hours(5, 12, 34.56), "05<SUP>h</SUP>12<SUP>m</SUP>34,56<SUP>s</SUP>"},
      {Hours(10, 5, 7.5), "10<SUP>h</SUP>05<SUP>m</SUP>07,50<SUP>s</SUP>"},
      {Hours(23, 59, 59.99), "23<SUP>h</SUP>59<SUP>m</SUP>59,99<SUP>s</SUP>"},
      // Seconds that round to 60 are carried into the minutes, and on into the hours.
      {Hours(1, 30, 59.996), "01<SUP>h</SUP>31<SUP>m</SUP>00,00<SUP>s</SUP>"},
      {Hours(12, 59, 59.996), "13<SUP>h</SUP>00<SUP>m</SUP>00,00<SUP>s</SUP>"},
      {Hours(9, 59, 59.999), "10<SUP>h</SUP>00<SUP>m</SUP>00,00<SUP>s</SUP>"},
      {Hours(23, 59, 59.999), "00<SUP>h</SUP>00<SUP>m</SUP>00,00<SUP>s</SUP>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HtmlHours(c.ra), c.text);
  }
}

TEST(HtmlDegrees, Forms) {
  struct Case { double dec; const char* text; };
  const Case cases[] = {
      {0, "+00&deg;00'00,0&quot;"},
      {-Degrees(5, 30, 45.1), "-05&deg;30'45,1&quot;"},
      {-Degrees(0, 10, 0), "-00&deg;10'00,0&quot;"},   // the sign stays with 00 degrees
      {Degrees(23, 26, 21.4), "+23&deg;26'21,4&quot;"},
      {Degrees(89, 59, 59.9), "+89&deg;59'59,9&quot;"},
      // Seconds that round to 60 are carried into the minutes, and on into the degrees.
      {Degrees(12, 0, 59.97), "+12&deg;01'00,0&quot;"},
      {-Degrees(45, 59, 59.96), "-46&deg;00'00,0&quot;"},
      {Degrees(89, 59, 59.97), "+90&deg;00'00,0&quot;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HtmlDegrees(c.dec), c.text);
  }
}

TEST(ErrorDecimals, ThreeUnitsInTheLastDigit) {
  struct Case { double err; int decimals; };
  const Case cases[] = {
      {0, 5},       {1e-9, 5},  {-1, 5},    {1.1e-8, 9}, {3, 0},     {5, 0},
      {1e-8, 9},    // the 64-bit 1e-8 lies just above the 80-bit limit 1e-8
      {2.9, 1},     {0.3, 1},   {0.05, 2},  {0.03, 2},   {0.029, 3}, {0.002, 4},
      {0.0012, 4},  {1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(ErrorDecimals(c.err), c.decimals);
  }
}

TEST(ValueWithError, Forms) {
  struct Case { double value, err; const char* text; };
  const Case cases[] = {
      {6.2345678, 0.0012, "6.2346\xF1" "0.0012"},
      {6.2345678, 0, "6.23457"},                 // no error: 5 decimals, no mark
      {1.5, 1e-9, "1.50000"},
      {-2.26, 0.3, "-2.3\xF1" "0.3"},
      {12.0, 5, "12\xF1" "5"},
      {0.1234, 0.05, "0.12\xF1" "0.05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueWithError(c.value, c.err), c.text);
  }
}
