// The update run's options: every option's effect and value checks, and
// the run up to the conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/convert_captures.h"
#include "convert/conversion.h"
#include "convert/services.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "platform/dos.h"
#include "platform/kit/kit.h"
#include "support/temp_dir.h"
#include "update/run_options.h"
#include "update/run_state.h"
#include "update/update_support.h"

namespace {

using namespace update;

using updatetest::Args;  // an argument list as the program receives it

// Settings, conversion state and run context are global to the process, so they are reset both
// before and after each test. Tests set core::gConfig for the state before the options and check
// settings_ and locals_ for the state after them.
class RunOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
    core::ResetConfig();
    convert::ResetConversion();
    core::CurrentRun() = core::RunContext();
    // The tests use relative file names, which resolve in this temporary directory.
    dir_.Enter();
  }
  void TearDown() override {
    core::ResetConfig();
    convert::ResetConversion();
    core::CurrentRun() = core::RunContext();
  }

  // Reads the options and gives what they printed (the kit is down, so the
  // run console writes to standard output).
  std::string Read(std::vector<std::string> args, OptionsEnd expectedEnd = OptionsEnd::kRun) {
    Args a(std::move(args));
    // The run's copy of the settings, as the update run makes it.
    settings_ = core::gConfig;
    testing::internal::CaptureStdout();
    // The options go into settings_, copied afresh from gConfig on each call. What an earlier Read
    // left in settings_ therefore does not carry over to the next one.
    locals_ = ReadRunOptions(a.argc(), a.argv(), settings_);
    OptionsEnd end = locals_.end;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(int(expectedEnd), int(end));
    return out;
  }

  testsupport::TempDir dir_;
  core::Config settings_;
  RunOptions locals_;
};

// One value given to a counting option: the setting expected afterwards, and whether message 36900
// is expected.
struct CountCase {
  std::vector<std::string> args;
  int16_t value;
  bool complains;
};

