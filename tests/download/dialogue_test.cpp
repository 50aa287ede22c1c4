// Whole downloads against the simulated modem and services: batching on
// each service, an empty list, a line lost in the middle of a request,
// services that never prompt, failed logons and the refusals before a call.
#include <gtest/gtest.h>

#include "convert/convert_captures.h"
#include "core/run_context.h"
#include "download/dialogue.h"
#include "download_world.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/kit/menu.h"
#include "platform/kit/testing.h"

namespace {

using namespace dltest;
using namespace download;

class Downloads : public DownloadTest {
 protected:
  // hasLines false: a line without modem-status lines, whose carrier is
  // what the modem's own words make it.
  void Service(int service, sim::SimOptions o = {}, bool hasLines = true) {
    o.service = service == kServiceGenie ? sim::Service::Genie : sim::Service::CompuServe;
    if (service == kServiceGenie && o.userId == sim::SimOptions().userId) o.userId = "XTX12345";
    ConfigureService(service, o.userId, o.password);
    guard_.reset();
    modem_ = std::make_unique<sim::ModemSim>(o);
    guard_ = std::make_unique<testsupport::SimPortGuard>(*modem_, hasLines);
    dir_.Write(service == kServiceGenie ? "GENIE.SCR" : "CIS.SCR", service == kServiceGenie ? kGenieScript : kCisScript);
  }
  void Tickers(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "T" + std::to_string(i) + "\r\n";
    dir_.Write("TICKER.IN", text);
  }
  std::vector<size_t> RequestSizes() {
    std::vector<size_t> sizes;
    for (const std::string& r : modem_->Requests()) sizes.push_back(size_t(std::count(r.begin(), r.end(), ',')) + 1);
    return sizes;
  }
  int Index(const std::string& event) {
    const auto& ev = modem_->Events();
    auto it = std::find(ev.begin(), ev.end(), event);
    return it == ev.end() ? -1 : int(it - ev.begin());
  }
  int IndexOfRequest(size_t k) {
    const auto& ev = modem_->Events();
    size_t seen = 0;
    for (size_t i = 0; i < ev.size(); ++i)
      if (ev[i].rfind("line T", 0) == 0 && seen++ == k) return int(i);
    return -1;
  }
  // The converted lines of the capture.
  std::vector<std::string> Converted(const std::string& capture) {
    std::string out = "OUT.PRN";
    core::RunContext run;
    EXPECT_EQ(0, convert::ConvertCaptures(capture, out, run));
    std::vector<std::string> lines;
    std::string text = dir_.Read("OUT.PRN"), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line.push_back(c);
      }
    }
    return lines;
  }
  std::unique_ptr<sim::ModemSim> modem_;
  std::unique_ptr<testsupport::SimPortGuard> guard_;
};

TEST_F(Downloads, TwentyFiveTickersOnCompuServe) {
  Service(kServiceCompuServe);
  Tickers(25);
  EXPECT_EQ(kDownloadOk, DownloadFromBatch(1, "CAPTURE.CIS"));
  // Ten symbols at most go into a CompuServe request here, so 25 make two full ones and a rest of
  // five.
  EXPECT_EQ((std::vector<size_t>{10, 10, 5}), RequestSizes());
  // The third request prompt gets a lone CR; the Basic Quotes restart that
  // follows within the quiet second still gets the last five.
  int lone = Index("lone CR");
  EXPECT_GT(lone, IndexOfRequest(1));
  EXPECT_LT(lone, IndexOfRequest(2));
  EXPECT_GT(Index("line off"), IndexOfRequest(2));
  EXPECT_FALSE(modem_->OnLine());
  // The list file is CR LF text in request order; the first two lines are exactly the eight bytes
  // compared.
  EXPECT_EQ("T1\r\nT2\r\n", dir_.Read("TICKERS.CIS").substr(0, 8));
  std::string capture = dir_.Read("CAPTURE.CIS");
  EXPECT_EQ(std::string::npos, capture.find("SECRET"));
  EXPECT_EQ(std::string::npos, dir_.Read("connect.log").find("SECRET"));
  std::vector<std::string> lines = Converted("CAPTURE.CIS");
  // Asserted rather than expected, because lines[0] is read below.
  ASSERT_EQ(25u, lines.size());
  sim::SimQuote q = sim::QuoteFor("T1");
  // The fixture pins the clock to 24 December 2026, which gives the date; the prices come from the
  // simulator's own QuoteFor, so the expected line follows any change to its numbers.
  EXPECT_EQ(core::SafeSprintf("\"T1\",\"12/24/26\",%.3f,%.3f,%.3f,%ld", q.high, q.low, q.close, q.volume), lines[0]);
}

