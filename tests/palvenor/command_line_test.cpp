// The command line of palvenor: switches, the observation file, the selector and /FORM=.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "palvenor/run/command_line.h"
#include "palvenor/io/console.h"
#include "palvenor/records/records.h"

namespace {

// Everything one call of ParseCommandLine leaves behind: its return value, the two records it
// fills through references, and the text it wrote to the console. Parse below makes one from a
// list of arguments, starting from fresh records, and the tests compare its members with what the
// switches, the file name, the selector and /FORM= should give. No state passes from one Parse to
// the next through these records, so a test may call it many times in a row.
struct ParseResult {
  CommandLineOutcome outcome;
  RunOptions options;
  ObjectInfo object;
  std::string console;
};

// The arguments are taken by value because argv needs pointers to writable characters. They point
// into the strings of this copy, which must not grow or be reassigned until ParseCommandLine has
// returned. The program name takes argv[0], so the count passed is one more than the number of
// arguments. No null pointer closes the array: the callee has to go by the count.
ParseResult Parse(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  std::string program = "palvenor";
  argv.push_back(program.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  ParseResult result{CommandLineOutcome::kGoOn, RunOptions{}, ObjectInfo{}, {}};
  // A name that is not empty, so that the test of "/cr" can see it being cleared.
  result.object.outputName = "stem";
  // The capture encloses just the parse, so console holds what the parser printed and nothing
  // else.
  ConsoleCaptureBegin();
  result.outcome = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), result.options,
                                    result.object);
  result.console = ConsoleCaptureEnd();
  return result;
}

}  // namespace

TEST(ParseCommandLine, Defaults) {
  const ParseResult r = Parse({});
  EXPECT_EQ(r.outcome, CommandLineOutcome::kGoOn);
  EXPECT_EQ(r.options.observationFile, "palvenor.obs");
  EXPECT_EQ(r.options.selectedNumber, 0);
  EXPECT_EQ(r.options.selectorText, "");
  EXPECT_FALSE(r.options.autoMode);
  EXPECT_TRUE(r.options.plotTexts);
  EXPECT_TRUE(r.options.modelCurve);
  EXPECT_TRUE(r.options.errorBars);
  EXPECT_FALSE(r.options.colour);
  EXPECT_EQ(r.options.pictureExtension, ".png");
  EXPECT_EQ(r.console, "");
}

TEST(ParseCommandLine, TogglesFlipAtEachOccurrence) {
  struct Case { const char* name; bool RunOptions::*setting; bool initial; };
  const Case cases[] = {
      {"/AUTO", &RunOptions::autoMode, false},   {"/HTML", &RunOptions::html, false},
      {"/HTML+", &RunOptions::htmlPlus, false},  {"/CONV", &RunOptions::conversionScripts, false},
      {"/INIT", &RunOptions::init, false},       {"/FINI", &RunOptions::fini, false},
      {"/TEXT", &RunOptions::plotTexts, true},   {"/CAJU", &RunOptions::modelCurve, true},
      {"/INCE", &RunOptions::errorBars, true},   {"/COUL", &RunOptions::colour, false},
      {"/CSV", &RunOptions::resultsTable, false}, {"/EXACT", &RunOptions::exactScan, false},
      {"/RACINES", &RunOptions::listStems, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lower = c.name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Parse({c.name}).options.*c.setting, !c.initial);
    EXPECT_EQ(Parse({lower}).options.*c.setting, !c.initial);
    EXPECT_EQ(Parse({c.name, lower}).options.*c.setting, c.initial);  // twice cancels
    EXPECT_EQ(Parse({c.name, c.name, c.name}).options.*c.setting, !c.initial);
    const ParseResult once = Parse({c.name});
    EXPECT_EQ(once.options.selectedNumber, 0);
    EXPECT_EQ(once.options.selectorText, "");
  }
}

