// Object names and file stems of converted objects: the number put in parentheses, the packed
// designation and the 6-character stem, and the object block that a NOM line writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formconv_scratch.h"
#include "palvenor/formconv/form_conversion.h"
#include "palvenor/formconv/object_block.h"
#include "palvenor/formconv/packed_designation.h"
#include "palvenor/io/console.h"

namespace {

// Two tables feed the naming functions directly, and two further tests run whole conversions on
// small scratch files. A written name first goes through the number rule, and the stem is then
// made from that result, so the order of the two calls matters. The packed designation is checked
// apart from them. The conversions are judged by the captured console text and, in the first of
// them, by the bytes of the output file.
struct NameCase {
  const char* written;   // the name on the NOM line
  const char* name;      // the name after the number rule
  const char* stem;      // the FIS stem
};

// A number in parentheses is padded or cut to its last six digits: 433 gives 000433 and 1234567
// gives 234567. In 2005QA123 the count 123 packs as c3, since c stands for 12.
const NameCase kNames[] = {
    {"Ceres", "Ceres", "0ceres"},
    {"Hygiea", "Hygiea", "hygiea"},
    {"Vesta Minor", "Vesta Minor", "vesta_"},
    {"(433) Eros", "(433) Eros", "000433"},
    {"1234 Ceres", "(1234) Ceres", "001234"},
    {"2040 P-L", "(2040) P-L", "002040"},
    {"1998AB12", "1998AB12", "98a12b"},
    {"1998 AB12", "(1998) AB12", "001998"},
    {"2001CC", "2001CC", "01c00c"},
    {"2005QA123", "2005QA123", "05qc3a"},
    {"(1234567) Big", "(1234567) Big", "234567"},
    {"1850AB", "1850AB", "850_ab"},
    {"4179 (Toutatis)", "4179 (Toutatis)", "tatis)"},
    {"12a b", "12a b", "012a_b"},
};

TEST(ObjectNames, NumberAndStem) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.written);
    const std::string name = NumberedObjectName(c.written);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ObjectStem(name), c.stem);
  }
}

struct PackedCase {
  const char* designation;
  const char* packed;
};

// The blank does not make a number here as it does in the number rule: 1998 AB12 packs as J98A12B,
// not as object 1998. J stands for 19 and K for 20, and a count of 100 packs as A0.
const PackedCase kPacked[] = {
    {"(1234) Ceres", "01234"},  {"(433) Eros", "00433"},   {"(1) Ceres", "00001"},
    {"(433 Eros", "433 Eros"},  {"2040 P-L", "2040 P-L"},  {"6344 P-L", "6344 P-L"},
    {"1998 AB12", "J98A12B"},   {"1998AB12", "J98A12B"},   {"2001 CC", "K01C00C"},
    {"2001 CC9", "K01C09C"},    {"2003 RP8", "K03R08P"},   {"2005 QA123", "K05QC3A"},
    {"2010 XB100", "K10XA0B"},  {"1850 AB", "1850 AB"},    {"Eros", "Eros"},
    {"1998", "J9800"},
};

TEST(PackedDesignation, Table) {
  for (const PackedCase& c : kPacked) {
    SCOPED_TRACE(c.designation);
    EXPECT_EQ(PackedDesignation(c.designation), c.packed);
  }
}

TEST(FormConversion, ObjectBlockAndConsoleLine) {
  const std::filesystem::path dir = MakeScratchDirectory();
  // The second NOM, in lower case, also puts the symbol and packet back to 1 1 after CST 2 3.
  WriteWholeFile(dir / "in.txt", "NOM 433 Eros\nCST 2 3\nnom  1998AB12\n2452000.5 14.3\n");
  ConsoleCaptureBegin();
  ConvertObservationFormat("DV", (dir / "in.txt").string(), (dir / "out.obs").string(), 1, 1, 0);
  EXPECT_EQ(ConsoleCaptureEnd(), "-> (433) Eros - 000433\n-> 1998AB12 - 98a12b\n");
  const std::string block = "PER\r\nDER 1\r\nDEA 1\r\nH0Z\r\nEXP 1.0\r\nREM Provisoire\r\nCAT 1\r\n";
  EXPECT_EQ(ReadWholeFile(dir / "out.obs"),
            "NOM (433) Eros\r\nFIS 000433\r\n" + block + "NOM 1998AB12\r\nFIS 98a12b\r\n" + block +
                " 1 1 20010401.00000 T 14.300\r\n");
  std::filesystem::remove_all(dir);
}

TEST(FormConversion, BlankBeforeTheKeywordIsNotPartOfTheName) {
  const std::filesystem::path dir = MakeScratchDirectory();
  WriteWholeFile(dir / "in.txt", "   NOM Ceres\n");
  ConsoleCaptureBegin();
  ConvertObservationFormat("DV", (dir / "in.txt").string(), (dir / "out.obs").string(), 1, 1, 0);
  // A name without measurements still gets its own console line before the notice.
  EXPECT_EQ(ConsoleCaptureEnd(), "-> Ceres - 0ceres\nAucune mesure convertie de " +
                                     (dir / "in.txt").string() + "\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
