#include "download/dialogue.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "convert/translation.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "download/script.h"
#include "download/ticker_list.h"
#include "download/web_quotes.h"
#include "io/format_driver.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/serial/serial_port.h"
#include "platform/text.h"

namespace download {

using namespace msg;

DownloadState gDownload;

namespace {

// The tick counts follow kTicksPerSecond: 360 ticks are 20 seconds, 18 are one second and 180 are
// ten.
constexpr uint32_t kErrorBoxTicks = 360;
constexpr uint32_t kQuietTicks = 18;
constexpr uint32_t kHostNameWait = 180;
constexpr int kTicksPerSecond = 18;

// What a prompt asks the dialogue to do. RunQuoteDialogue switches on these values and on the
// kWait codes together, so the two sets must not overlap.
enum Event { kAskQuotes = 0, kNextPage = 1, kRestart = 2, kToMenu = 3 };

struct Prompt {
  const char* text;
  Event event;
};

// An entry's place in the table is the number the wait reports, and RunQuoteDialogue also tests
// for place 1, so inserting or reordering entries changes how the loop behaves.
const Prompt kCompuServePrompts[] = {
    {"Issue:", kAskQuotes},          {"\r!", kRestart},
    {"\rNo next page.", kToMenu},    {"\nOK\r", kRestart},
    {"\n!", kRestart},               {"\nLast page", kRestart},
    {"\nEnter choice!", kRestart},   {"\nPress <CR> for more!", kNextPage},
};
const Prompt kGeniePrompts[] = {
    {"Enter Ticker", kAskQuotes},
    {"Press <RETURN> or <S>croll?", kNextPage},
};

// How one service is spoken to: batch is the number of tickers sent per request, cycleLimit the
// number requested before a bare carriage return is sent instead of a batch.
struct Dialogue {
  const Prompt* prompts;
  size_t promptCount;
  int batch;
  int cycleLimit;
};

// CompuServe stands first and GEnie second, the order RunQuoteDialogue picks them in.
const Dialogue kDialogues[] = {
    {kCompuServePrompts, sizeof kCompuServePrompts / sizeof kCompuServePrompts[0], 10, 20},
    {kGeniePrompts, sizeof kGeniePrompts / sizeof kGeniePrompts[0], 30, 32767},
};

// Cuts the text to fit and always ends it with a NUL: a 6-byte cell keeps 5 characters. The
// capacity must be at least 1, since 0 would wrap around in the subtraction, and the text must not
// overlap the cell.
void CopyCell(char* cell, size_t capacity, const char* text) {
  size_t n = std::min(std::strlen(text), capacity - 1);
  std::memcpy(cell, text, n);
  cell[n] = '\0';
}

// Takes the capacity from the array type, so it works on real arrays only; a plain pointer needs
// the form with an explicit size.
template <size_t N>
void CopyCell(char (&cell)[N], const char* text) {
  CopyCell(cell, N, text);
}

// True for an empty text as well; a tab or any other character besides a space counts as content.
bool Blank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

// The script file: the name as the user wrote it, found whatever the case
// of its last part.
std::string ScriptFile(const std::string& name) {
  std::string path = name + ".SCR";
  std::string found = dos::FindExisting(dos::DirectoryPart(path), dos::FileNamePart(path));
  // When nothing matches, the path comes back as composed, so the logon status line still names
  // the file that was wanted.
  return found.empty() ? path : found;
}

void NotImplementedBox() { core::View().ErrorBox("Unimplemented Choice", "This option is not yet implemented"); }

// The last download's capture was created but not all of it written.
bool gCaptureUnwritten = false;
// The last download ended in its logon script, not in the quote dialogue.
bool gLogonFailed = false;

bool PortNotSet() { return Blank(core::gConfig.modemPort); }

std::string ResultReason(int result) {
  switch (result) {
    case kDownloadBadPort: return core::MessageText(PortNotSet() ? kMsgReasonNoPort : kMsgReasonFirst);
    case kDownloadNoConnection: return core::MessageText(kMsgReasonFirst + 1);
    case kWaitCarrierLost: return core::MessageText(kMsgReasonFirst + 2);
    case kDownloadNoCapture:
      return core::MessageText(gCaptureUnwritten ? kMsgReasonUnwritten : kMsgReasonFirst + 3);
    case kDownloadNoScript: return core::MessageText(kMsgReasonNoScript);
    case kDownloadIncomplete: return core::MessageText(gLogonFailed ? kMsgReasonLogon : kMsgReasonFirst + 4);
    default: return core::MessageText(kMsgReasonFirst + 5);
  }
}

// What the modem's answer to the dial means, in one console line.
void SayDialAnswer(int result, const std::string& number) {
  int meaning = kMsgDialBusy;
  switch (result) {
    case kDialBusy: meaning = kMsgDialBusy; break;
    case kDialNoCarrier: meaning = kMsgDialBusy + 1; break;
    case kDialNoDialtone: meaning = kMsgDialBusy + 2; break;
    case kDialNoAnswer: meaning = kMsgDialBusy + 3; break;
    default: meaning = kMsgDialBusy + 4; break;
  }
  core::ConsolePrint(core::MessageText(kMsgDialAnswer), std::string(DialAnswerWord(result)), number,
                     core::MessageText(meaning));
}

// What a logon script that timed out was waiting for, and what came
// instead: noise or a host that never says the prompt, or nothing at all.
void SayLogonTimeout(const ScriptEnd& end) {
  std::string awaited;
  size_t n = std::min<size_t>(end.awaited.size(), kMaxPatterns);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) awaited += i + 1 == n ? " or " : ", ";
    awaited += "\"" + end.awaited[i] + "\"";
  }
  if (awaited.empty()) awaited = "\"\"";
  if (end.bytesInWait > 0) {
    int bytes = int(std::min<uint64_t>(end.bytesInWait, 0x7FFFFFFF));
    core::ConsolePrint(core::MessageText(kMsgLogonUnread), bytes, awaited);
  } else {
    core::ConsolePrint(core::MessageText(kMsgLogonSilence), int(end.waitTicks / kTicksPerSecond), awaited);
  }
}