TEST_F(RunOptionsTest, AverageDaysAndPercentNeedANumberOfOneOrMore) {
  // A missing value, 0, a negative number or text gives 50 and the message. 99999 does not fit an
  // int16_t and becomes 32767 without a message.
  const CountCase cases[] = {
      {{"-N", "20"}, 20, false}, {{"-N", "0"}, 50, true},  {{"-N"}, 50, true},
      {{"-N", "x"}, 50, true},   {{"-N", "-3"}, 50, true}, {{"-N", "99999"}, 32767, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
    for (char letter : {'N', 'C'}) {
      core::ResetConfig();
      // A copy is needed because the next line rewrites the option letter: each row written with
      // -N is run again as -C.
      std::vector<std::string> args = c.args;
      args[0][1] = letter;
      std::string out = Read(args);
      int16_t got = letter == 'N' ? settings_.averageVolumeDays : settings_.averageChangePctg;
      EXPECT_EQ(c.value, got);
      // The whole output is compared, so a refused value must print exactly one message and an
      // accepted one nothing.
      EXPECT_EQ(c.complains ? core::FormatMessage(36900, letter) : "", out);
    }
  }
}

TEST_F(RunOptionsTest, LineFormatDigitOrFormatFile) {
  EXPECT_EQ("", Read({"-f", "2"}));
  EXPECT_EQ(2, settings_.asciiOutputFormat);
  EXPECT_EQ(core::FormatMessage(36899, 'f'), Read({"-f", "0"}));
  EXPECT_EQ(0, settings_.asciiOutputFormat);
  // Starting from 3 shows that a missing value sets the format to 0 and does not keep the
  // configured one.
  core::gConfig.asciiOutputFormat = 3;
  EXPECT_EQ(core::FormatMessage(36899, 'f'), Read({"-f"}));
  EXPECT_EQ(0, settings_.asciiOutputFormat);

  // The name is written in lower case without its extension being given later: MYFMT has to gain
  // .FMT and still find this file.
  dir_.Write("myfmt.fmt", "TYPE = CSV\nSYMBOL = 1\nCLOSE = 2\n");
  EXPECT_EQ("", Read({"-f", "MYFMT"}));
  EXPECT_STREQ("MYFMT.FMT", settings_.formatFile);
  EXPECT_EQ(convert::FormatType::kCsv, convert::CurrentFormat().type);  // found whatever its case
  EXPECT_EQ(2, convert::CurrentFormat().fieldCount);
  // A name that has an extension keeps it. The test creates no other.txt, yet the name is still
  // stored.
  Read({"-f", "other.txt"});
  EXPECT_STREQ("other.txt", settings_.formatFile);
}

TEST_F(RunOptionsTest, FormatNinetyNineColumnAndSymbol) {
  // The option takes two values here, the column and then the symbol.
  Read({"-c", "3", "SPX"});
  EXPECT_EQ(3, locals_.format99Column);
  EXPECT_TRUE(locals_.haveFormat99Symbol);
  EXPECT_EQ("SPX", locals_.format99Symbol);

  // Column 0 is refused with a message, and no symbol is recorded.
  EXPECT_EQ(core::FormatMessage(36899, 'c'), Read({"-c", "0"}));
  EXPECT_EQ(0, locals_.format99Column);
  EXPECT_FALSE(locals_.haveFormat99Symbol);

  // A value that is not a number is taken as a format file name, completed with .FMT, and the
  // column becomes 1.
  Read({"-c", "LONGER"});
  EXPECT_STREQ("LONGER.FMT", settings_.formatFile);
  EXPECT_EQ(1, locals_.format99Column);
}

TEST_F(RunOptionsTest, HundredsOnlyWhenVerificationIsAlreadyOn) {
  // -H looks at verification as it stands when -H is read. Here -v comes later, so -H has no
  // effect although verification ends up on.
  Read({"-H", "-v"});
  EXPECT_FALSE(locals_.volumeInHundreds);
  EXPECT_EQ(1, settings_.fullFileVerify);
  core::ResetConfig();
  Read({"-v", "-H"});
  EXPECT_TRUE(locals_.volumeInHundreds);
}

TEST_F(RunOptionsTest, ConvertedFileOptions) {
  // Saving is turned off first so that the 1 checked below can only come from the option.
  core::gConfig.saveAsciiOutput = 0;
  Read({"-a", "OUT.PRN"});
  EXPECT_EQ("OUT.PRN", locals_.convertedName);
  EXPECT_EQ(1, settings_.saveAsciiOutput);
  EXPECT_EQ(0, settings_.investextOutput);

  core::ResetConfig();
  // -A names the converted file as -a does, but turns on the Investext output as well.
  Read({"-A", "INV.PRN"});
  EXPECT_EQ("INV.PRN", locals_.convertedName);
  EXPECT_EQ(1, settings_.investextOutput);
  EXPECT_EQ(1, settings_.saveAsciiOutput);

  core::ResetConfig();
  core::gConfig.saveAsciiOutput = 0;
  // -I takes no value: it selects line format 9 and turns saving on by itself.
  Read({"-I"});
  EXPECT_EQ(9, settings_.asciiOutputFormat);
  EXPECT_EQ(1, settings_.saveAsciiOutput);

  // A missing value leaves the name alone instead of reading past the list.
  core::ResetConfig();
  Read({"-a"});
  EXPECT_EQ("", locals_.convertedName);
}

TEST_F(RunOptionsTest, DownloadTakesOneDigitAndAlwaysItsValue) {
  Read({"-D", "1"});
  EXPECT_EQ(1, locals_.downloadService);
  // Only the first digit counts, so 12 selects service 1.
  Read({"-D", "12"});
  EXPECT_EQ(1, locals_.downloadService);
  // The bad value x is used up and gives -1, and reading goes on with -u.
  Read({"-D", "x", "-u"});
  EXPECT_EQ(-1, locals_.downloadService);
  EXPECT_TRUE(locals_.updateAfterDownload);
  Read({"-D", "-x"});  // "-x" is the value, used up
  EXPECT_EQ(-1, locals_.downloadService);
  EXPECT_FALSE(locals_.convertOnly);
  Read({"-D"});
  EXPECT_EQ(-1, locals_.downloadService);
}

TEST_F(RunOptionsTest, TheCaptureArgumentEndsTheOptions) {
  // -x stands before the capture name and takes effect. -r and -v stand after it, so their
  // settings stay 0.
  Read({"-x", "CAPTURE.TXT", "-r", "-v"});
  EXPECT_TRUE(locals_.capture);
  EXPECT_TRUE(locals_.convertOnly);
  EXPECT_STREQ("CAPTURE.TXT", settings_.rawQuoteFile);
  EXPECT_EQ(0, settings_.onlyCreateRpts);
  EXPECT_EQ(0, settings_.fullFileVerify);

}

// Paths given on the command line are used whole (a capture cut to 41
// characters once converted "1221A-OLD.C" instead of "1221A-OLD.CIS");
// one too long for any path is refused and ends the run, rather than the
// run going on with the configured capture, directory or format.
TEST_F(RunOptionsTest, PathsAreUsedWholeOrTheRunStops) {
  // The three paths are longer than 41, 200 and 300 characters but within the limit, so each must
  // come through uncut.
  std::string capture = "/some/long/folder/for/the/captures/of/this/month/1221A-OLD.CIS";
  std::string dir = "/home/someone/MetaStock/data/of/the/long/named/folder/" + std::string(200, 'd');
  std::string format = std::string(300, 'f') + "/MINE";
  Read({"-d", dir, "-f", format, capture});
  EXPECT_EQ(capture, settings_.rawQuoteFile);
  EXPECT_EQ(dir, settings_.dataDir[0]);
  EXPECT_EQ(format + ".FMT", settings_.formatFile);

  // Three characters more than kPathCell. The -c case below is built differently: its name has
  // kPathCell - 2 characters and passes the limit only when .FMT adds four.
  std::string tooLong = "/q/" + std::string(core::kPathCell, 'x');
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{tooLong}, "The capture file name is longer than 4095 characters (/q/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...); the run stops\n"},
      {{"-d", tooLong, "X.CIS"}, "The path given with -d is longer than 4095 characters (/q/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...); the run stops\n"},
      {{"-f", tooLong}, "The path given with -f is longer than 4095 characters (/q/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...); the run stops\n"},
      {{"-c", std::string(core::kPathCell - 2, 'c')}, "The path given with -c is longer than 4095 characters (cccccccccccccccccccccccccccccccccccccccc...); the run stops\n"},
  };
  for (const Case& c : cases) {
    core::ResetConfig();
    // These stand for an earlier configuration. The checks below show that a refused path leaves
    // them as they were and sets no capture.
    std::strcpy(core::gConfig.rawQuoteFile, "CONFIGURED.CIS");
    std::strcpy(core::gConfig.dataDir[0], "/configured");
    EXPECT_EQ(c.said, Read(c.args, OptionsEnd::kRefused)) << c.args[0];
    EXPECT_STREQ("CONFIGURED.CIS", settings_.rawQuoteFile);
    EXPECT_STREQ("/configured", settings_.dataDir[0]);
    EXPECT_STREQ("", settings_.formatFile);
    EXPECT_FALSE(locals_.capture);
  }
}

