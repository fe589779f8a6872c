// The console of palvenor, in place of the MS-DOS text console.
//
// Everything the program writes to the console is CP437 text; it goes to standard output
// transcoded to UTF-8. Clearing the screen and placing the cursor write ANSI sequences only when
// standard output is a terminal. Keys and lines come from standard input: a terminal is read raw
// and without echo, a pipe or file byte by byte, so batch runs and tests feed their answers.
// Tests can capture the output (as CP437) and feed the input from memory.
#pragma once

#include <string>
#include <string_view>

void ConsoleInit();
void ConsoleWrite(std::string_view cp437Text);
void ConsoleWriteLine(std::string_view cp437Text = {});  // the text and a line end (LF)
// On a terminal: clears the screen. Otherwise a line end stands for it, unless nothing has been
// written yet or the output already stands at the start of a line, so that a redirected report
// does not run the texts before and after together.
void ConsoleClearScreen();
// Where standard output is not a terminal: a line end unless the output stands at the start of
// a line (or is still empty), so that the next text begins a line of its own. Nothing on a
// terminal, where the screen layout decides.
void ConsoleStartLine();
void ConsoleGotoXY(int column, int row);  // 1-based, as on the DOS console
bool ConsoleIsTerminal();                 // standard output is a terminal
// True when a key is waiting; never blocks. End of input is "no key".
bool ConsoleKeyPressed();
// One key (a byte), read without echo; -1 at the end of the input.
int ConsoleReadKey();
// One line of input without its line end, as CP437; false at the end of the input.
bool ConsoleReadLine(std::string& line);

// Asks a yes/no question: writes the question (on a line of its own in a redirected report), reads keys until 'O' or 'N' (upper-cased) and
// returns it; the end of the input answers 'N'. The caller writes the echo it needs.
char AskYesNo(std::string_view question);

// For tests: collect the output instead of writing it, and read the input from memory.
void ConsoleCaptureBegin();
std::string ConsoleCaptureEnd();          // the CP437 text written since ConsoleCaptureBegin
void ConsoleFeedInput(std::string_view bytes);  // following reads take these bytes, then end
void ConsoleUseStandardInput();