TEST(ParseCommandLine, ExactComparisonOfSwitches) {
  // "/HTML" is a prefix of "/HTML+", so a comparison by prefix would set the wrong option, or
  // both.
  const ParseResult plus = Parse({"/html+"});
  EXPECT_TRUE(plus.options.htmlPlus);
  EXPECT_FALSE(plus.options.html);
  const ParseResult html = Parse({"/HTML"});
  EXPECT_TRUE(html.options.html);
  EXPECT_FALSE(html.options.htmlPlus);
  const ParseResult unknown = Parse({"/HTMLX"});  // no switch: the run ends
  EXPECT_EQ(unknown.outcome, CommandLineOutcome::kFailRun);
  EXPECT_FALSE(unknown.options.html);
}

TEST(ParseCommandLine, PictureExtensionAndOutputName) {
  EXPECT_EQ(Parse({"/GIF"}).options.pictureExtension, ".gif");
  EXPECT_EQ(Parse({"/gif", "/png"}).options.pictureExtension, ".png");
  EXPECT_EQ(Parse({"/PNG", "/GIF"}).options.pictureExtension, ".gif");
  EXPECT_EQ(Parse({"/SVG"}).options.pictureExtension, ".svg");
  EXPECT_EQ(Parse({"/svg", "/png"}).options.pictureExtension, ".png");  // the last one counts
  EXPECT_EQ(Parse({"/GIF", "/Svg"}).options.pictureExtension, ".svg");
  EXPECT_EQ(Parse({"/SVG"}).options.selectorText, "");
  // Parse presets the name to "stem"; the switch empties it and leaves no selector text.
  EXPECT_EQ(Parse({"/cr"}).object.outputName, "");
  EXPECT_EQ(Parse({"/cr"}).options.selectorText, "");
}

TEST(ParseCommandLine, ObservationFile) {
  EXPECT_EQ(Parse({"/FICH=Mes.Obs"}).options.observationFile, "Mes.Obs");
  EXPECT_EQ(Parse({"/fich=b.obs"}).options.observationFile, "b.obs");
  EXPECT_EQ(Parse({"/FICH=a.obs", "/FICH="}).options.observationFile, "a.obs");  // empty: ignored
  // The name is cut to 80 characters: of the 90 given, the last 10 are dropped.
  EXPECT_EQ(Parse({"/FICH=" + std::string(90, 'f')}).options.observationFile, std::string(80, 'f'));
  EXPECT_EQ(Parse({"/FICH=" + std::string("d\xC3\xA9j\xC3\xA0.obs")}).options.observationFile,
            "d\x82j\x85.obs");  // UTF-8 arguments come in as CP437
}

