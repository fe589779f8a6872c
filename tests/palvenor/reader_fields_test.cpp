// Fixed-column numbers and words of a line.
#include <gtest/gtest.h>

#include <string>

#include "palvenor/io/fields.h"

TEST(RealField, ReadsTheColumnsAsWritten) {
  struct Case { const char* line; int first, width; double want; };
  const Case cases[] = {
      {"PER 0.2291", 5, 251, 0.2291},
      {" 1 1  20010315.12345T 14.654", 23, 6, 14.654},  // field ends at the end of the line
      {"   12.5   ", 1, 10, 12.5},                       // blanks both sides
      {"-3.25e2", 1, 7, -325.0},                         // sign and exponent
      {"+7", 1, 2, 7.0},
      {"12.5x", 1, 5, 0.0},                              // not entirely a number
      {"12 5", 1, 4, 0.0},                               // a blank inside the field
      {"      ", 1, 6, 0.0},                             // blank field
      {"abc", 5, 4, 0.0},                                // beyond the end of the line
      {"12.5", 1, 0, 0.0},                               // no column at all
      {"1.", 1, 2, 0.0},                                 // a point needs digits after it
      {"0.015  0.000", 1, 5, 0.015},                     // the columns cut the field
      {"14.654", 4, 2, 65.0},                            // inside a number
      {"14.654", 3, 2, 0.0},                             // ".6": no digit before the point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.line << "\" " << c.first << "," << c.width);
    EXPECT_DOUBLE_EQ(RealField(c.line, c.first, c.width), c.want);
  }
}

TEST(IntField, ReadsThirtyTwoBitIntegers) {
  struct Case { const char* line; int first, width; int32_t want; };
  const Case cases[] = {
      {"DER 2", 5, 251, 2},
      {"DER 2.0", 5, 251, 0},                  // a decimal point is no integer
      {" 1 1 2001", 1, 2, 1},
      {" 1 1 2001", 3, 2, 1},
      {"12ab", 1, 4, 0},
      {"-15", 1, 3, -15},
      {"2147483647", 1, 10, 2147483647},
      {"2147483648", 1, 10, 0},                // beyond 32 bits
      {"-2147483648", 1, 11, -2147483647 - 1},
      {"1e3", 1, 3, 0},                        // no exponent for integers
      {"  42  ", 1, 6, 42},
      {"", 1, 2, 0},
      {";x", 1, 2, 0},                         // a comment holds no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.line << "\" " << c.first << "," << c.width);
    EXPECT_EQ(IntField(c.line, c.first, c.width), c.want);
  }
}

TEST(TextField, KeepsBlanksAndStopsAtTheLineEnd) {
  EXPECT_EQ(TextField("FIS ab cd", 5, 6), "ab cd");
  EXPECT_EQ(TextField("FIS abcdefgh", 5, 6), "abcdef");
  EXPECT_EQ(TextField("FIS", 5, 6), "");
  EXPECT_EQ(TextField("NOM  x ", 5, WidthToLineEnd(5)), " x ");
}

TEST(NextWord, SplitsAtBlankTabCommaAndEquals) {
  struct Case { const char* line; const char* word; const char* rest; };
  const Case cases[] = {
      {"PUB 1 Bulletin, 12", "PUB", "1 Bulletin, 12"},
      {"   POS +1 30", "POS", "+1 30"},
      {"/FORM=DVI,in.txt,out.obs", "/FORM", "DVI,in.txt,out.obs"},
      {"DVI,in.txt,out.obs", "DVI", "in.txt,out.obs"},
      {"a\tb", "a", "b"},
      {"a,,b", "a", ",b"},         // only one delimiter goes with the word
      {"word", "word", ""},        // no delimiter: the whole rest
      {"", "", ""},
      {"   ", "", ""},
      {",x", "", "x"},             // an empty word before a delimiter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    EXPECT_EQ(NextWord(line), c.word);
    EXPECT_EQ(line, c.rest);
  }
}
