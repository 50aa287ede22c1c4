// The logon script language as a table of lines, the reader's file
// handling, and the runner against the simulated CompuServe.
#include <gtest/gtest.h>

#include "download/script.h"
#include "download_world.h"
#include "platform/env.h"
#include "platform/fault_env.h"

namespace {

using namespace dltest;
using download::ScriptArgs;
using download::ScriptReader;

// One row of the grammar table: the line handed to ParseLine, the command code it should return,
// and the texts and count it should leave in ScriptArgs.
struct LineCase {
  const char* line;
  int code;
  std::vector<std::string> texts;  // text commands
  int16_t number;                  // number commands (and the text count)
};

// The rows fix the edges of the grammar. Command letters match in either case, leading blanks and
// one opening quote before an argument are dropped, and a closing quote stays. The character right
// after a bar belongs to the next text whatever it is, so "a||b" gives "a" and "|b", and "a|"
// before a line end gives "a" and the line end itself. A blank before the command letter makes the
// line unknown.
TEST(ScriptGrammar, EachLineGivesItsCommandAndArguments) {
  const LineCase cases[] = {
      {"S CIS^M\n", download::kCmdSend, {"CIS\r"}, 1},
      {"s cis^m\n", download::kCmdSend, {"cis\r"}, 1},
      {"S ^C\n", download::kCmdSend, {"\x03"}, 1},
      {"S ^[[2J\n", download::kCmdSend, {"\x1b[2J"}, 1},
      {"S abc|def\n", download::kCmdSend, {"abc", "def"}, 2},
      {"S text  ; a comment\n", download::kCmdSend, {"text  "}, 1},
      {"S \t\"quoted\"\n", download::kCmdSend, {"quoted\""}, 1},
      {"S a|\n", download::kCmdSend, {"a", "\n"}, 2},
      {"S a||b\n", download::kCmdSend, {"a", "|b"}, 2},
      {"S a|", download::kCmdSend, {"a", ""}, 2},
      {"W\n", download::kCmdWait, {""}, 1},
      {"w Password:|User ID:\n", download::kCmdWait, {"Password:", "User ID:"}, 2},
      {"U secret^M\n", download::kCmdSendQuiet, {"secret\r"}, 1},
      {"E Dialling the service...\n", download::kCmdStatus, {"Dialling the service..."}, 1},
      {"P\n", download::kCmdPause, {}, 0},
      {"P 5\n", download::kCmdPause, {}, 5},
      {"p \"-2\n", download::kCmdPause, {}, -2},
      {"P 70000\n", download::kCmdPause, {}, 4464},  // kept as 16 bits
      {"Q 3\n", download::kCmdIgnored, {}, 3},
      {"H 0\n", download::kCmdEcho, {}, 0},
      {"h1\n", download::kCmdEcho, {}, 1},
      {"N\n", download::kCmdNothing, {}, 0},
      {"@\n", download::kCmdUserId, {}, 0},
      {"$\n", download::kCmdPassword, {}, 0},
      {"; comment\n", download::kCmdComment, {}, 0},
      {" S leading blank\n", download::kCmdUnknown, {}, 0},
      {"\n", download::kCmdUnknown, {}, 0},
      {"X what\n", download::kCmdUnknown, {}, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Fresh arguments for each row, so a text or number left by an earlier line cannot make a
    // later row pass.
    ScriptArgs args;
    EXPECT_EQ(c.code, ScriptReader::ParseLine(c.line, args));
    EXPECT_EQ(c.texts, args.texts);
    // For text commands the count is the number of texts; for number commands it is the value cut
    // to 16 bits, so 70000 arrives as 70000 - 65536 = 4464.
    EXPECT_EQ(c.number, args.count);
  }
}

class ScriptFile : public DownloadTest {};

using FaultEnv = platform::FaultInjectingEnv;

// A read that fails part-way ends the script before the line it fell in:
// half of a text is never sent as if it were the whole.
TEST_F(ScriptFile, AReadErrorEndsTheScriptBeforeThePieceItCut) {
  // The reader takes 64 KB at a time; the second read fails in "S CIS".
  std::string text = "S first\r\n";
  while (text.size() + 12 < 65536 - 3) text += "; padding\r\n";
  // Fills up to offset 65533 exactly, so that the next line has three bytes inside the first 64
  // KB. The loop stops at 9 + 5956 * 11 = 65525 bytes, and this line adds a semicolon, 5 blanks
  // and CR LF, which is 8 more.
  text += ";" + std::string(65536 - 3 - text.size() - 3, ' ') + "\r\n";
  text += "S CIS^M\r\nW x\r\n";
  ASSERT_EQ("S C", text.substr(65536 - 3, 3));  // before the failure
  dir_.Write("T.SCR", text);
  FaultEnv faults(&platform::RealEnv());
  // The faulty environment must be in place before the script is opened, since the reader's file
  // calls are meant to go through it.
  platform::ScopedEnv use(&faults);
  faults.FailFrom(2, EIO, FaultEnv::kRead);
  ScriptReader r;
  ASSERT_TRUE(r.OpenScript("T.SCR"));
  ScriptArgs a;
  EXPECT_EQ(download::kCmdSend, r.NextCommand(a));
  EXPECT_EQ("first", a.texts[0]);
  // The bytes "S C" were already read and would parse as a valid send command; the reader must
  // give the end instead.
  EXPECT_EQ(download::kCmdEnd, r.NextCommand(a));
  // The command code is the same for a failed read and a normal end, so a caller has to ask here
  // to tell them apart.
  EXPECT_TRUE(r.ReadFailed());
  EXPECT_EQ(EIO, r.error());
}

TEST_F(ScriptFile, CommentsAreSkippedLongLinesSplitAndTheEndIsTold) {
  std::string longText(140, 'x');
  // The Ctrl-Z byte (0x1A) ends the script even in the middle of a line: "W two" before it still
  // counts, while the S command after it is not returned.
  dir_.Write("T.SCR", "; skipped\r\nS one\r\n;\r\nS " + longText + "\r\nW two\x1aS after the end\r\n");
  ScriptReader r;
  ASSERT_TRUE(r.OpenScript("T.SCR"));
  ScriptArgs a;
  EXPECT_EQ(download::kCmdSend, r.NextCommand(a));
  EXPECT_EQ("one", a.texts[0]);
  EXPECT_EQ(download::kCmdSend, r.NextCommand(a));
  EXPECT_EQ(std::string(124, 'x'), a.texts[0]);  // 126 with "S "
  // The long line is 142 characters with its "S ". The first piece takes 126, and the 16 left over
  // are read as a line of their own, whose first letter x is no command.
  EXPECT_EQ(download::kCmdUnknown, r.NextCommand(a));  // the rest: "xxx..."
  EXPECT_EQ(download::kCmdWait, r.NextCommand(a));
  EXPECT_EQ("two", a.texts[0]);
  EXPECT_EQ(download::kCmdEnd, r.NextCommand(a));
  // Asking again after the end is allowed and gives the end once more.
  EXPECT_EQ(download::kCmdEnd, r.NextCommand(a));
  EXPECT_FALSE(r.OpenScript("MISSING.SCR"));
  // A reader whose open failed behaves like one at the end of an empty script, so a loop over its
  // commands stops at once.
  EXPECT_EQ(download::kCmdEnd, r.NextCommand(a));
}

// The check a download makes before it dials: a script it can read to its
// end passes in silence (an empty one too: the user may want none); one
// that is missing, cannot be opened or breaks off part-way is said once,
// with its name and the system's reason.
TEST_F(ScriptFile, AScriptIsCheckedWholeBeforeTheCall) {
  std::string big = "S first\r\n";
  while (big.size() < 70000) big += "; padding\r\n";
  struct Case {
    const char* name;
    const char* file;        // written when not null
    std::string text;
    unsigned refuse;         // fault kinds on the file, or 0
    int error;
    bool usable;
    int said;                // 0: nothing
  } cases[] = {
      {"a readable script", "T.SCR", kCisScript, 0, 0, true, 0},
      {"an empty script", "T.SCR", "", 0, 0, true, 0},
      {"a missing script", nullptr, "", 0, ENOENT, false, 40533},
      {"a script that cannot be opened", "T.SCR", kCisScript, FaultEnv::kOpen, EACCES, false, 40522},
      {"a script whose second piece cannot be read", "T.SCR", big, FaultEnv::kRead, EIO, false, 40522},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir_.File("T.SCR").c_str());
    if (c.file) dir_.Write(c.file, c.text);
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    if (c.refuse == FaultEnv::kRead) faults.FailFrom(2, c.error, FaultEnv::kRead);
    else if (c.refuse) faults.Refuse(c.refuse, "T.SCR", c.error);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(c.usable, download::ScriptUsable("T.SCR"));
    std::string said = core::ConsoleTranscript().substr(before);
    if (c.said == 0) EXPECT_EQ("", said);
    else EXPECT_EQ(core::FormatMessage(c.said, std::string("T.SCR"), dos::ErrorText(c.error)), said);
  }
}

// ---------------------------------------------------------------------------
// Running scripts on a connected session.

class ScriptRun : public DownloadTest {
 protected:
  // Puts the simulated modem behind the port before the session dials, because Connect on the
  // session already talks to it. Local echo starts off; the script command "H 0" turns it on. The
  // function returns void because ASSERT_EQ needs that.
  void Connect(sim::SimOptions o = {}) {
    modem_ = std::make_unique<sim::ModemSim>(o);
    guard_ = std::make_unique<testsupport::SimPortGuard>(*modem_);
    session_ = std::make_unique<download::DownloadSession>();
    session_->userId = "71234,567";
    session_->password = "SECRET";
    session_->noLocalEcho = true;
    session_->showStatus = true;
    ASSERT_EQ(0, session_->Connect(0, "T", "5551234", "", "2400E71"));
  }
  // Writes the script, runs it on the connected session and returns the script's result. The log
  // is closed before returning so that a test can read the whole capture. A second call replaces
  // T.SCR but goes on with the same session, wherever the host's dialogue stands.
  int Run(const std::string& script) {
    dir_.Write("T.SCR", script);
    int r = download::RunScript(*session_, "T.SCR", "CAPTURE.CAP");
    session_->CloseLog();
    return r;
  }
  // Members are destroyed in reverse order, so the session goes first, then the port guard, and
  // the modem they work on last.
  std::unique_ptr<sim::ModemSim> modem_;
  std::unique_ptr<testsupport::SimPortGuard> guard_;
  std::unique_ptr<download::DownloadSession> session_;
};

TEST_F(ScriptRun, LogsOnAndCapturesTheDialogueWithoutThePassword) {
  Connect();
  EXPECT_EQ(0, Run(kCisScript));
  EXPECT_TRUE(modem_->SawEvent("logon"));
  std::string cap = dir_.Read("CAPTURE.CAP");
  EXPECT_NE(std::string::npos, cap.find("Host Name: CIS\r\nUser ID: 71234,567\r\nPassword: \r\n")) << cap;
  EXPECT_EQ(std::string::npos, cap.find("SECRET"));
  // The connection log is a second place where the password could leak, so it is checked as well
  // as the capture.
  EXPECT_EQ(std::string::npos, dir_.Read("connect.log").find("SECRET"));
}

TEST_F(ScriptRun, AHostThatEchoesThePasswordGetsAsterisksInTheCapture) {
  sim::SimOptions o;
  o.echoPassword = true;
  Connect(o);
  EXPECT_EQ(0, Run(kCisScript));
  std::string cap = dir_.Read("CAPTURE.CAP");
  // One asterisk stands for each echoed character: SECRET has six.
  EXPECT_NE(std::string::npos, cap.find("Password: ******\r\n")) << cap;
  EXPECT_EQ(std::string::npos, cap.find("SECRET"));
}

TEST_F(ScriptRun, EchoModeShowsTheUserIdButNeverThePassword) {
  Connect();
  // After H 0 each byte of the id is shown as sent and again as the far
  // side echoes it; the password's bytes only as its asterisk-free silence.
  EXPECT_EQ(0, Run("W Host Name: \nS CIS^M\nW User ID: \nH 0\n@\nS ^M\nW Password: \n$\n"));
  std::string cap = dir_.Read("CAPTURE.CAP");
  // Each byte of 71234,567 appears twice, first the local echo and then the host's. The same holds
  // for the carriage return, which gives two CRs before the host's line feed.
  EXPECT_NE(std::string::npos, cap.find("User ID: 7711223344,,556677\r\r\n")) << testing::PrintToString(cap);
  EXPECT_EQ(std::string::npos, cap.find("SECRET"));
}

TEST_F(ScriptRun, AWaitGivesTheIndexOfWhatCameAndTheScriptGoesOn) {
  Connect();
  // Indexes count from 0, so both waits match their second text and give 1. A result above 0 does
  // not stop the script: CIS is still sent after the first wait.
  EXPECT_EQ(1, Run("W Nothing like it|Host Name:\nS CIS^M\nW Password:|User ID:\n"));
  EXPECT_TRUE(modem_->SawEvent("line CIS"));
  // The session is now at the user ID prompt, so any answer brings the password prompt, the second
  // text of this wait.
  EXPECT_EQ(1, Run("S x^M\nW Host Name:|Password:\n"));
}

TEST_F(ScriptRun, AWaitThatTimesOutEndsTheScript) {
  Connect();
  uint32_t start = dos::ClockTicks();
  EXPECT_EQ(download::kWaitTimeout, Run("W Host Name:\nW never comes\nS CIS^M\n"));
  // The difference of two unsigned tick counts stays right even if the counter wraps between them.
  EXPECT_GE(dos::ClockTicks() - start, 900u);
  EXPECT_FALSE(modem_->SawEvent("line CIS"));
}

TEST_F(ScriptRun, CarrierLossEndsTheScriptWithItsResult) {
  Connect();
  // The carrier goes before the script starts, so its first wait is the one that meets the loss.
  modem_->DropCarrier(dos::ClockTicks());
  EXPECT_EQ(download::kWaitCarrierLost, Run("W Host Name:\nS CIS^M\n"));
}

TEST_F(ScriptRun, EscapeEndsTheScriptButCountsAsLoggedOn) {
  Connect();
  // Run does not return until the script ends, so the key has to be queued beforehand for the wait
  // to find.
  kit::PushKey(kit::kKeyEsc);
  EXPECT_EQ(download::kWaitEscape, Run("W never comes\nS CIS^M\n"));
  EXPECT_FALSE(modem_->SawEvent("line CIS"));
}

// A missing script is no empty one: the logon would send the dialogue's
// requests before any prompt. It is said, nothing is sent, no capture made.
TEST_F(ScriptRun, AMissingScriptIsSaidAndNothingIsSentOrCaptured) {
  Connect();
  size_t sent = modem_->Received().size();
  size_t before = core::ConsoleTranscript().size();
  EXPECT_EQ(download::kScriptMissing, download::RunScript(*session_, "NONE.SCR", "CAPTURE.CAP"));
  EXPECT_EQ(core::FormatMessage(40533, std::string("NONE.SCR"), dos::ErrorText(ENOENT)),
            core::ConsoleTranscript().substr(before));
  EXPECT_EQ(sent, modem_->Received().size());
  EXPECT_FALSE(session_->LogOpen());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("CAPTURE.CAP")));
  dir_.Write("T.SCR", kCisScript);
  EXPECT_EQ(download::kScriptNoCapture, download::RunScript(*session_, "T.SCR", "no/such/dir/CAPTURE.CAP"));
}

