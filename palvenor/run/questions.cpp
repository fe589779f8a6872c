// The yes/no questions of the run.
#include "palvenor/run/questions.h"

#include <string>

#include "palvenor/io/console.h"

char AskQuestion(std::string_view question, bool automatic, char automaticAnswer, bool echo) {
  char answer = automaticAnswer;
  if (automatic) {
    // In automatic mode TakeOrAskPeriod leaves its line open; without this the next question would
    // run on from it.
    ConsoleStartLine();
    ConsoleWrite(question);
  } else {
    answer = AskYesNo(question);
  }
  // Without echo no line end is written here, so FitPossible writes one before its message.
  if (echo) ConsoleWriteLine(std::string(1, answer));
  return answer;
}