// The capture the download made, when nothing came into it: a file of no
// bytes that was not there before is no capture (the next conversion of a
// pattern would take it for one). One that was there, or holds anything, stays.
void RemoveEmptyCapture(const std::string& path, bool existedBefore) {
  if (existedBefore) return;
  platform::PathInfo info;
  platform::Env& env = platform::CurrentEnv();
  if (env.Stat(path, info) && info.type == platform::PathInfo::Type::kRegular && info.size == 0) env.Remove(path);
}

// Kept apart from the list because RunDownload drops the list before Outcome reports the count.
int gLastTickerCount = 0;

std::string Outcome(int16_t result) {
  const std::string& name = gDownload.serviceName;
  if (result == kDownloadOk)
    return core::FormatMessage(kMsgBatchDone, name, gLastTickerCount, std::string(core::gConfig.rawQuoteFile));
  return core::FormatMessage(kMsgBatchFailed, name, int(result), ResultReason(result));
}

}  // namespace

void ShowDownloadError(int n, ModemSession& session) {
  if (!core::HasMessage(n)) {
    core::View().ErrorPopup(core::SafeSprintf("Undocumented error has occurred..error number %d", n));
    return;
  }
  std::string text = core::MessageText(n);
  core::View().TimedBox(text, kErrorBoxTicks);
  // The status line keeps the first line of it.
  session.StatusText(text.substr(0, text.find('\n')));
}

// Must succeed before RunDownload, which relies on the service name and values set here. Besides
// an unsupported index, a generated capture name that is too long also makes it return false.
bool PrepareService(int index) {
  core::Config& cfg = core::gConfig;
  if (index < 0 || index >= 2) {
    NotImplementedBox();
    return false;
  }
  gDownload.service = index;
  gDownload.serviceName = index == kServiceCompuServe ? "CIS" : "GENIE";
  ServiceValues& v = gDownload.current;
  if (index == kServiceCompuServe) {
    CopyCell(v.userId, cfg.cisUserId);
    CopyCell(v.password, cfg.cisPwd);
    CopyCell(v.phone, cfg.cisPhone);
    CopyCell(v.modemInit, cfg.cisModemI);
    CopyCell(v.speed, cfg.cisSpeed);
    CopyCell(v.script, cfg.cisScr);
  } else {
    CopyCell(v.userId, cfg.genUserId);
    CopyCell(v.password, cfg.genPwd);
    CopyCell(v.phone, cfg.genPhone);
    CopyCell(v.modemInit, cfg.genModemI);
    CopyCell(v.speed, cfg.genSpeed);
    CopyCell(v.script, cfg.genScr);
  }
  // A speed of "1200" gives "1200E71". An empty speed still gives "E71", which is why
  // RunDownloadSession tests the speed itself and not this text.
  gDownload.lineSettings = std::string(v.speed) + "E71";
  if (gDownload.lineSettings.size() > 39) gDownload.lineSettings.resize(39);
  if (NeedsGeneratedName(cfg.rawQuoteFile)) {
    std::string name = GeneratedCaptureName(cfg.rawQuoteFile, gDownload.serviceName);
    // A name as long as the cell is already too long, as the NUL needs the last byte.
    if (name.size() >= sizeof cfg.rawQuoteFile) {
      // A cut name would be another file, perhaps in another directory.
      core::ConsolePrint(core::MessageText(kMsgNameTooLong), name, int(sizeof cfg.rawQuoteFile - 1));
      return false;
    }
    CopyCell(cfg.rawQuoteFile, name.c_str());
  }
  return true;
}

