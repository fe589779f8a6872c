// The command line of tools/alcdef-batch: the usage asked for goes to the standard output with
// status 0; an unknown option names itself (in French, as every word of the batch) on the standard error, with the usage, status 2.
#include <gtest/gtest.h>

#include "test_files.h"

#include <string>

namespace {

// Runs the batch tool with `arguments`, its standard output and standard error apart.
int RunBatchTool(const std::string& arguments, std::string& out, std::string& err) {
  const std::filesystem::path dir = ScratchDirectory("palvenor_batch_command_line_");
  std::string ignored;
  const int status = RunCommand("(cd '" + dir.string() + "' && PALVENOR='" PROGRAM_PATH "' '" SOURCE_DIR
                                "/tools/alcdef-batch' " + arguments + " >out.txt 2>err.txt)",
                                ignored);
  out = ReadFileBytes(dir / "out.txt");
  err = ReadFileBytes(dir / "err.txt");
  std::filesystem::remove_all(dir);
  return status;
}

TEST(AlcdefBatchCommandLine, HelpGoesToTheOutputAndUnknownOptionsFail) {
  for (const char* help : {"--help", "-h", "in -o out --help"}) {
    SCOPED_TRACE(help);
    std::string out, err;
    EXPECT_EQ(RunBatchTool(help, out, err), 0);
    EXPECT_EQ(out.rfind("Analyse tous les fichiers ALCDEF d'un ou plusieurs dossiers", 0), 0u) << out;
    EXPECT_NE(out.find("--resume"), std::string::npos);
    EXPECT_EQ(err, "");
  }
  std::string out, err;
  EXPECT_EQ(RunBatchTool("--bogus", out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.rfind("alcdef-batch: option inconnue --bogus\n", 0), 0u) << err;
}

}  // namespace
