// The real ALCDEF files of examples/alcdef: byte-for-byte copies of the shared corpus's files
// (where the corpus is there), each converted and analysed as the README's example does it, from
// a folder of its own with the file named by its path in the repository.
#include <gtest/gtest.h>

#include "test_files.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(ExampleAlcdef, EachFileConvertsAndGivesAResult) {
  const fs::path examples = fs::path(SOURCE_DIR) / "examples/alcdef";
  const fs::path dir = ScratchDirectory("palvenor_example_alcdef_");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md") continue;
    SCOPED_TRACE(name);
    ++files;
    const fs::path original = fs::path(CORPUS_DIR) / "alcdef" / name;
    if (fs::exists(CORPUS_DIR)) {
      EXPECT_EQ(ReadFileBytes(entry.path()), ReadFileBytes(original));
    }
    std::string output;
    EXPECT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /ALCDEF='" +
                             entry.path().string() + "',x.obs </dev/null", output), 0) << output;
    EXPECT_EQ(output.rfind("-> (", 0), 0u) << output;
    if (name == "ALCDEF_999_Zachia.txt") {
      EXPECT_EQ(output.substr(0, output.find("\n\n")),
                "-> (999) Zachia - 000999\n"
                "Rien d'omis; 4 sessions, 126 mesures; erreurs + 0.010 mag en quadrature")
          << "the README's example";
    }
    EXPECT_EQ(RunCommand("cd '" + dir.string() + "' && '" PROGRAM_PATH "' /FICH=x.obs 1 /AUTO </dev/null",
                         output), 0) << output;
    EXPECT_NE(output.find("\nFiabilit\xC3\xA9: U="), std::string::npos) << output;
  }
  EXPECT_EQ(files, 3);
  if (!testing::Test::HasFailure()) fs::remove_all(dir);
}