TEST_F(Downloads, TwentyFiveTickersOnGenieInOneRequestAcrossPages) {
  Service(kServiceGenie);
  Tickers(25);
  EXPECT_EQ(kDownloadOk, DownloadFromBatch(2, "CAPTURE.GEN"));
  // Unlike the batches of ten on CompuServe, all 25 symbols go out in a single request, and the
  // answer is then long enough to be paged.
  EXPECT_EQ((std::vector<size_t>{25}), RequestSizes());
  EXPECT_TRUE(modem_->SawEvent("page"));
  EXPECT_TRUE(modem_->SawEvent("line bye"));
  EXPECT_TRUE(dir_.Read("TICKERS.GEN").size() > 0);
  std::vector<std::string> lines = Converted("CAPTURE.GEN");
  // Two days each, and the paging prompt that fell after a table header
  // is no quote of its own.
  EXPECT_EQ(50u, lines.size());
  for (const std::string& l : lines) EXPECT_EQ(std::string::npos, l.find("Press")) << l;
  sim::SimQuote q = sim::QuoteFor("T4");
  // Searched for instead of indexed: each symbol has two lines, and only the one for the pinned
  // date is checked.
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   core::SafeSprintf("\"T4\",\"12/24/26\",%.3f,%.3f,%.3f,%ld", q.high, q.low,
                                                     q.close, q.volume)));
}

TEST_F(Downloads, TheListIsTheDirectoriesTranslatedLessNoquotePlusTickerIn) {
  Service(kServiceCompuServe);
  std::filesystem::copy(std::string(QRV_SOURCE_DIR) + "/tests/fixtures/metastock/bbfinance", dir_.File("bb"),
                        std::filesystem::copy_options::recursive);
  // A relative path is enough, since the temporary directory is the current one.
  std::snprintf(core::gConfig.dataDir[0], sizeof core::gConfig.dataDir[0], "bb");
  // The symbol of the data directory stands on the left, the service's on the right. AEMI
  // therefore enters the list as A2A, and the A2A line of NOQUOTE.SYM removes it; MONC comes out
  // as MONCLER.
  dir_.Write("CIS.XLT", "AEMI=A2A\r\nMONC=MONCLER\r\n");
  // Excluded under the service's symbol; ENII is named again by TICKER.IN.
  dir_.Write("NOQUOTE.SYM", "A2A\r\nENII\r\nPRY\r\n");
  // Three cases in one file: enii is put in upper case and overrides its exclusion, GTK is already
  // in the list and must not be added twice, and EXTRA is new. Three lines thus add only two
  // symbols.
  dir_.Write("TICKER.IN", "enii\r\nGTK\r\nEXTRA\r\n");
  EXPECT_EQ(kDownloadOk, DownloadFromBatch(1, "CAPTURE.CIS"));
  std::vector<std::string> list;
  std::string text = dir_.Read("TICKERS.CIS"), line;
  for (char c : text) {
    if (c == '\n') list.push_back(line), line.clear();
    else if (c != '\r') line.push_back(c);
  }
  // The directories fill positions 0 to 36 and TICKER.IN follows at 37 and 38. The assertion also
  // protects the fixed indexes below.
  ASSERT_EQ(37u + 2u, list.size());  // 40 less three excluded, plus ENII and EXTRA
  EXPECT_EQ("AUTOI", list[0]);
  EXPECT_EQ("MONCLER", list[36]);
  EXPECT_EQ("ENII", list[37]);
  EXPECT_EQ("EXTRA", list[38]);
  EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), "PRY"));
  EXPECT_EQ(1, std::count(list.begin(), list.end(), "GTK"));
  // The translation is gone after the download.
  EXPECT_EQ(0, convert::TranslationCount());
}