TEST_F(RunOptionsTest, FlagsAndTheirConfigurationVariables) {
  std::string out = Read({"-!", "-s", "-rUN", "-u", "-x", "-d", "/data/one"});
  EXPECT_EQ("Debug flag set\n", out);  // plain lines without a screen
  EXPECT_TRUE(locals_.debug);  // the run makes it the program's (UpdateRun)
  EXPECT_EQ(1, settings_.skipMissingSymbols);
  EXPECT_EQ(1, settings_.onlyCreateRpts);  // only the letter after "-" counts
  EXPECT_TRUE(locals_.updateAfterDownload);
  EXPECT_TRUE(locals_.convertOnly);
  EXPECT_STREQ("/data/one", settings_.dataDir[0]);
  Read({"-S"});
  EXPECT_EQ(0, settings_.skipMissingSymbols);
}

TEST_F(RunOptionsTest, HelpSummaryAndUnknownLetters) {
  // For -h the reader prints nothing and only returns kHelp; the help text itself appears when the
  // whole run is tested below. An unknown letter ends the same way but prints message 36901 first.
  EXPECT_EQ("", Read({"-h", "-v"}, OptionsEnd::kHelp));
  EXPECT_EQ(0, settings_.fullFileVerify);  // nothing after it is read
  EXPECT_EQ(core::FormatMessage(36901, 'q'), Read({"-q"}, OptionsEnd::kHelp));
  Read({"-p", "/data/two"}, OptionsEnd::kSummary);
  EXPECT_EQ("/data/two", locals_.summaryDirectory);
  // Without a value the summary directory falls back to the text "1".
  Read({"-p"}, OptionsEnd::kSummary);
  EXPECT_EQ("1", locals_.summaryDirectory);
}

// ---- the run itself ----

using updatetest::gEndCode;