int RunQuoteDialogue(DownloadSession& session) {
  const Dialogue& d = kDialogues[session.service == kServiceGenie ? 1 : 0];
  std::vector<std::string> prompts;
  for (size_t i = 0; i < d.promptCount; ++i) prompts.push_back(d.prompts[i].text);
  enum { kRunning, kDone, kAborted } stop = kRunning;
  int next = 0, sum = 0, wait = 15;
  bool escaped = false;
  // Time since the service last asked for tickers: a service that stays
  // silent, talks without end, or pages for ever must not hold the line.
  dos::TickTimer sincePrompt;

  if (session.service == kServiceCompuServe) session.SendLine("Go BasicQuotes");
  // A capture that can no longer be written keeps nothing of what the
  // service sends: the download stops rather than pay for it.
  while (stop == kRunning && !escaped && session.CarrierPresent() && !session.LogFailed()) {
    auto left = [&sincePrompt]() {
      return sincePrompt.Elapsed() >= kWaitLimit ? 1 : kWaitLimit - sincePrompt.Elapsed();
    };
    if (session.ByteWaiting()) session.DrainUntilQuiet(kQuietTicks, left());
    session.WaitTransmitIdle();
    for (;;) {
      uint32_t limit = left();
      int r = session.WaitForAnyWithin(std::min<uint32_t>(uint32_t(wait) * kTicksPerSecond, limit), prompts, limit);
      if (r == kWaitEscape) {
        escaped = true;
        break;
      }
      int event = r;
      if (r >= 0) {
        session.ShowStatus("Received item %s (%d)", std::string(d.prompts[r].text), r);
        event = d.prompts[r].event;
        if (event == kAskQuotes) sincePrompt.Restart();
      }
      switch (event) {
        case kAskQuotes:
          if (sum < d.cycleLimit) {
            std::optional<std::string> batch = NextBatch(d.batch, next, ",");
            if (batch) {
              session.ShowStatus("Asking for quotes %d of %d", next, TickerCount());
              session.SendLine(*batch);
              wait = d.batch * 5;
              sum += d.batch;
            } else {
              stop = kDone;
            }
          } else {
            session.SendByte('\r');
            wait = 8;
            sum = 0;
          }
          break;
        case kNextPage:
          session.SendByte('\r');
          break;
        case kRestart:
          session.ShowStatus("Starting new GOBASIC");
          session.SendLine("Go BasicQuotes");
          sum = 0;
          break;
        case kToMenu:
          session.ShowStatus("Transferring to Menu");
          session.SendLine("M");
          break;
        case kWaitCarrierLost:
          stop = kAborted;
          break;
        case kWaitTimeout:
          if (sincePrompt.Expired(kWaitLimit)) break;
          session.ShowStatus("Still waiting....");
          session.WaitTransmitIdle();
          break;
        default:
          break;
      }
      if (stop == kRunning && sincePrompt.Expired(kWaitLimit)) {
        // Once tickers went out, the prompt that did not come is the one
        // after them: say how far the requests got.
        const int seconds = int(kWaitLimit / kTicksPerSecond);
        std::string text = next == 0 ? core::SafeSprintf(core::MessageText(kMsgNoPrompt), seconds)
                                     : core::SafeSprintf(core::MessageText(kMsgNoPromptAgain), next,
                                                         TickerCount(), seconds);
        session.StatusText(text);
        if (!core::View().StatusIsConsoleLine()) core::ConsoleWrite(text + "\n");
        stop = kAborted;
      }
      if (stop == kRunning && session.LogFailed()) stop = kAborted;
      if (stop != kRunning || !session.CarrierPresent() || r == 1) break;
    }
  }
  session.SendByte('\r');
  if (session.service == kServiceCompuServe) {
    session.SendLine("off");
    session.WaitFor(kHostNameWait, {"Host Name:"});
  } else {
    session.SendLine("bye");
  }
  session.HangUp();
  return stop == kDone ? 0 : kDownloadIncomplete;
}

