// The yes/no questions of the run: keys, automatic answers and echo.
#include <gtest/gtest.h>

#include <string>

#include "palvenor/run/questions.h"
#include "palvenor/io/console.h"

TEST(AskQuestion, KeysAutomaticAnswersAndEcho) {
  struct Case {
    const char* keys;
    bool automatic;
    char automaticAnswer;
    bool echo;
    char want;
    const char* console;
  };
  const Case cases[] = {
      {"o", false, 'N', true, 'O', "Q ?: O\n"},
      {"N", false, 'O', true, 'N', "Q ?: N\n"},
      {"xy1 n", false, 'O', true, 'N', "Q ?: N\n"},  // other keys are ignored, not echoed
      {"", false, 'O', true, 'N', "Q ?: N\n"},       // end of input answers N
      {"O", false, 'N', false, 'O', "Q ?: "},        // no echo
      {"N", true, 'O', true, 'O', "Q ?: O\n"},       // automatic: no key is read
      {"", true, 'N', false, 'N', "Q ?: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.keys << "\" " << c.automatic);
    ConsoleFeedInput(c.keys);
    ConsoleCaptureBegin();
    EXPECT_EQ(AskQuestion("Q ?: ", c.automatic, c.automaticAnswer, c.echo), c.want);
    EXPECT_EQ(ConsoleCaptureEnd(), c.console);
  }
  ConsoleFeedInput("O");
  AskQuestion("Q ?: ", true, 'N', false);
  ConsoleCaptureBegin();
  EXPECT_EQ(AskQuestion("R ?: ", false, 'N', false), 'O');  // the key was left for this one
  ConsoleCaptureEnd();
  ConsoleUseStandardInput();
}