TEST(ParseCommandLine, ObjectSelector) {
  struct Case { std::vector<std::string> arguments; int32_t number; const char* text; };
  const Case cases[] = {
      {{"3"}, 3, ""},
      {{"65537"}, 65537, ""},                         // numbers are not cut to 16 bits
      {{"1000001"}, 1000001, ""},
      {{"eros"}, 0, "EROS"},
      {{"c\xC3\xA9r\xC3\xA8s"}, 0, "CERES"},         // UTF-8 accents fold too
      {{"c\x82r\x8As"}, 0, "CERES"},                  // CP437 argument
      {{"0"}, 0, "0"},                                // 0 is taken as a name
      {{"1.5"}, 0, "1.5"},                            // not an integer
      {{"eros", "12"}, 12, ""},                       // a later selector replaces an earlier one
      {{"12", "vesta"}, 0, "VESTA"},
      {{"abcdefghijklmnopqrstuvwxyz"}, 0, "ABCDEFGHIJKLMNOPQRSTU"},  // cut to 21
      {{"/AUTO", "ida", "/HTML"}, 0, "IDA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ParseResult r = Parse(c.arguments);
    EXPECT_EQ(r.options.selectedNumber, c.number);
    EXPECT_EQ(r.options.selectorText, c.text);
  }
}

TEST(ParseCommandLine, FormWithoutOutputShowsTheUsage) {
  // The literal is split after \x82 because a hexadecimal escape takes in all the hex digits that
  // follow, and "e" is one.
  const std::string usage =
      "/FORM=form,fentr\x82" "e,fsortie\nform=DVI xDVI xxDVI DVRRRR aJMAhmsVRRRRR\n";
  // Each of these lacks a part: both files, the output file, everything, or the form in front of
  // two files.
  for (const char* argument : {"/FORM=DVI", "/form=DVI,in.txt", "/FORM=", "/FORM=,in.txt,out.obs"}) {
    SCOPED_TRACE(argument);
    const ParseResult r = Parse({argument, "/AUTO"});
    EXPECT_EQ(r.outcome, CommandLineOutcome::kStopRun);
    EXPECT_EQ(r.console, usage);
    // "/AUTO" would have turned this on, as it is off by default.
    EXPECT_FALSE(r.options.autoMode);  // the arguments after it are not handled
  }
}

// An argument that begins with "/" or "-" and is no switch is said, every one of them, and the
// run ends before any other argument is handled: nothing is converted, asked or written. Other
// words select the object, kept as typed to be named when none is found.
TEST(ParseCommandLine, UnknownSwitchEndsTheRun) {
  struct Case { std::vector<std::string> arguments; const char* console; };
  const Case unknown[] = {
      {{"1", "/AUT"}, "Option inconnue: /AUT\n"},
      {{"/htmlx", "/AUTO"}, "Option inconnue: /htmlx\n"},
      {{"/"}, "Option inconnue: /\n"},
      {{"/d\xC3\xA9j\xC3\xA0"}, "Option inconnue: /d\x82j\x85\n"},  // as typed, in CP437
      {{"/FORM=DVI,in.txt,out.obs", "/X", "/AUTO", "/Y"}, "Option inconnue: /X\nOption inconnue: /Y\n"},
      // The dashes of other programs' options: the switch meant is named when there is one.
      {{"-auto", "1"}, "Option inconnue: -auto (les options s'\x82" "crivent avec /: /AUTO)\n"},
      {{"1", "--Html+"}, "Option inconnue: --Html+ (les options s'\x82" "crivent avec /: /HTML+)\n"},
      {{"-x"}, "Option inconnue: -x\n"},
      {{"-1"}, "Option inconnue: -1\n"},
      {{"--"}, "Option inconnue: --\n"},
  };
  for (const Case& c : unknown) {
    SCOPED_TRACE(c.arguments.front());
    const ParseResult r = Parse(c.arguments);
    EXPECT_EQ(r.outcome, CommandLineOutcome::kFailRun);
    EXPECT_EQ(r.console, c.console);
    EXPECT_FALSE(r.options.autoMode);
    EXPECT_FALSE(r.options.converted);
    EXPECT_EQ(r.options.selectedNumber, 0);
  }
  struct Known { std::vector<std::string> arguments; const char* typed; };
  const Known known[] = {
      {{"/auto", "/Html+", "/cr", "/gif", "/FICH=a.obs"}, ""},
      {{"Eros"}, "Eros"},
      {{"x-1"}, "x-1"},
      {{"12"}, "12"},
  };
  for (const Known& c : known) {
    SCOPED_TRACE(c.arguments.front());
    const ParseResult r = Parse(c.arguments);
    EXPECT_EQ(r.outcome, CommandLineOutcome::kGoOn);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.options.selectorArgument, c.typed);
  }
}

// --version, in any case, says the program's name and version and ends the run (status 0, the
// run's own); nothing else on the line is handled.
TEST(ParseCommandLine, VersionEndsTheRun) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, {"--VERSION", "/AUTO", "1"}}) {
    const ParseResult r = Parse(arguments);
    EXPECT_EQ(r.outcome, CommandLineOutcome::kStopRun);
    EXPECT_EQ(r.console, "palvenor 1.0\n");
    EXPECT_FALSE(r.options.autoMode);
    EXPECT_EQ(r.options.selectedNumber, 0);
  }
}