// No TICKER.IN is written and no data directory is set, so there is nothing to ask for. That still
// counts as a success: the service is called, left with "off", and an empty list is recorded.
TEST_F(Downloads, AnEmptyListEndsAtTheFirstRequestPrompt) {
  Service(kServiceCompuServe);
  EXPECT_EQ(kDownloadOk, DownloadFromBatch(1, "CAPTURE.CIS"));
  EXPECT_TRUE(modem_->Requests().empty());
  EXPECT_TRUE(modem_->SawEvent("line off"));
  EXPECT_EQ("", dir_.Read("TICKERS.CIS"));
}

TEST_F(Downloads, ALineLostDuringARequestEndsTheDownloadAndStillLeaves) {
  sim::SimOptions o;
  // The carrier goes during the second request, so the third one, for the last five symbols, must
  // not be made.
  o.dropInBatch = 2;
  Service(kServiceCompuServe, o);
  Tickers(25);
  EXPECT_EQ(kDownloadIncomplete, DownloadFromBatch(1, "CAPTURE.CIS"));
  EXPECT_EQ(2u, modem_->Requests().size());
  EXPECT_TRUE(modem_->SawEvent("hangup carrier lost"));
  // CR and "off" still went out before the hang-up.
  const std::string& got = modem_->Received();
  // The search starts at the second request, so an "off" sent earlier would not count. If that
  // request is missing, find starts at npos, finds nothing and the check fails as it should.
  EXPECT_NE(std::string::npos, got.find("\roff\r", got.find(modem_->Requests()[1])));
  // Message 40505 takes the service, the result code and the text of the reason, which is a
  // message of its own.
  EXPECT_NE(std::string::npos, core::ConsoleTranscript().find(core::FormatMessage(40505, std::string("CIS"), -8,
                                                                                   core::MessageText(40510))));
}

