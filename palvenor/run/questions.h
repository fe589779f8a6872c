// The yes/no questions of the run, answered on the keyboard or, in the automatic mode, by the
// program itself.
#pragma once

#include <string_view>

// Writes `question` (no line end) and returns 'O' or 'N'.
//   automatic        true in the automatic mode: no key is read, `automaticAnswer` is taken
//   automaticAnswer  'O' or 'N', the answer of the automatic mode
//   echo             true: the answer letter and a line end follow the question
// Keys other than O and N (in either case) are ignored; the end of the input answers 'N'.
char AskQuestion(std::string_view question, bool automatic, char automaticAnswer, bool echo);
