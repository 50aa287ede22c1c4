// The modem session against a far side that sends given bytes at given
// ticks (pattern matching, echoes, time-outs) and against the simulated
// Hayes modem (set-up, dialling, hanging up).
#include <gtest/gtest.h>

#include "download/modem_session.h"
#include "download_world.h"
#include "platform/kit/testing.h"

namespace {

using namespace dltest;
using download::ModemSession;

// Checks one ModemSession through a port whose far side is under the test's control, with every
// deadline counted on the fake tick clock. In SessionWaits the port is opened on a FeedDevice: a
// test queues bytes with Say or answers from onWrite, calls the session, and then compares result
// codes, the log file and the bytes written. SessionModem puts the simulated modem there instead
// and leaves opening the port to Connect, then reads the modem's event list. The order of those
// events is often the point of the test.
class SessionWaits : public DownloadTest {
 protected:
  // The order matters: the base SetUp installs a factory that yields no device, UseFeed replaces
  // it, and only then may the port be opened.
  void SetUp() override {
    DownloadTest::SetUp();
    FeedDevice& f = UseFeed();
    (void)f;
    ASSERT_EQ(0, session_.Port().Open(0, "2400E71"));
  }
  ModemSession session_;
};

// The expected value is the position of the winning pattern in the list, or a wait code such as
// kWaitTimeout when none matches.
struct WaitCase {
  const char* name;
  std::vector<std::string> feeds;  // one read each, a tick apart
  std::vector<std::string> patterns;
  int expected;
};

TEST_F(SessionWaits, MatchesPatternsAsTheBytesArrive) {
  // A lower position wins only when two patterns end on the same byte, as "choice!" and "!" do. In
  // "User ID: ... Password:" the user prompt is complete first and wins from position 1. Ten
  // patterns are looked at, so "k" in eleventh place runs into the time-out.
  const WaitCase cases[] = {
      {"split over reads", {"Pass", "wo", "rd:"}, {"Password:"}, 0},
      {"letter case ignored", {"uSeR iD: "}, {"Password:", "User ID:"}, 1},
      {"earlier pattern wins at the same byte", {"Enter choice!"}, {"choice!", "!"}, 0},
      {"earlier pattern wins, listed first", {"Enter choice!"}, {"!", "choice!"}, 0},
      {"first to arrive wins", {"User ID: ... Password:"}, {"Password:", "User ID:"}, 1},
      {"empty pattern at once", {"Password:"}, {"Password:", "", "x"}, 1},
      {"eleventh pattern not used",
       {"k"},
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
       download::kWaitTimeout},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one session, and a case can end with bytes unread; the empty pattern leaves
    // all of "Password:". Both the queue and the receive buffer are emptied so that they cannot
    // match in the next case.
    feed_->feeds.clear();
    session_.Port().FlushReceive();
    uint32_t t = 0;
    // The first piece is due at once, the next a tick later and so on: "Pass", "wo" and "rd:" come
    // at ticks 0, 1 and 2, well inside the wait of 36.
    for (const std::string& f : c.feeds) feed_->Say(f, t++);
    EXPECT_EQ(c.expected, session_.WaitForAny(36, c.patterns));
  }
}

TEST_F(SessionWaits, AnEmptyPatternReadsNothing) {
  feed_->Say("Password:");
  EXPECT_EQ(0, session_.WaitForAny(36, {""}));
  // The first byte is still in the port, so the wait returned before reading.
  EXPECT_EQ('P', session_.Port().Take());
}

TEST_F(SessionWaits, EscapeEndsAWaitOtherKeysAreSwallowed) {
  // The keys wait in the buffer beforehand. The wait has to take x and y and go on to the Esc,
  // which is why no key may be pending afterwards.
  kit::PushKeys({'x', 'y', kit::kKeyEsc});
  EXPECT_EQ(download::kWaitEscape, session_.WaitForAny(900, {"never"}));
  EXPECT_EQ(0, kit::testing::PendingKeys());
}

TEST_F(SessionWaits, AnInterruptEndsAWaitAsEscapeDoes) {
  core::SetAbortFlag(true);
  EXPECT_EQ(download::kWaitEscape, session_.WaitForAny(900, {"never"}));
  // The flag is global and would end the waits of later tests at once if it stayed set.
  core::SetAbortFlag(false);
}

TEST_F(SessionWaits, ContinuousTextHoldsTheWaitPastItsDeadlineUntilItPauses) {
  // 100 bytes a tick apart against a wait of 18 ticks.
  feed_->streamOneByteCostsTick = true;
  feed_->Say(std::string(100, '.'));
  uint32_t start = dos::ClockTicks();
  EXPECT_EQ(download::kWaitTimeout, session_.WaitForAny(18, {"never"}));
  // The deadline of 18 ticks falls in the middle of the text; the wait may time out only after all
  // 100 bytes have been read.
  EXPECT_GE(dos::ClockTicks() - start, 100u);
}

TEST_F(SessionWaits, TextWithoutEndStillEndsTheWaitAtTheLimit) {
  feed_->streamOneByteCostsTick = true;
  // There are 2000 bytes more than the limit has ticks, so the text cannot run dry and end the
  // wait by a pause.
  feed_->Say(std::string(download::kWaitLimit + 2000, '.'));
  uint32_t start = dos::ClockTicks();
  EXPECT_EQ(download::kWaitTimeout, session_.WaitForAny(18, {"never"}));
  uint32_t took = dos::ClockTicks() - start;
  EXPECT_GE(took, download::kWaitLimit);
  // Reading a byte costs a tick here, so the wait may overrun the limit by two at most.
  EXPECT_LE(took, download::kWaitLimit + 2);
}

TEST_F(SessionWaits, CarrierLossEndsAWaitOnlyOnceConnected) {
  feed_->dcd = false;
  EXPECT_EQ(download::kWaitTimeout, session_.WaitForAny(10, {"x"}));
  // The line has no carrier in either wait. Before a connection that is normal, as when the modem
  // is still being set up, so only this flag turns it into a loss.
  session_.connected = true;
  EXPECT_EQ(download::kWaitCarrierLost, session_.WaitForAny(10, {"x"}));
}

TEST_F(SessionWaits, LfAfterCrSendsCrLfAndHandsBackLfButLogsCr) {
  ASSERT_TRUE(session_.OpenLog("cap.bin", "wb"));
  session_.lfAfterCr = true;
  // Keeps the "GO" that is sent out of the log, which is compared below with the received bytes
  // alone.
  session_.noLocalEcho = true;
  session_.SendLine("GO");
  EXPECT_EQ("GO\r\n", feed_->written);
  feed_->Say("A\rB");
  EXPECT_EQ('A', session_.ReceiveByte(5));
  // The CR from the far side is handed to the caller as LF, while the log keeps the CR as it came.
  EXPECT_EQ('\n', session_.ReceiveByte(5));
  EXPECT_EQ('B', session_.ReceiveByte(5));
  // Zero stands for no byte within the five ticks.
  EXPECT_EQ(0, session_.ReceiveByte(5));
  session_.CloseLog();
  EXPECT_EQ("A\rB", dir_.Read("cap.bin"));
}

TEST_F(SessionWaits, LocalEchoShowsAndLogsWhatIsSentUnlessTheFarSideEchoes) {
  ASSERT_TRUE(session_.OpenLog("cap.bin", "wb"));
  session_.noLocalEcho = false;
  session_.SendText("ab");
  // From here the far side is taken to echo, so "cd" is sent but not written to the log by the
  // session itself.
  session_.noLocalEcho = true;
  session_.SendText("cd");
  session_.CloseLog();
  EXPECT_EQ("ab", dir_.Read("cap.bin"));
  EXPECT_EQ("abcd", feed_->written);
}

TEST_F(SessionWaits, ASecretsEchoIsLoggedAsAsterisks) {
  ASSERT_TRUE(session_.OpenLog("cap.bin", "wb"));
  session_.noLocalEcho = false;
  feed_->onWrite = [this](const std::string& b) { feed_->Say(b); };  // the host echoes
  session_.SendSecret("Pw9");
  session_.SendText("\r");
  feed_->Say("Welcome");
  // The wait also reads the echoes that come before "Welcome", and so brings them into the log.
  EXPECT_EQ(0, session_.WaitForAny(18, {"Welcome"}));
  session_.CloseLog();
  // Pw9 appears once, as three asterisks. The CR appears twice, from the session's local echo and
  // from the host's.
  EXPECT_EQ("***\r\rWelcome", dir_.Read("cap.bin"));
}

TEST_F(SessionWaits, AConnectLogGetsDosLineEnds) {
  // Opened with "w", not "wb": a lone LF is written as CR LF, and a CR LF that is already there is
  // not given a second CR.
  ASSERT_TRUE(session_.OpenLog("connect.log", "w"));
  feed_->Say("OK\r\nline\nend");
  session_.ConsumeFor(5, false);
  session_.CloseLog();
  EXPECT_EQ("OK\r\nline\r\nend", dir_.Read("connect.log"));
}

TEST_F(SessionWaits, WhatADrainReadsIsStillMatchedByTheNextWait) {
  feed_->Say("\r\nBasic Quote\r\nIssue: ", 2);
  session_.DrainUntilQuiet(18);
  EXPECT_TRUE(session_.Port().ReceiveEmpty());
  // The drain has emptied the port, so the match can come only from the text that the session
  // remembers.
  EXPECT_EQ(0, session_.WaitForAny(18, {"Issue:"}));
}

TEST_F(SessionWaits, TheNumericResultIsALineOfItsOwnNotTheZeroOfAnEcho) {
  // The echo of ATH0 comes at once, the modem's "0" only 30 ticks later.
  feed_->onWrite = [this](const std::string& b) {
    if (b.find("ATH0") != std::string::npos) {
      feed_->Say("ATH0\r");
      feed_->Say("0\r", 30);
    }
  };
  // Carrier stays up whatever happens to DTR, which forces the hang-up on to "+++" and ATH0.
  feed_->dcd = true;
  session_.HangUp();
  // Nothing the modem said is left unread behind the hang-up.
  dos::AdvanceFakeTicks(60);
  // Had the 0 in the echo "ATH0" passed for the result, HangUp would have returned early and the
  // real "0", due 30 ticks after the command, would now be lying in the port.
  EXPECT_TRUE(session_.Port().ReceiveEmpty());
  EXPECT_NE(std::string::npos, feed_->written.find("+++"));
  // DTR is on again afterwards, ready for another call.
  EXPECT_TRUE(feed_->dtr);
}

TEST_F(SessionWaits, ACommandAnsweredWithANumericZeroIsDoneAndAnEchoedZeroIsNot) {
  feed_->onWrite = [this](const std::string& b) {
    feed_->Say(b);  // command echo
    if (b == "\r") feed_->Say("0\r", 10);
  };
  uint32_t start = dos::ClockTicks();
  EXPECT_EQ(0, session_.SendCommand("S0=0"));
  // The echo of S0=0 contains zeros at once, but the modem's own answer comes ten ticks after the
  // CR. A shorter time would mean that an echoed zero was taken for it.
  EXPECT_GE(dos::ClockTicks() - start, 10u);
  // The upper bound shows that the command ended on the answer and did not wait on for a textual
  // one.
  EXPECT_LT(dos::ClockTicks() - start, 54u);
}

TEST_F(SessionWaits, EscapeWhileDiallingCountsAsConnected) {
  // Connect opens the port itself, so the one opened by SetUp is closed first.
  session_.Port().Close();
  feed_->onWrite = [this](const std::string& b) {
    if (b != "\r") return;
    // written collects everything sent so far. The CR of a set-up command is therefore answered
    // with OK, and the first CR after ATD presses Esc instead.
    if (feed_->written.find("ATD") != std::string::npos) kit::PushKey(kit::kKeyEsc);
    else feed_->Say("\r\nOK\r\n");
  };
  session_.noLocalEcho = true;
  EXPECT_EQ(0, session_.Connect(0, "T", "5551234", "", "2400E71"));
  EXPECT_TRUE(session_.connected);
  // The return value is the same as for a real connection; lastResult is what tells the two apart.
  EXPECT_EQ(download::kWaitEscape, session_.lastResult);
}

TEST_F(SessionWaits, NoAnswerToACommandIsItsTimeOut) {
  // Nothing is queued on the feed, so the command's own deadline has to end it.
  EXPECT_EQ(download::kWaitTimeout, session_.SendCommand("&F"));
  EXPECT_EQ(download::kWaitTimeout, session_.lastResult);
}

// ---------------------------------------------------------------------------
// Against the simulated modem.

class SessionModem : public DownloadTest {
 protected:
  void Start(sim::SimOptions o, int ticksPerByte = 0) {
    modem_ = std::make_unique<sim::ModemSim>(o);
    guard_.reset();
    guard_ = std::make_unique<testsupport::SimPortGuard>(*modem_, true, 16, ticksPerByte);
  }
  // Dials the same number at the same settings in each test; only the user's init string differs.
  // Local echo is off, as the modem echoes its commands itself.
  int Connect(ModemSession& s, const std::string& init = "") {
    s.noLocalEcho = true;
    return s.Connect(0, "T", "5551234", init, "2400E71");
  }
  // Index of the first event equal to e, or -1.
  int EventAt(const std::string& e) {
    const auto& ev = modem_->Events();
    for (size_t i = 0; i < ev.size(); ++i)
      if (ev[i] == e) return int(i);
    return -1;
  }
  std::unique_ptr<sim::ModemSim> modem_;
  std::unique_ptr<testsupport::SimPortGuard> guard_;
};

TEST_F(SessionModem, ConnectSetsUpTheModemDialsAndLogsTheDialogue) {
  Start({});
  ModemSession s;
  ASSERT_EQ(0, Connect(s, "S7=45"));
  EXPECT_TRUE(s.connected);
  EXPECT_TRUE(modem_->OnLine());
  std::vector<std::string> commands;
  for (const std::string& e : modem_->Events())
    if (e.rfind("AT", 0) == 0) commands.push_back(e);
  // The user's string gets its AT prefix and goes last before the dial, so it can override the
  // fixed set-up.
  EXPECT_EQ((std::vector<std::string>{"AT&F", "ATX1V1Q0", "ATE1", "AT&C1&D1", "ATS7=45", "ATDT5551234"}), commands);
  std::string log = dir_.Read("connect.log");
  EXPECT_NE(std::string::npos, log.find("ATDT5551234\r")) << log;
  EXPECT_NE(std::string::npos, log.find("CONNECT 2400")) << log;
  // connect.log covers only the making of the call and is closed once Connect returns.
  EXPECT_FALSE(s.LogOpen());
}

TEST_F(SessionModem, AnErrorToTheUsersInitStringDoesNotStopTheCall) {
  sim::SimOptions o;
  // The modem answers this one command with ERROR. The answer is logged, and Connect still goes on
  // to dial.
  o.rejectCommand = "Z9";
  Start(o);
  ModemSession s;
  EXPECT_EQ(0, Connect(s, "Z9"));
  EXPECT_TRUE(modem_->OnLine());
  EXPECT_NE(std::string::npos, dir_.Read("connect.log").find("ERROR"));
}

TEST_F(SessionModem, ACallLeftUpIsHungUpBeforeTheModemIsReset) {
  sim::SimOptions o;
  o.carrierAtStart = true;
  Start(o);
  ModemSession s;
  ASSERT_EQ(0, Connect(s));
  int hangup = EventAt("hangup dtr"), reset = EventAt("AT&F");
  // Needed because a missing event gives -1, which would pass the comparison below.
  ASSERT_GE(hangup, 0);
  EXPECT_LT(hangup, reset);
}

TEST_F(SessionModem, NoDsrNoPortNoAnswerNoConnect) {
  {
    sim::SimOptions o;
    o.dsr = false;
    Start(o);
    ModemSession s;
    EXPECT_EQ(download::kConnectNotReady, Connect(s));
  }
  {
    Start({});
    ModemSession s;
    EXPECT_EQ(download::kConnectNotReady, s.Connect(4, "T", "1", "", "2400E71"));
    // A string without a speed is refused by the port, and Connect hands back the port's own code.
    EXPECT_EQ(serial::kOpenBadSettings, s.Connect(0, "T", "1", "", "E71"));
  }
  {
    // A modem that never connects: the dial's time-out, 810 ticks.
    sim::SimOptions o;
    // Far longer than the 810 ticks of the dial, so the time-out always comes before CONNECT.
    o.connectDelay = 5000;
    Start(o);
    ModemSession s;
    uint32_t start = dos::ClockTicks();
    EXPECT_EQ(download::kWaitTimeout, Connect(s));
    EXPECT_FALSE(s.connected);
    EXPECT_GE(dos::ClockTicks() - start, 810u);
  }
}

TEST_F(SessionModem, HangUpWaitsTheGuardTimeAroundTheEscape) {
  // A modem that ignores DTR: only "+++" and ATH0 end the call.
  Start({});
  ModemSession s;
  // Sent as the init string, &D0 follows the &D1 of the set-up and replaces it.
  ASSERT_EQ(0, Connect(s, "&D0"));
  s.HangUp();
  EXPECT_TRUE(modem_->SawEvent("escape"));
  EXPECT_TRUE(modem_->SawEvent("hangup ATH"));
  EXPECT_FALSE(modem_->OnLine());
}

TEST_F(SessionModem, HangUpByDtrNeedsNoEscape) {
  Start({});
  ModemSession s;
  // With &D2 a drop of DTR ends the call by itself, so no "+++" may be sent after it.
  ASSERT_EQ(0, Connect(s, "&D2"));
  s.HangUp();
  EXPECT_TRUE(modem_->SawEvent("hangup dtr"));
  EXPECT_FALSE(modem_->SawEvent("escape"));
}

TEST_F(SessionModem, WhatWasSentLastLeavesBeforeTheHangUp) {
  Start({}, 3);  // a slow line: 300 baud
  ModemSession s;
  ASSERT_EQ(0, Connect(s));
  // Four bytes with the CR, at 3 ticks each, need about 12 ticks to leave. HangUp starts at once
  // and has to let them out before it drops the line.
  s.SendLine("off");
  s.HangUp();
  // Sent while the call was up, not into the modem's command mode.
  EXPECT_TRUE(modem_->SawEvent("line off"));
}

}  // namespace