// The line says how far the requests got: a service that never asked for
// tickers, and one that asked once, got all five and then never asked again.
TEST_F(Downloads, AServiceThatNeverPromptsOrNeverStopsTalkingIsLeftWithinFiveMinutes) {
  struct Case {
    const char* name;
    bool silent, endlessText, endlessPages;
    std::string said;
  } cases[] = {
      {"silence", true, false, false, core::FormatMessage(40500, 300)},
      {"endless text", false, true, false, core::FormatMessage(40500, 300)},
      {"endless pages after the request", false, false, true, core::FormatMessage(40544, 5, 5, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions o;
    o.silentAfterLogon = c.silent;
    o.endlessAfterLogon = c.endlessText;
    o.endlessPages = c.endlessPages;
    Service(kServiceGenie, o);
    Tickers(5);
    uint32_t start = dos::ClockTicks();
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(kDownloadIncomplete, DownloadFromBatch(2, "CAPTURE.GEN"));
    uint32_t took = dos::ClockTicks() - start;
    EXPECT_LT(took, kWaitLimit + 60 * 18);  // the limit, the logon and the hang-up
    EXPECT_GE(took, kWaitLimit);
    EXPECT_TRUE(modem_->SawEvent("line bye") || !modem_->OnLine());
    EXPECT_FALSE(modem_->OnLine());
    std::string said = core::ConsoleTranscript().substr(before);
    EXPECT_NE(std::string::npos, said.find(c.said + "\n")) << said;
    EXPECT_EQ(c.endlessPages ? 1u : 0u, modem_->Requests().size());
    // Not said of a service that was asked for tickers, nor the other way round.
    EXPECT_EQ(std::string::npos, said.find(c.endlessPages ? core::FormatMessage(40500, 300)
                                                          : core::FormatMessage(40544, 5, 5, 300)))
        << said;
  }
}

TEST_F(Downloads, AFailedLogonHangsUp) {
  sim::SimOptions o;
  o.password = "OTHER";
  Service(kServiceCompuServe, o);
  // Service has just given both sides "OTHER". This second call changes only the configuration, so
  // the modem still expects "OTHER" and is sent "WRONG".
  ConfigureService(kServiceCompuServe, o.userId, "WRONG");
  // The line was up when the logon failed, so the result is the one for a broken-off download and
  // not kDownloadNoConnection.
  EXPECT_EQ(kDownloadIncomplete, DownloadFromBatch(1, "CAPTURE.CIS"));
  EXPECT_TRUE(modem_->SawEvent("logon refused"));
  EXPECT_FALSE(modem_->OnLine());
  EXPECT_TRUE(modem_->Requests().empty());
}

// The blocks share one configuration and one modem. A block that spoils a setting puts it back, so
// that the next refusal has only its own cause.
TEST_F(Downloads, RefusalsBeforeAndAtTheCall) {
  Service(kServiceCompuServe);
  core::Config& c = core::gConfig;
  {
    SCOPED_TRACE("modem port 5");
    std::snprintf(c.modemPort, sizeof c.modemPort, "5");
    EXPECT_EQ(kDownloadBadPort, DownloadFromBatch(1, "CAPTURE.CIS"));
    // The index is still -1 because no port has been opened through this guard yet, so this block
    // has to stay ahead of those that dial.
    EXPECT_EQ(-1, guard_->openedIndex);
    std::snprintf(c.modemPort, sizeof c.modemPort, "1");
  }
  {
    SCOPED_TRACE("no line speed");
    c.cisSpeed[0] = '\0';
    EXPECT_EQ(kDownloadNoConnection, DownloadFromBatch(1, "CAPTURE.CIS"));
    std::snprintf(c.cisSpeed, sizeof c.cisSpeed, "2400");
  }
  {
    SCOPED_TRACE("capture cannot be created");
    EXPECT_EQ(kDownloadNoCapture, DownloadFromBatch(1, "no/such/dir/CAPTURE.CIS"));
    EXPECT_FALSE(modem_->OnLine());
  }
  {
    SCOPED_TRACE("services without a dialogue");
    // Batch numbers 1 and 2 are the two services with a dialogue; 9 lies beyond the list of
    // services altogether.
    for (int n : {3, 4, 5, 9}) EXPECT_EQ(kDownloadNoDialogue, DownloadFromBatch(n, "CAPTURE.CIS"));
  }
  {
    SCOPED_TRACE("dial type p");
    // The lower-case p is not dialled with: the download writes T back into the configuration and
    // dials T5551234. As the one successful call, it also shows that the blocks above restored
    // what they changed.
    std::snprintf(c.dialType, sizeof c.dialType, "p");
    EXPECT_EQ(kDownloadOk, DownloadFromBatch(1, "CAPTURE.CIS"));
    EXPECT_STREQ("T", c.dialType);
    EXPECT_TRUE(modem_->SawEvent("dial T5551234"));
  }
}

// Each answer a modem may give the dial: CONNECT goes on to the logon; the
// others end the call at once (well inside the dial's own 810 ticks), say
// what the answer means, and leave a modem on hook that needs no hang-up.
TEST_F(Downloads, TheModemsAnswerToTheDialEndsItAtOnce) {
  struct Case {
    const char* answer;
    int16_t result;
    int meaning;  // 0: no such line
  } cases[] = {
      {"CONNECT", kDownloadOk, 0},
      {"BUSY", kDownloadNoConnection, 40536},
      {"NO CARRIER", kDownloadNoConnection, 40537},
      {"NO DIALTONE", kDownloadNoConnection, 40538},
      {"NO ANSWER", kDownloadNoConnection, 40539},
      {"ERROR", kDownloadNoConnection, 40540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    sim::SimOptions o;
    o.dialAnswer = c.answer;
    Service(kServiceCompuServe, o);
    std::remove(dir_.File("CAPTURE.CIS").c_str());
    uint32_t start = dos::ClockTicks();
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(c.result, DownloadFromBatch(1, "CAPTURE.CIS"));
    uint32_t took = dos::ClockTicks() - start;
    std::string said = core::ConsoleTranscript().substr(before);
    if (c.meaning == 0) {
      EXPECT_TRUE(modem_->SawEvent("logon"));
      EXPECT_EQ(std::string::npos, said.find("The modem answered")) << said;
      continue;
    }
    EXPECT_TRUE(modem_->SawEvent(std::string("dial answered ") + c.answer));
    EXPECT_LT(took, 810u);  // the set-up and the answer, not the dial's time-out
    EXPECT_NE(std::string::npos, said.find(core::FormatMessage(40535, std::string(c.answer), std::string("T5551234"),
                                                               core::MessageText(c.meaning))))
        << said;
    EXPECT_NE(std::string::npos,
              said.find(core::FormatMessage(40505, std::string("CIS"), -2, core::MessageText(40507))))
        << said;
    EXPECT_FALSE(modem_->SawEvent("escape"));
    EXPECT_FALSE(modem_->SawEvent("ATH0"));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("CAPTURE.CIS")));
  }
}

// No modem port, or one that is not 1 to 4: that is the first thing said,
// no port is opened, and no box sends the user to check the modem.
TEST_F(Downloads, NoModemPortIsSaidFirstAndNoModemIsTried) {
  struct Case {
    const char* port;
    int box;
    int reason;
  } cases[] = {
      {"", 40530, 40532},
      {" ", 40530, 40532},
      {"5", 40531, 40506},
      {"0", 40531, 40506},
  };
  auto firstLine = [](int n) {
    std::string t = core::MessageText(n);
    return t.substr(0, t.find('\n'));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("MODEMPORT = '") + c.port + "'");
    Service(kServiceCompuServe);
    std::snprintf(core::gConfig.modemPort, sizeof core::gConfig.modemPort, "%s", c.port);
    std::vector<std::string> shown;
    kit::testing::SetKeyWaitHook([&shown]() {
      std::string text;
      for (const std::string& row : kit::testing::ScreenText()) text += row + "\n";
      shown.push_back(text);
    });
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(kDownloadBadPort, DownloadFromBatch(1, "CAPTURE.CIS"));
    kit::testing::SetKeyWaitHook(nullptr);
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(std::string::npos, shown[0].find(firstLine(c.box))) << shown[0];
    EXPECT_EQ(std::string::npos, shown[0].find(firstLine(32769))) << shown[0];
    EXPECT_EQ(core::FormatMessage(40505, std::string("CIS"), -1, core::MessageText(c.reason)) + "\n",
              core::ConsoleTranscript().substr(before));
    EXPECT_EQ(-1, guard_->openedIndex);
    EXPECT_TRUE(modem_->Events().empty());
  }
}

