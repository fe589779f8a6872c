// The console of palvenor on a Unix terminal or on redirected standard streams.
//
// Output: CP437 text transcoded to UTF-8 on standard output. Input: raw bytes of standard input
// (file descriptor 0), read without the C library's buffering so that single keys and lines mix
// freely. On a terminal single keys are read in non-canonical mode without echo; typed lines are
// read in the terminal's normal mode. One byte read ahead by the key-pressed test waits in
// `pendingKey` for the next read.
#include "palvenor/io/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "palvenor/io/cp437.h"

namespace {

struct ConsoleState {
  bool capturing = false;
  std::string captured;          // CP437 output while capturing
  bool feeding = false;          // input comes from `fed` instead of standard input
  std::string fed;
  std::size_t fedPosition = 0;
  int pendingKey = -2;           // -2: none; -1: end of input seen; else a byte
  bool atLineStart = true;       // nothing written yet, or the last text ended with a line end
  bool terminalSaved = false;
  termios savedTerminal{};
};

ConsoleState console;

void RestoreTerminal() {
  if (console.terminalSaved) ::tcsetattr(0, TCSANOW, &console.savedTerminal);
}

// Switches the terminal to single-key reads without echo; `wait` decides whether a read blocks.
void EnterKeyMode(bool wait) {
  if (!console.terminalSaved) {
    if (::tcgetattr(0, &console.savedTerminal) != 0) return;
    console.terminalSaved = true;
    std::atexit(RestoreTerminal);
  }
  termios raw = console.savedTerminal;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_cc[VMIN] = wait ? 1 : 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
}

// One byte of input: -1 at the end of the input.
int ReadByte(bool wait) {
  if (console.pendingKey != -2) {
    const int key = console.pendingKey;
    if (key != -1) console.pendingKey = -2;
    return key;
  }
  if (console.feeding) {
    if (console.fedPosition >= console.fed.size()) return -1;
    return static_cast<unsigned char>(console.fed[console.fedPosition++]);
  }
  std::fflush(stdout);
  unsigned char byte = 0;
  const ssize_t n = ::read(0, &byte, 1);
  (void)wait;
  if (n == 1) return byte;
  console.pendingKey = -1;
  return -1;
}

}  // namespace

void ConsoleInit() {
  // Standard output stays fully buffered when redirected; a terminal sees each line at once.
  if (ConsoleIsTerminal()) std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

bool ConsoleIsTerminal() { return !console.capturing && ::isatty(1); }

void ConsoleWrite(std::string_view cp437Text) {
  if (cp437Text.empty()) return;
  console.atLineStart = cp437Text.back() == '\n';
  if (console.capturing) {
    console.captured.append(cp437Text);
    return;
  }
  const std::string utf8 = Cp437ToUtf8(cp437Text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void ConsoleWriteLine(std::string_view cp437Text) {
  ConsoleWrite(cp437Text);
  ConsoleWrite("\n");
}

void ConsoleClearScreen() {
  if (ConsoleIsTerminal()) {
    std::fputs("\x1b[2J\x1b[H", stdout);
    console.atLineStart = true;
  } else {
    ConsoleStartLine();
  }
}

void ConsoleStartLine() {
  if (!ConsoleIsTerminal() && !console.atLineStart) ConsoleWrite("\n");
}

void ConsoleGotoXY(int column, int row) {
  if (ConsoleIsTerminal()) std::printf("\x1b[%d;%dH", row, column);
}

bool ConsoleKeyPressed() {
  if (console.pendingKey == -1) return false;
  if (console.pendingKey >= 0) return true;
  if (console.feeding) return console.fedPosition < console.fed.size();
  const bool terminal = ::isatty(0);
  if (terminal) EnterKeyMode(false);
  pollfd request{0, POLLIN, 0};
  bool ready = ::poll(&request, 1, 0) > 0 && (request.revents & (POLLIN | POLLHUP));
  if (ready) {
    unsigned char byte = 0;
    const ssize_t n = ::read(0, &byte, 1);
    console.pendingKey = n == 1 ? byte : -1;
    ready = n == 1;
  }
  if (terminal) RestoreTerminal();
  return ready;
}

int ConsoleReadKey() {
  const bool terminal = !console.feeding && console.pendingKey == -2 && ::isatty(0);
  if (terminal) EnterKeyMode(true);
  const int key = ReadByte(true);
  if (terminal) RestoreTerminal();
  return key;
}

bool ConsoleReadLine(std::string& line) {
  line.clear();
  int byte = ReadByte(true);
  if (byte == -1) return false;
  while (byte != -1 && byte != '\n') {
    if (byte != '\r') line += static_cast<char>(byte);
    byte = ReadByte(true);
  }
  line = IncomingText(line);
  return true;
}

char AskYesNo(std::string_view question) {
  ConsoleStartLine();
  ConsoleWrite(question);
  for (;;) {
    const int key = ConsoleReadKey();
    if (key == -1) return 'N';  // no more input: the safe answer, never a loop
    if (key == 'o' || key == 'O') return 'O';
    if (key == 'n' || key == 'N') return 'N';
  }
}

void ConsoleCaptureBegin() {
  console.capturing = true;
  console.captured.clear();
  console.atLineStart = true;
}

std::string ConsoleCaptureEnd() {
  console.capturing = false;
  return std::move(console.captured);
}

void ConsoleFeedInput(std::string_view bytes) {
  console.feeding = true;
  console.fed.assign(bytes);
  console.fedPosition = 0;
  console.pendingKey = -2;
}

void ConsoleUseStandardInput() {
  console.feeding = false;
  console.fed.clear();
  console.fedPosition = 0;
  console.pendingKey = -2;
}