// Runs the whole update, not just the option reader. Run gives the returned result, while gEndCode
// shows whether the program was ended and with what code.
class UpdateRunTest : public RunOptionsTest {
 protected:
  void SetUp() override {
    RunOptionsTest::SetUp();
    // No test here expects the program to end with -1, so a value still at -1 means that the run
    // returned to its caller.
    gEndCode = -1;
    dos::DateTime now{};
    // The capture's dates have only month and day. With the clock at 30 November 1992, its 11/27
    // becomes 921127 in the converted file.
    now.year = 1992;
    now.month = 11;
    now.day = 30;
    now.hour = 18;
    dos::SetFakeClock(&now);
  }
  void TearDown() override {
    // The clock is shared by the process, so it must not stay set for later tests.
    dos::SetFakeClock(nullptr);
    RunOptionsTest::TearDown();
  }
  int16_t Run(std::vector<std::string> args, std::string* out = nullptr) {
    Args a(std::move(args));
    testing::internal::CaptureStdout();
    int16_t result = updatetest::RunToItsEnd(a.argc(), a.argv());
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return result;
  }
  void WriteCapture(const std::string& name) {
    dir_.Write(name,
               " Ticker   Volume      High       Low      Last     Change    Update\n"
               " IBM            100        62        60        61     +0.25   11/27\n");
  }
};

TEST_F(UpdateRunTest, ConvertOnlyReturnsTheConversionsStatus) {
  WriteCapture("CAP.TXT");
  std::string out;
  EXPECT_EQ(0, Run({"-f", "2", "-x", "CAP.TXT"}, &out));
  // Format 2 puts the fields in another order than the capture: symbol, date, high, low, last
  // price, volume.
  EXPECT_EQ("IBM,921127,62.000,60.000,61.000,100\r\n", dir_.Read("QRVASC.PRN"));
  EXPECT_STREQ("QRVASC.PRN", core::gConfig.asciiOutputFile);  // the empty name became the default
  EXPECT_EQ(std::string::npos, out.find("not available")) << out;
  EXPECT_EQ(-1, gEndCode);

  // The directory nodir does not exist, so the output cannot be created, and the conversion's
  // status comes back as the run's result.
  EXPECT_EQ(convert::kOutputNotCreated, Run({"-a", "nodir/X.PRN", "-x", "CAP.TXT"}));
}

TEST_F(UpdateRunTest, NamedConvertedFile) {
  WriteCapture("CAP.TXT");
  EXPECT_EQ(0, Run({"-a", "OUT.PRN", "-f", "4", "-x", "CAP.TXT"}));
  EXPECT_EQ("IBM,61.000\r\n", dir_.Read("OUT.PRN"));
}

// The converted quotes are not in any data file: said, and 104.
TEST_F(UpdateRunTest, WithoutADataDirectoryTheRunConvertsThenStopsWithQuotesNotApplied) {
  WriteCapture("CAP.TXT");
  std::string out;
  EXPECT_EQ(104, Run({"CAP.TXT"}, &out));
  EXPECT_NE("", dir_.Read("QRVASC.PRN"));
  EXPECT_NE(std::string::npos, out.find(core::MessageText(36896))) << out;
  EXPECT_NE(std::string::npos, out.find(core::FormatMessage(40042, std::string("QRVASC.PRN")))) << out;
  EXPECT_FALSE(dos::StatFile("qrv.rpt").exists) << "the run stopped before the report";
  // This run names no capture, and the missing data directory still gives 104 and the same
  // message.
  EXPECT_EQ(104, Run({"-v"}, &out));
  EXPECT_NE(std::string::npos, out.find(core::MessageText(36896))) << out;
}

TEST_F(UpdateRunTest, HelpEndsTheProgramWithZeroAndAnUnknownOptionWithTwo) {
  std::string out;
  EXPECT_EQ(0, Run({"-h"}, &out));
  EXPECT_EQ(0, gEndCode);
  // Position 0 means that this message comes before all other output; the option list only has to
  // follow somewhere.
  EXPECT_EQ(0u, out.find(core::FormatMessage(36947, 1, 9, std::string(__DATE__)))) << out;
  EXPECT_NE(std::string::npos, out.find("-x     only convert")) << out;
  // Set back so that the 2 checked below must come from the second run, not from a value left by
  // the first.
  gEndCode = -1;
  EXPECT_EQ(2, Run({"-Z"}, &out));
  EXPECT_EQ(2, gEndCode);
  EXPECT_NE(std::string::npos, out.find("-x     only convert")) << "the help follows: " << out;
  EXPECT_EQ(0u, out.find(core::FormatMessage(36901, 'Z'))) << out;
}