// A logon script that is not there is said with its name and the reason,
// and the download ends before the port is opened: nothing is dialled and
// neither connect.log nor a capture is written.
TEST_F(Downloads, AMissingLogonScriptIsSaidAndNothingIsDialled) {
  struct Case {
    int service;
    const char* setting;  // the setup's script name
    const char* file;
  } cases[] = {
      {kServiceCompuServe, "", "CIS.SCR"},
      {kServiceGenie, "", "GENIE.SCR"},
      {kServiceCompuServe, "MINE", "MINE.SCR"},
      {kServiceGenie, "scripts/GEN", "scripts/GEN.SCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Service(c.service);
    std::remove(dir_.File(c.service == kServiceGenie ? "GENIE.SCR" : "CIS.SCR").c_str());
    core::Config& cfg = core::gConfig;
    char* setting = c.service == kServiceGenie ? cfg.genScr : cfg.cisScr;
    std::snprintf(setting, sizeof cfg.cisScr, "%s", c.setting);
    std::string name = c.service == kServiceGenie ? "GENIE" : "CIS";
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(kDownloadNoScript, DownloadFromBatch(c.service + 1, "CAPTURE.CAP"));
    std::string said = core::ConsoleTranscript().substr(before);
    EXPECT_EQ(core::FormatMessage(40533, std::string(c.file), dos::ErrorText(ENOENT)) +
                  core::FormatMessage(40505, name, -5, core::MessageText(40534)) + "\n",
              said);
    EXPECT_EQ(-1, guard_->openedIndex);
    EXPECT_TRUE(modem_->Events().empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.File("CAPTURE.CAP")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("connect.log")));
  }
}

