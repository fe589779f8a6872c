// /FORM= end to end: the built palvenor converts a foreign file with two objects, a FMT and two
// CST lines in a temporary directory; the output is compared byte for byte with
// formconv/two_objects_expected.obs (checked by hand against the column rules: 2452001.6 is
// 2001 April 2.1, 23:59:59 is 0.99999 of a day, 7.512 - 8.000 = -0.488), then read back by the
// observation file reader and every measurement compared with the values of the input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formconv_scratch.h"
#include "palvenor/astro/calendar.h"
#include "palvenor/measurements/observation_reader.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(SOURCE_DIR) / "tests/palvenor/formconv";

struct Expected {
  double time;       // Julian day of the input line
  double magnitude;  // magnitude of the input line, less its comparison star
  double sigma;      // the input's error, 0.02 (the reader's default) when none
  int symbol, packet;
  char flag;
};

constexpr double kHour = 1.0 / 24, kMinute = 1.0 / 1440, kSecond = 1.0 / 86400;

// Reads object `number` of the observation file `bytes` into the run-wide records.
void ReadBack(const std::string& bytes, int number) {
  ResetRunRecords();
  CreateObservationStore(observationStore);
  runOptions.selectedNumber = static_cast<uint16_t>(number);
  ConsoleCaptureBegin();
  ReadObservationText(bytes);
  ConsoleCaptureEnd();
}

void ExpectStore(const Expected* expected, int count) {
  ASSERT_EQ(observationStore.count, count);
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE(k + 1);
    const Observation& o = observationStore.observation[k + 1];
    EXPECT_NEAR(o.time, expected[k].time, 0.5e-5 + 1e-9);  // the date is written with 5 decimals
    EXPECT_NEAR(o.magnitude, expected[k].magnitude, 0.0005 + 1e-6);
    EXPECT_NEAR(o.sigma, expected[k].sigma, 1e-6);
    EXPECT_EQ(o.symbol, expected[k].symbol);
    EXPECT_EQ(o.packetKey, expected[k].packet);
    EXPECT_EQ(o.flag, expected[k].flag);
  }
}

TEST(FormConversionEndToEnd, ConvertsAndReadsBack) {
  const std::filesystem::path dir = MakeScratchDirectory();
  std::filesystem::copy_file(kFixtures / "two_objects.txt", dir / "two_objects.txt");
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH
                              "' /FORM=DVI,two_objects.txt,out.obs > console.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string console = ReadWholeFile(dir / "console.txt");
  EXPECT_NE(console.find("-> (433) Eros - 000433\n-> Ceres - 0ceres\n"), std::string::npos);
  const std::string output = ReadWholeFile(dir / "out.obs");
  EXPECT_EQ(output, ReadWholeFile(kFixtures / "two_objects_expected.obs"));

  const Expected eros[] = {
      {2452000.51234, 11.234, 0.008, 1, 1, 'T'},
      {2452000.52345, 11.301, 0.009, 1, 1, 'T'},
      {2452001.60000, 11.287, 0.02, 2, 1, 'T'},
  };
  ReadBack(output, 1);
  EXPECT_EQ(objectInfo.name, "(433) Eros");
  EXPECT_EQ(objectInfo.outputName, "000433");
  ExpectStore(eros, 3);

  const Expected ceres[] = {
      {JulianDay(2001, 3, 15) + 22 * kHour + 30 * kMinute, 7.512 - 8.000, 0.02, 1, 1, 'A'},
      {JulianDay(2001, 3, 16) + 1 * kHour + 15 * kMinute + 30 * kSecond, 7.498 - 8.000, 0.02, 1,
       1, 'A'},
      {JulianDay(2001, 3, 17) + 23 * kHour + 59 * kMinute + 59 * kSecond, 7.505 - 7.990, 0.02, 1,
       2, 'A'},
  };
  ReadBack(output, 2);
  EXPECT_EQ(objectInfo.name, "Ceres");
  EXPECT_EQ(observerTable.count, 1);
  EXPECT_EQ(observerTable.names[1], "Anne Martin");
  ExpectStore(ceres, 3);
  std::filesystem::remove_all(dir);
}

TEST(FormConversionEndToEnd, UsageWithoutOutputName) {
  const std::filesystem::path dir = MakeScratchDirectory();
  const std::string command =
      "cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FORM=DVI > console.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 2);  // a usage error
  EXPECT_EQ(ReadWholeFile(dir / "console.txt"),
            "/FORM=form,fentr\xC3\xA9" "e,fsortie\nform=DVI xDVI xxDVI DVRRRR aJMAhmsVRRRRR\n");
  std::filesystem::remove_all(dir);
}

// A form that reads no date or no magnitude is named, and nothing is written; the names of a
// foreign file reach the observation file as text, not markup.
TEST(FormConversionEndToEnd, UnknownFormIsNamedAndNamesAreText) {
  const std::filesystem::path dir = MakeScratchDirectory();
  std::ofstream(dir / "in.txt", std::ios::binary)
      << "NOM Tom & <Jerry>\nMES <i>Moi\n2452001.6 14.2 0.01\n2452001.7 14.3 0.01\n";
  for (const char* form : {"QZ", "DI", "VI"}) {
    SCOPED_TRACE(form);
    const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FORM=" + form +
                                ",in.txt,out.obs > console.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadWholeFile(dir / "console.txt"),
              std::string("Forme inconnue: ") + form +
                  " (il faut une date, D ou A M J, et une magnitude, V ou v)\n"
                  "form=DVI xDVI xxDVI DVRRRR aJMAhmsVRRRRR\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.obs"));
  }
  const std::string command = "cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FORM=DVI,in.txt,out.obs > console.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(dir / "console.txt");
  const std::string obs = ReadWholeFile(dir / "out.obs");
  EXPECT_NE(obs.find("NOM Tom &amp; &lt;Jerry&gt;\r\n"), std::string::npos) << obs;
  EXPECT_NE(obs.find("MES &lt;i&gt;Moi\r\n"), std::string::npos) << obs;
  EXPECT_EQ(obs.find('<'), std::string::npos) << obs;
  std::filesystem::remove_all(dir);
}

}  // namespace