// A script that is there but cannot be read, and a capture that cannot be
// created: each is said on the console with the file and the reason.
TEST_F(ScriptRun, AnUnreadableScriptOrCaptureIsSaidWithItsReason) {
  Connect();
  dir_.Write("T.SCR", kCisScript);
  {
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(FaultEnv::kOpen, "T.SCR", EACCES);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(download::kScriptMissing, download::RunScript(*session_, "T.SCR", "CAPTURE.CAP"));
    EXPECT_EQ(core::FormatMessage(40522, std::string("T.SCR"), dos::ErrorText(EACCES)),
              core::ConsoleTranscript().substr(before));
    EXPECT_FALSE(modem_->SawEvent("line CIS"));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("CAPTURE.CAP")));
  }
  {
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(FaultEnv::kOpen | FaultEnv::kOpenForWriting, "CAPTURE.CAP", EACCES);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(download::kScriptNoCapture, download::RunScript(*session_, "T.SCR", "CAPTURE.CAP"));
    EXPECT_EQ(core::FormatMessage(40520, std::string("CAPTURE.CAP"), dos::ErrorText(EACCES)),
              core::ConsoleTranscript().substr(before));
  }
}

TEST_F(ScriptRun, StatusTextIsShownAsItStands) {
  Connect();
  // The percent sign must not be taken for a format: "% l" in this text would start a conversion
  // if it were passed to a printf-style call.
  EXPECT_EQ(0, Run("E 100% logged on\n"));
  EXPECT_EQ("100% logged on", session_->LastStatus());
}

}  // namespace