// A logon that does not finish says what came in place of the prompt its
// script waited for: bytes it could not read, or nothing. The line stayed
// up (the download hung it up itself), so it is no line lost, and no
// ticker went to a service that was never logged on to.
TEST_F(Downloads, ALogonThatDoesNotFinishSaysWhatCameInstead) {
  const std::string awaited = "\"Host Name:\"";
  const std::string unread = core::FormatMessage(40541, 0, awaited);
  const std::string unreadHead = unread.substr(0, unread.find('0'));
  const std::string unreadTail = unread.substr(unread.find('0') + 1);
  struct Case {
    const char* name;
    bool flood;
    bool hasLines;
  } cases[] = {
      {"noise, on a line with modem-status lines", true, true},
      {"noise, on a line without them", true, false},
      {"silence", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions o;
    o.floodAfterConnect = c.flood;
    o.silentHost = !c.flood;
    Service(kServiceCompuServe, o, c.hasLines);
    Tickers(5);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(kDownloadIncomplete, DownloadFromBatch(1, "CAPTURE.CIS"));
    std::string said = core::ConsoleTranscript().substr(before);
    if (c.flood) {
      size_t at = said.find(unreadHead);
      ASSERT_NE(std::string::npos, at) << said;
      size_t digits = said.find_first_not_of("0123456789", at + unreadHead.size());
      EXPECT_GT(digits, at + unreadHead.size()) << said;
      EXPECT_EQ(unreadTail, said.substr(digits, unreadTail.size())) << said;
    } else {
      EXPECT_NE(std::string::npos, said.find(core::FormatMessage(40542, 50, awaited))) << said;
    }
    EXPECT_NE(std::string::npos,
              said.find(core::FormatMessage(40505, std::string("CIS"), -8, core::MessageText(40543))))
        << said;
    EXPECT_EQ(std::string::npos, said.find(core::MessageText(40508))) << said;
    EXPECT_FALSE(modem_->SawEvent("hangup carrier lost"));
    EXPECT_FALSE(modem_->OnLine());
    EXPECT_TRUE(modem_->Requests().empty());
  }
}

// A download that fails before anything reached its capture removes the
// empty file it made; a file of that name that was there before stays, and
// so does a capture that holds what the far side sent.
TEST_F(Downloads, AFailedDownloadLeavesNoEmptyCaptureOfItsOwn) {
  struct Case {
    const char* name;
    bool silent, flood, wrongPassword;
    const char* before;  // a file of the capture's name before the download, or null
    bool left;
  } cases[] = {
      {"nothing came", true, false, false, nullptr, false},
      {"nothing came, the name was taken", true, false, false, "1221 screens", true},
      {"noise came", false, true, false, nullptr, true},
      {"the logon was refused", false, false, true, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions o;
    o.silentHost = c.silent;
    o.floodAfterConnect = c.flood;
    Service(kServiceCompuServe, o);
    if (c.wrongPassword) ConfigureService(kServiceCompuServe, o.userId, "WRONG");
    std::remove(dir_.File("CAPTURE.CIS").c_str());
    if (c.before) dir_.Write("CAPTURE.CIS", c.before);
    EXPECT_GT(0, DownloadFromBatch(1, "CAPTURE.CIS"));
    EXPECT_TRUE(modem_->SawEvent("connected"));
    EXPECT_EQ(c.left, std::filesystem::exists(dir_.File("CAPTURE.CIS")));
    if (c.left && !c.before) {
      EXPECT_FALSE(dir_.Read("CAPTURE.CIS").empty());
    }
  }
}

// The example logon scripts, as shipped, log on to the simulated services.
TEST_F(Downloads, TheExampleScriptsLogOn) {
  for (int service : {kServiceCompuServe, kServiceGenie}) {
    const std::string file = service == kServiceGenie ? "GENIE.SCR" : "CIS.SCR";
    SCOPED_TRACE(file);
    Service(service);
    dir_.Write(file, testsupport::TempDir::ReadFile(std::string(QRV_SOURCE_DIR) + "/examples/" + file));
    Tickers(3);
    EXPECT_EQ(kDownloadOk, DownloadFromBatch(service + 1, "CAPTURE.CAP"));
    EXPECT_TRUE(modem_->SawEvent("logon"));
    EXPECT_EQ(1u, modem_->Requests().size());
    EXPECT_EQ(std::string::npos, dir_.Read("CAPTURE.CAP").find("SECRET"));
  }
}

// connect.log and the capture file, each unable to be created or written
// (a full disk): the download says which file and why, reports failure,
// and leaves no line up behind it.
TEST_F(Downloads, ALogOrCaptureThatCannotBeWrittenFailsTheDownload) {
  using FaultEnv = platform::FaultInjectingEnv;
  struct Case {
    const char* file;
    unsigned kinds;
    int error;
    int16_t result;
    int said;           // 40520 created, 40521 written
    bool requested;     // the service was asked for quotes
    int reason;         // of the outcome line
  } cases[] = {
      {"connect.log", FaultEnv::kOpen | FaultEnv::kOpenForWriting, EACCES, kDownloadNoConnection, 40520, false, 40507},
      {"connect.log", FaultEnv::kWrite, ENOSPC, kDownloadNoConnection, 40521, false, 40507},
      {"CAPTURE.CIS", FaultEnv::kOpen | FaultEnv::kOpenForWriting, EACCES, kDownloadNoCapture, 40520, false, 40509},
      {"CAPTURE.CIS", FaultEnv::kWrite, ENOSPC, kDownloadNoCapture, 40521, true, 40527},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + dos::ErrorText(c.error));
    Service(kServiceCompuServe);
    Tickers(25);
    FaultEnv faults(&platform::RealEnv());
    platform::ScopedEnv use(&faults);
    faults.Refuse(c.kinds, c.file, c.error);
    size_t before = core::ConsoleTranscript().size();
    EXPECT_EQ(c.result, DownloadFromBatch(1, "CAPTURE.CIS"));
    std::string said = core::ConsoleTranscript().substr(before);
    EXPECT_NE(std::string::npos, said.find(core::FormatMessage(c.said, std::string(c.file), dos::ErrorText(c.error))))
        << said;
    EXPECT_NE(std::string::npos,
              said.find(core::FormatMessage(40505, std::string("CIS"), int(c.result), core::MessageText(c.reason))))
        << said;
    EXPECT_EQ(std::string::npos, said.find(core::FormatMessage(40504, std::string("CIS"), 25, std::string("CAPTURE.CIS"))));
    EXPECT_EQ(c.requested, !modem_->Requests().empty());
    EXPECT_FALSE(modem_->OnLine());
    // A capture the download made and got nothing into is not left behind.
    if (std::filesystem::exists(dir_.File("CAPTURE.CIS"))) {
      EXPECT_FALSE(dir_.Read("CAPTURE.CIS").empty());
    }
  }
}

// A capture that fills the disk part-way stops the download there: the
// service is left and the line hung up rather than asked for the rest.
TEST_F(Downloads, ACaptureThatFillsTheDiskStopsTheDownload) {
  using FaultEnv = platform::FaultInjectingEnv;
  Service(kServiceCompuServe);
  // At ten symbols a request, 1500 would need 150 requests, so any smaller count below proves that
  // the download stopped early.
  Tickers(1500);
  FaultEnv faults(&platform::RealEnv());
  platform::ScopedEnv use(&faults);
  faults.Refuse(FaultEnv::kWrite, "CAPTURE.CIS", ENOSPC);
  EXPECT_EQ(kDownloadNoCapture, DownloadFromBatch(1, "CAPTURE.CIS"));
  EXPECT_LT(modem_->Requests().size(), 150u);
  // At least one request shows that the failure came in the middle of the dialogue and not while
  // the capture was being created.
  EXPECT_FALSE(modem_->Requests().empty());
  EXPECT_TRUE(modem_->SawEvent("line off"));
  EXPECT_FALSE(modem_->OnLine());
}

TEST_F(Downloads, ADeviceThatCannotBeOpenedIsNamed) {
  ConfigureService(kServiceCompuServe);
  dir_.Write("CIS.SCR", kCisScript);
  serial::SetDeviceFactory(nullptr);  // the system's devices, pointed at a file
  dir_.Write("not-a-port", "");
  setenv("QRV_COM1", dir_.File("not-a-port").c_str(), 1);
  size_t before = core::ConsoleTranscript().size();
  EXPECT_EQ(kDownloadNoConnection, DownloadFromBatch(1, "CAPTURE.CIS"));
  unsetenv("QRV_COM1");
  serial::SetDeviceFactory([](int) { return std::unique_ptr<serial::Device>(); });
  EXPECT_NE(std::string::npos, core::ConsoleTranscript().find(
                                   core::FormatMessage(40503, 1, dir_.File("not-a-port"), 1), before));
}

TEST_F(Downloads, ModemNotReadyIsTheModemPortsError) {
  sim::SimOptions o;
  o.dsr = false;
  Service(kServiceCompuServe, o);
  EXPECT_EQ(kDownloadNoConnection, DownloadFromBatch(1, "CAPTURE.CIS"));
  // Without DSR the modem is not sent a single command, so its event list stays empty.
  EXPECT_TRUE(modem_->Events().empty());
}

TEST_F(Downloads, ABlankCaptureNameGetsTodaysNameAndABlankScriptTheServicesScript) {
  Service(kServiceGenie);
  Tickers(2);
  EXPECT_EQ(kDownloadOk, DownloadFromBatch(2, ""));
  // The generated name is written back into the configuration. Its last six digits are the pinned
  // date, 26, 12 and 24, and the extension is that of the service.
  EXPECT_STREQ("1261224.GEN", core::gConfig.rawQuoteFile);
  EXPECT_TRUE(modem_->SawEvent("logon"));
  EXPECT_FALSE(dir_.Read("1261224.GEN").empty());
}

TEST_F(Downloads, AGeneratedNameThatDoesNotFitTheConfigurationIsRefused) {
  Service(kServiceCompuServe);
  // A folder path that leaves no room in the setting's cell for the name.
  std::string dir = std::string(core::kPathCell - 8, 'd');
  EXPECT_EQ(kDownloadNoCapture, DownloadFromBatch(1, (dir + "/").c_str()));
  // The name is refused before the modem is touched, so no call is paid for that could not be
  // captured.
  EXPECT_TRUE(modem_->Events().empty());
}

}  // namespace