TEST_F(UpdateRunTest, ConversionLimitsEndTheProgramWith255) {
  std::string text = " Ticker   Volume      High       Low      Last     Change    Update\n";
  // Writes exactly kQuoteTableCapacity quotes, which is already enough to end the program. The
  // padding keeps the columns in line: S5 gets six spaces and S12 five.
  for (int i = 0; i < convert::kQuoteTableCapacity; ++i)
    text += " S" + std::to_string(i) + std::string(7 - std::to_string(i).size(), ' ') +
            "       100         2         1       1.5     +0.25   11/27\n";
  dir_.Write("BIG.CIS", text);
  EXPECT_EQ(255, Run({"-x", "BIG.CIS"}));
  EXPECT_EQ(255, gEndCode);
}

// -D comes before the conversion: a download that fails (here: no modem
// port is set) ends the run with its result, and its capture argument is
// not converted.
TEST_F(UpdateRunTest, ADownloadThatFailsEndsTheRunBeforeTheConversion) {
  WriteCapture("CAP.TXT");
  std::string out;
  // Here -1 is the download's result handed back by the run. gEndCode also reads -1 below, but
  // there it means that the program was not ended.
  EXPECT_EQ(-1, Run({"-D", "1", "-u", "CAP.TXT"}, &out));
  EXPECT_EQ("", dir_.Read("QRVASC.PRN"));  // nothing downloaded, nothing converted
  EXPECT_NE(std::string::npos, out.find("no modem port is set")) << out;
  EXPECT_EQ(-1, gEndCode);
}

TEST_F(UpdateRunTest, OptionsStayInForceAndTheAbortFlagIsCleared) {
  // Set beforehand so that the check below shows the run clearing it.
  core::SetAbortFlag(true);
  Run({"-N", "20", "-v"});
  EXPECT_FALSE(core::AbortFlag());
  // The checks read gConfig, so the run must have carried its own copy of the settings back to the
  // program's.
  EXPECT_EQ(20, core::gConfig.averageVolumeDays);
  EXPECT_EQ(1, core::gConfig.fullFileVerify);
  EXPECT_EQ(0, core::gConfig.onlyCreateRpts);
}

// What a later run from the menu and a later save of the settings see of
// a run's options: every setting an option changed stays, but reports-only
// ends with its run; the debug flag holds for the program run.
TEST_F(UpdateRunTest, WhatARunLeavesInTheProgramsSettings) {
  // Each setting is read through a function giving an int, so that paths can share the table with
  // numbers: a path gives 1 when it matches.
  struct Case {
    std::vector<std::string> args;
    std::function<int(const core::Config&)> setting;
    int expected;
  };
  // The -r rows expect 0, alone or with another option, because reports-only must not outlast its
  // run. In the last row CAP.TXT ends the options, so the -x after it is not read.
  const Case cases[] = {
      {{"-N", "20"}, [](const core::Config& c) { return c.averageVolumeDays; }, 20},
      {{"-C", "7"}, [](const core::Config& c) { return c.averageChangePctg; }, 7},
      {{"-s"}, [](const core::Config& c) { return c.skipMissingSymbols; }, 1},
      {{"-f", "2"}, [](const core::Config& c) { return c.asciiOutputFormat; }, 2},
      {{"-d", "/data/other"}, [](const core::Config& c) { return int(std::string(c.dataDir[0]) == "/data/other"); }, 1},
      {{"-a", "OUT.PRN"}, [](const core::Config& c) { return c.saveAsciiOutput; }, 1},
      {{"-A", "OUT.PRN"}, [](const core::Config& c) { return c.investextOutput; }, 1},
      {{"-I"}, [](const core::Config& c) { return c.asciiOutputFormat; }, 9},
      {{"-v"}, [](const core::Config& c) { return c.fullFileVerify; }, 1},
      {{"-r"}, [](const core::Config& c) { return c.onlyCreateRpts; }, 0},
      {{"-r", "-s"}, [](const core::Config& c) { return c.onlyCreateRpts; }, 0},
      {{"CAP.TXT", "-x"}, [](const core::Config& c) { return int(std::string(c.rawQuoteFile) == "CAP.TXT"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    core::ResetConfig();
    // Both start at 0, so the rows for -s, -a and -A cannot pass on a default.
    core::gConfig.skipMissingSymbols = 0;
    core::gConfig.saveAsciiOutput = 0;
    Run(c.args);
    EXPECT_EQ(c.expected, c.setting(core::gConfig));
  }
  convert::ResetConversion();
  // The run context was last reset in SetUp and no row above gives -!, so the flag can only come
  // from this run.
  Run({"-!"});
  EXPECT_TRUE(core::CurrentRun().debug) << "the debug flag outlasts its run";
}

}  // namespace