int16_t RunDownloadSession(int service) {
  core::Config& cfg = core::gConfig;
  gCaptureUnwritten = false;
  gLogonFailed = false;
  DownloadSession session;
  session.userId = gDownload.current.userId;
  session.password = gDownload.current.password;
  session.service = service;
  if (cfg.modemPort[0] < '1' || cfg.modemPort[0] > '4' || cfg.modemPort[1] != '\0') {
    // No modem was tried: a box about a modem that does not answer would
    // send the user to check a modem that is fine.
    ShowDownloadError(PortNotSet() ? kMsgNoModemPort : kMsgPortOutOfRange, session);
    return kDownloadBadPort;
  }
  if (cfg.dialType[0] != 'T' && cfg.dialType[0] != 'P') CopyCell(cfg.dialType, "T");
  if (gDownload.current.speed[0] == '\0') {
    ShowDownloadError(kMsgNoSpeed, session);
    return kDownloadNoConnection;
  }
  std::string scriptName = Blank(gDownload.current.script)
                               ? gDownload.serviceName
                               : platform::Trimmed(gDownload.current.script, platform::Trim::kBlanksAndControls,
                                                   platform::Ends::kEnd);
  std::string scriptFile = ScriptFile(scriptName);
  // Before the call, which costs the user money and gets nowhere without it.
  if (!ScriptUsable(scriptFile)) return kDownloadNoScript;
  session.noLocalEcho = true;
  session.lfAfterCr = false;
  session.showStatus = true;
  session.ShowStatus("Establishing connection now");
  int r = session.Connect(cfg.modemPort[0] - '1', cfg.dialType, gDownload.current.phone, gDownload.current.modemInit,
                          gDownload.lineSettings);
  if (r != 0) {
    if (r == serial::kOpenNoDevice || r == serial::kOpenNotSerial)
      core::ConsolePrint(core::MessageText(kMsgNoDevice), cfg.modemPort[0] - '0',
                         serial::DevicePath(cfg.modemPort[0] - '1'), cfg.modemPort[0] - '0');
    if (IsDialAnswer(r)) SayDialAnswer(r, std::string(cfg.dialType) + gDownload.current.phone);
    // The port's own refusals (positive) are the port's error; the modem's
    // silence and a call without CONNECT (negative) the connection's.
    ShowDownloadError(r > 0 ? kMsgPortError : kMsgConnectError, session);
    // A call that got no CONNECT may still be dialling or half up; one the
    // modem answered BUSY (or the like) is over, the modem on hook.
    if (session.Dialled() && !IsDialAnswer(r)) session.HangUp();
    return kDownloadNoConnection;
  }
  session.noLocalEcho = true;
  session.ShowStatus("Logging on to %s using script %s", gDownload.serviceName, scriptFile);
  const std::string capture = cfg.rawQuoteFile;
  platform::PathInfo was;
  const bool captureExisted = platform::CurrentEnv().Stat(capture, was);
  ScriptEnd logon;
  int c = RunScript(session, scriptFile, capture, &logon);
  const bool captureMade = c != kScriptNoCapture && c != kScriptMissing;
  // The line is still up after a failed logon: leave it for real, once the
  // capture is closed (what the modem says to a hang-up is no screen).
  bool hangUp = true;
  if (c == kScriptNoCapture) {
    session.ShowStatus("Unable to open file '%s'", capture);
    ShowDownloadError(kMsgNoCapture, session);
  } else if (c == kScriptMissing) {
    // Gone between the check and the logon: said by RunScript.
    session.ShowStatus("Unable to logon");
    c = kDownloadNoScript;
  } else if (c < 0) {
    session.ShowStatus("Unable to logon");
    gLogonFailed = true;
    if (c == kWaitTimeout) SayLogonTimeout(logon);
  } else {
    session.ShowStatus("Starting Quote DownLoad");
    c = RunQuoteDialogue(session);  // leaves the service and hangs up itself
    hangUp = false;
  }
  // Screens that did not all reach the capture are no download: the run
  // that follows would convert a part of them as if it were all.
  bool captured = session.CloseLog();
  gCaptureUnwritten = captureMade && !captured;
  if (gCaptureUnwritten) {
    session.SayLogFault(kMsgLogNotWritten);
    c = kDownloadNoCapture;
  }
  if (hangUp) session.HangUp();
  if (c < 0 && captureMade) RemoveEmptyCapture(capture, captureExisted);
  if (c >= 0) session.ShowStatus("Quote Download Complete");
  return int16_t(c);
}