namespace {

using namespace dltest;

// Rows are joined with line feeds, so a text is found only if it stands within one row of the
// screen.
std::string ScreenNow() {
  std::string text;
  for (const std::string& row : kit::testing::ScreenText()) text += row + "\n";
  return text;
}

// Takes the memory screen and the message file from DownloadTest. Its tests copy the screen from
// the key-wait hook, the moment at which a box is up and waits for an answer.
class ErrorBoxes : public DownloadTest {};

TEST_F(ErrorBoxes, AMessageIsShownWholeAndItsFirstLineStaysOnTheStatusLine) {
  download::ModemSession session;
  session.showStatus = true;
  std::string shown;
  kit::testing::SetKeyWaitHook([&shown]() { shown = ScreenNow(); });
  download::ShowDownloadError(32771, session);
  // The hook refers to the local string shown, so it must be removed before the test returns.
  kit::testing::SetKeyWaitHook(nullptr);
  std::string text = core::MessageText(32771);
  std::string first = text.substr(0, text.find('\n'));
  // Relies on message 32771 having at least two lines. Without a line feed npos + 1 wraps to 0,
  // second becomes the whole text and the check on it would prove nothing new.
  std::string second = text.substr(text.find('\n') + 1);
  EXPECT_NE(std::string::npos, shown.find(first)) << shown;
  EXPECT_NE(std::string::npos, shown.find(second.substr(0, second.find('\n')))) << shown;
  EXPECT_EQ(first, session.LastStatus());
  // Row 24 is the last of the 25, counted from 0, and the status text begins in its column 5.
  EXPECT_EQ(first, kit::RowText(24).substr(5, first.size()));
}

TEST_F(ErrorBoxes, AnUnknownNumberIsAnUndocumentedError) {
  download::ModemSession session;
  std::string shown;
  kit::testing::SetKeyWaitHook([&shown]() { shown = ScreenNow(); });
  // The message file has no text for 32799, so the fallback has to show the number itself.
  download::ShowDownloadError(32799, session);
  kit::testing::SetKeyWaitHook(nullptr);
  EXPECT_NE(std::string::npos, shown.find("Undocumented error has occurred..error number 32799")) << shown;
}

TEST_F(ErrorBoxes, AServiceWithoutADialogueSaysSoFromTheMenuToo) {
  std::string shown;
  kit::testing::SetKeyWaitHook([&shown]() { shown = ScreenNow(); });
  // No entry chosen: what the menu passes is no service of the five.
  download::DownloadFromMenu(kit::CurrentTag() - 100);
  kit::testing::SetKeyWaitHook(nullptr);
  EXPECT_NE(std::string::npos, shown.find("This option is not yet implemented")) << shown;
  EXPECT_NE(std::string::npos, shown.find("Unimplemented Choice")) << shown;
}

}  // namespace
