// The example pictures of every input kind converted as a user would, in one command: the PCX
// files through a wildcard, the others through a response file; then every GIF decoded by Pillow, an
// independent decoder, and compared with the pattern the pictures were drawn from.
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_files.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(ExamplePictures, ConvertThroughWildcardAndResponseFileAndDecodeWithPillow) {
  const fs::path dir = fs::temp_directory_path() / ("ranvex_example_pictures_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path source = fs::path(SOURCE_DIR) / "examples" / "pictures";
  for (const auto& entry : fs::directory_iterator(source))
    fs::copy_file(entry.path(), dir / entry.path().filename());

  std::string output;
  ASSERT_EQ(RunCommand("cd " + dir.string() + " && " PROGRAM_PATH " '*.pcx' @pictures.rsp", output),
            0) << output;
  for (const char* name : {"NEBULA.PCX", "PLANETS.PCX", "SATURN.PIC", "RINGS.PIC", "MOON.SHP",
                           "COMET.SHP", "CGA.BSV", "HERCULES.BSV"}) {
    EXPECT_NE(output.find(std::string(name) + "  Loading...  Saving...  Done.\r\n"),
              std::string::npos) << name << "\n" << output;
  }

  if (RunCommand("/usr/bin/python3 -c 'import PIL'", output) != 0)
    GTEST_SKIP() << "Pillow is not installed (apt-get install python3-pil)";
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + (source / "check_gifs.py").string() + " " +
                           dir.string(), output), 0) << output;
  if (!HasFailure()) fs::remove_all(dir);
}