std::optional<std::string> DownloadTicker(const io::SecurityEntry& e, const SymbolList* excluded) {
  // Only daily histories take a day's closing quote.
  if (std::toupper(static_cast<unsigned char>(e.period)) != 'D') return std::nullopt;
  std::string t = convert::ToServiceSymbol(
      platform::Trimmed(e.symbol, platform::Trim::kBlanksAndControls, platform::Ends::kEnd));
  if (excluded && std::find(excluded->begin(), excluded->end(), t) != excluded->end()) return std::nullopt;
  if (e.lastDate == 0) return std::nullopt;
  return t;
}

// The translations must be loaded before the ticker list, since DownloadTicker translates each
// symbol as the list is built.
int16_t RunDownload(const std::string& captureName) {
  core::Config& cfg = core::gConfig;
  if (captureName != cfg.rawQuoteFile) CopyCell(cfg.rawQuoteFile, captureName.c_str());
  std::optional<SymbolList> excluded = ReadSymbolList("NOQUOTE.SYM");
  convert::FreeTranslations();
  convert::LoadTranslations(gDownload.serviceName + ".XLT");
  if (!io::DriverSelected()) io::SelectFormat(cfg.dataFormat);
  LoadTickerList([&excluded](const io::SecurityEntry& e) { return DownloadTicker(e, excluded ? &*excluded : nullptr); });
  excluded.reset();
  MergeTickerFile();
  convert::FreeTranslations();
  WriteTickerFile(gDownload.serviceName);
  int16_t result = RunDownloadSession(gDownload.service);
  // Must be read before the list is dropped on the next line.
  gLastTickerCount = TickerCount();
  DropTickerList();
  return result;
}

namespace {

// Service 6 speaks HTTP: no modem, no capture; the files go to WEBDIR.
// From the menu a box keeps the summary in sight, over the lines it sums up.
int16_t RunWebService(bool fromMenu) {
  gDownload.service = kServiceWeb;
  gDownload.serviceName = "WEB";
  // On a screen the lines go to a console of their own under the progress
  // window (the menus, or nothing at all, would be under it otherwise).
  std::unique_ptr<core::RunScreen> screen = core::View().OnScreen() ? core::View().OpenRunScreen() : nullptr;
  if (screen) screen->ShowHeader(core::MessageText(kMsgWebTitle), core::gConfig.webDir);
  std::unique_ptr<HttpClient> client = MakeCurlClient();
  WebRunResult r = RunWebDownload(*client, WebTimings());
  if (fromMenu && !r.summary.empty()) core::View().MessageBox(r.summary);
  if (screen) screen->Close();
  return r.code;
}

}  // namespace

void DownloadFromMenu(int service) {
  core::SetAbortFlag(false);
  if (service == kServiceWeb) {
    RunWebService(true);
    return;
  }
  if (!PrepareService(service)) return;
  int16_t result = RunDownload(core::gConfig.rawQuoteFile);
  core::View().MessageBox(Outcome(result));
}

int16_t DownloadFromBatch(int serviceNumber, const char* captureName) {
  core::Config& cfg = core::gConfig;
  if (captureName && captureName != cfg.rawQuoteFile) CopyCell(cfg.rawQuoteFile, captureName);
  int index = serviceNumber - 1;
  if (index == kServiceWeb) return RunWebService(false);
  if (!PrepareService(index)) return index == kServiceCompuServe || index == kServiceGenie ? kDownloadNoCapture
                                                                                           : kDownloadNoDialogue;
  int16_t result = RunDownload(cfg.rawQuoteFile);
  core::ConsoleWrite(Outcome(result) + "\n");
  return result;
}

}  // namespace download
