/*
 * Sets up a modem, dials, and then carries every byte between the line, the screen, the log and
 * the waiting caller. Received bytes come from the port through TakePort, are counted and passed
 * to Display, which masks a secret's echo and hands them to WriteLog. WaitForPatterns matches text
 * byte by byte through ReceiveByte, which first gives back what a drain has read ahead. Connect
 * fixes the order: port, DTR, connect.log, modem setup, dial, log closed. Only then is connected
 * set, and from there a wait also ends when the carrier drops.
 */
#include "download/modem_session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/console.h"
#include "core/message_numbers.h"
#include "platform/dos.h"
#include "platform/visible.h"

namespace download {

using namespace msg;

namespace {

// The waits are in ticks, 18 to the second: 54 is 3 seconds for a command's answer, 810 is 45
// seconds for the dial's.
constexpr uint32_t kCommandWait = 54;
constexpr uint32_t kLineEndWait = 4;
constexpr uint32_t kConnectWait = 810;
constexpr uint32_t kByteWait = 18;
constexpr uint32_t kEchoWait = 1;
// HangUp sends nothing during these 24 ticks, about 1.3 s, so they also give the silence a modem
// wants before "+++".
constexpr uint32_t kDtrDropWatch = 24;
// A modem takes "+++" as the escape only after a guard time of silence on
// both sides (1.1 s by default); 18 ticks would be a hair short of it.
constexpr uint32_t kGuardAfterEscape = 22;
constexpr uint32_t kDsrSettle = 9;
constexpr int kTicksPerSecond = 18;
constexpr size_t kStatusWidth = 83;

constexpr const char* kConnectLogName = "connect.log";

}  // namespace

ModemSession::ModemSession() : screen_(core::View().OpenSessionScreen()) {}

// The result of closing the log is dropped here, so a caller who must know that the log is whole
// calls CloseLog first.
ModemSession::~ModemSession() {
  port_.Close();
  CloseLog();
  screen_.reset();
}

void ModemSession::WriteLog(uint8_t byte) {
  // After the first failed write nothing more is written, and logError_ keeps the cause of that
  // first failure.
  if (!log_.IsOpen() || logError_ != 0) return;
  // Text mode gives DOS line ends; a CR LF from the line stays one.
  bool ok = true;
  if (logText_ && byte == '\n' && lastLogged_ != '\r') ok = log_.Put('\r');
  if (ok) ok = log_.Put(char(byte));
  // EIO stands in when the writer gives no cause, because a logError_ of 0 means that the log is
  // good.
  if (!ok) logError_ = log_.error() != 0 ? log_.error() : EIO;
  lastLogged_ = byte;
}

void ModemSession::Display(uint8_t byte, bool received) {
  uint8_t shown = byte;
  if (received && !secretEcho_.empty()) {
    // The echo is compared without regard to case: for the secret "Ab1" an echo of "AB1" shows as
    // "***". Another byte in between is shown as it came and leaves the position where it was.
    // Only the shown and logged byte changes; the caller still gets the real one.
    if (std::tolower(byte) == std::tolower(static_cast<unsigned char>(secretEcho_[secretPos_]))) {
      shown = '*';
      if (++secretPos_ == secretEcho_.size()) secretEcho_.clear();
    } else if (byte == '\r' || byte == '\n') {
      secretEcho_.clear();  // the far side has moved on without echoing it all
    }
  }
  screen_->TerminalByte(shown);
  WriteLog(shown);
}

// Only a 'b' in the mode matters, and it turns off the line end conversion. Opening closes the log
// before it and clears its error, so ask about the old log first.
bool ModemSession::OpenLog(const std::string& path, const char* mode) {
  CloseLog();
  std::string m(mode);
  logText_ = m.find('b') == std::string::npos;
  lastLogged_ = 0;
  logName_ = path;
  logError_ = 0;
  if (log_.Open(path, platform::FileWriter::How::kReplace)) return true;
  logError_ = log_.error() != 0 ? log_.error() : EIO;
  return false;
}

bool ModemSession::CloseLog() {
  if (!log_.IsOpen()) return true;
  if (!log_.Close() && logError_ == 0) logError_ = log_.error() != 0 ? log_.error() : EIO;
  return logError_ == 0;
}

void ModemSession::StatusText(const std::string& text) {
  if (!showStatus) return;
  // One screen row: C0 controls as ^X; DEL and high bytes as they came.
  std::string line = platform::ShowControls(text, "", platform::Marked::kC0);
  // The cut comes after the controls are spelt out, since each of them grows to two characters.
  if (line.size() > kStatusWidth) line.resize(kStatusWidth);
  lastStatus_ = line;
  screen_->Status(line);
}

// held_ is the byte Dial read past the modem's answer, or -1 for none; it must come before
// anything still in the port to keep the order.
int ModemSession::TakePort() {
  if (held_ >= 0) {
    int b = held_;
    held_ = -1;
    return b;
  }
  return port_.Take();
}

bool ModemSession::PortEmpty() { return held_ < 0 && port_.ReceiveEmpty(); }

// got tells a received NUL from a time-out, as both return 0. The port is looked at before the
// timer, so a waiting byte is taken even with no time left.
int ModemSession::TakeRaw(uint32_t ticks, bool& got) {
  dos::TickTimer timer;
  got = false;
  for (;;) {
    int b = TakePort();
    if (b >= 0) {
      ++bytesReceived_;
      Display(uint8_t(b), true);
      got = true;
      return b;
    }
    if (timer.Expired(ticks)) return 0;
    port_.Idle();
  }
}

int ModemSession::ReceiveByte(uint32_t ticks) {
  int b;
  // Replayed bytes were counted, shown and logged when the drain read them, so they bypass TakeRaw
  // and do not appear twice.
  if (replayPos_ < replay_.size()) {
    b = static_cast<unsigned char>(replay_[replayPos_++]);
    if (replayPos_ == replay_.size()) {
      replay_.clear();
      replayPos_ = 0;
    }
  } else {
    bool got;
    b = TakeRaw(ticks, got);
    if (!got) return 0;
  }
  if (b == '\r' && lfAfterCr) return '\n';
  return b;
}

// Waits for the transmitter only while there is a carrier, so modem commands before a call go
// straight to Put. A byte that arrives within the tick after sending is taken as the echo: it is
// shown and returned, but a later wait will not see it.
int ModemSession::SendByte(uint8_t byte) {
  if (!noLocalEcho) Display(byte, false);
  dos::TickTimer timer;
  while (!timer.Expired(kWaitLimit) && port_.Dcd() && !port_.TransmitIdle()) port_.Idle();
  while (!port_.Put(byte)) {
    if (timer.Expired(kWaitLimit) || !port_.IsOpen()) break;
    port_.Idle();
  }
  bool got;
  int echo = TakeRaw(kEchoWait, got);
  if (got && echo == '\r' && lfAfterCr) return '\n';
  return got ? echo : 0;
}

void ModemSession::SendText(const std::string& text) {
  for (char c : text) SendByte(static_cast<uint8_t>(c));
}

void ModemSession::SendLine(const std::string& text) {
  SendText(text);
  SendByte('\r');
  if (lfAfterCr) SendByte('\n');
}

void ModemSession::SendSecret(const std::string& text) {
  // Local echo would show the secret in clear, so it is off while sending. The expected echo is
  // set before SendText, because SendByte already reads echoes as it goes.
  bool before = SetNoEcho(true);
  secretEcho_ = text;
  secretPos_ = 0;
  SendText(text);
  SetNoEcho(before);
}

// Gives the index of the first pattern completed by the text. An empty pattern matches at once
// without reading, and patterns after the tenth are ignored. The window keeps only as many bytes
// as the longest pattern needs; a whole-line one needs two more, for the byte before it and the
// line end after it.
int ModemSession::WaitForPatterns(uint32_t ticks, const std::vector<Pattern>& patterns, uint32_t limit) {
  size_t n = std::min<size_t>(patterns.size(), kMaxPatterns);
  size_t longest = 0;
  for (size_t i = 0; i < n; ++i) {
    if (patterns[i].text.empty()) return int(i);
    longest = std::max(longest, patterns[i].text.size() + (patterns[i].wholeLine ? 2 : 0));
  }
  dos::TickTimer timer;
  std::string window;
  size_t received = 0;
  for (;;) {
    // Escape, time-out and carrier loss are looked at only when no byte is waiting, so text that
    // came before the line dropped is still matched. The timer runs from the start of the wait and
    // is not restarted by received text.
    if (replayPos_ >= replay_.size() && PortEmpty()) {
      if (core::AbortFlag()) {
        // An interrupt (Ctrl-C, Ctrl-Break) stops a download as Escape does.
        return kWaitEscape;
      } else if (core::TypedKey key = core::View().TakeTypedKey(); key != core::TypedKey::kNone) {
        if (key == core::TypedKey::kEscape) return kWaitEscape;
      } else if (timer.Expired(ticks)) {
        return kWaitTimeout;
      } else if (connected && !port_.Dcd()) {
        // While the modem is being set up or is dialling there is no carrier yet, so its absence
        // counts only once connected is set.
        return kWaitCarrierLost;
      } else {
        port_.Idle();
      }
      continue;
    }
    // Text that never pauses would hold the wait for ever.
    if (timer.Expired(limit)) return kWaitTimeout;
    int b = ReceiveByte(kByteWait);
    ++received;
    window.push_back(char(b));
    if (window.size() > longest) window.erase(0, window.size() - longest);
    // When two patterns end on the same byte, the earlier one in the list wins.
    for (size_t i = 0; i < n; ++i) {
      const Pattern& p = patterns[i];
      size_t len = p.text.size();
      if (p.wholeLine) {
        // A numeric result is a line of its own: after a line end (or at
        // the start of the answer) and ended by CR, never a digit of an
        // echoed command such as ATH0.
        if (window.size() < len + 1 || (window.back() != '\r' && window.back() != '\n')) continue;
        size_t at = window.size() - 1 - len;
        if (window.compare(at, len, p.text) != 0) continue;
        // For "0", an answer of "0" CR matches as the first two bytes: at is 0 and received is 2.
        // After an echoed "ATH0" the window holds "H0" CR, so at is 1, the byte before is "H" and
        // there is no match.
        bool lineStart = at == 0 ? received == len + 1 : (window[at - 1] == '\r' || window[at - 1] == '\n');
        if (lineStart) return int(i);
        continue;
      }
      if (window.size() < len) continue;
      bool same = true;
      for (size_t k = 0; k < len && same; ++k)
        same = std::tolower(static_cast<unsigned char>(window[window.size() - len + k])) ==
               std::tolower(static_cast<unsigned char>(p.text[k]));
      if (same) return int(i);
    }
  }
}

int ModemSession::WaitForAny(uint32_t ticks, const std::vector<std::string>& patterns) {
  std::vector<Pattern> list;
  for (const std::string& p : patterns) list.push_back(Pattern{p, false});
  return WaitForPatterns(ticks, list);
}

int ModemSession::WaitForAnyWithin(uint32_t ticks, const std::vector<std::string>& patterns, uint32_t limit) {
  std::vector<Pattern> list;
  for (const std::string& p : patterns) list.push_back(Pattern{p, false});
  return WaitForPatterns(ticks, list, limit);
}

int ModemSession::WaitFor(uint32_t ticks, std::initializer_list<std::string> patterns) {
  return WaitForAny(ticks, std::vector<std::string>(patterns));
}

int ModemSession::WaitForResult(uint32_t ticks, bool withError) {
  std::vector<Pattern> list{{"OK", false}, {"0", true}};
  if (withError) list.push_back({"ERROR", false});
  return WaitForPatterns(ticks, list);
}

int ModemSession::SendCommand(const std::string& text) {
  SendLine("AT" + text);
  // ERROR ends the wait at once but, with index 2, counts as an answer. A time-out goes into
  // lastResult, which a later success does not clear; InitModem relies on this to check several
  // commands together.
  int r = WaitForResult(kCommandWait, true);
  WaitFor(kLineEndWait, {"\r"});
  if (r < 0) {
    lastResult = r;
    return r;
  }
  return 0;
}

void ModemSession::Pause(int seconds) {
  if (seconds <= 0) return;
  dos::TickTimer timer;
  while (!timer.Expired(uint32_t(seconds) * kTicksPerSecond)) port_.Idle();
}

// What is read here is shown and logged but not kept for matching, unlike in DrainUntilQuiet.
int ModemSession::ConsumeFor(uint32_t ticks, bool watchCarrier) {
  dos::TickTimer timer;
  while (!timer.Expired(ticks)) {
    if (watchCarrier && !port_.Dcd()) return kWaitCarrierLost;
    int b = TakePort();
    if (b >= 0) {
      ++bytesReceived_;
      Display(uint8_t(b), true);
    } else {
      port_.Idle();
    }
  }
  return 0;
}

// Each byte restarts the quiet timer, while the overall timer ends the drain on a line that never
// pauses.
void ModemSession::DrainUntilQuiet(uint32_t ticks, uint32_t limit) {
  dos::TickTimer quiet, overall;
  while (!overall.Expired(limit)) {
    int b = TakePort();
    if (b >= 0) {
      ++bytesReceived_;
      Display(uint8_t(b), true);
      replay_.push_back(char(b));
      quiet.Restart();
    } else if (quiet.Expired(ticks)) {
      return;
    } else {
      port_.Idle();
    }
  }
}

void ModemSession::WaitTransmitIdle() {
  dos::TickTimer timer;
  while (!timer.Expired(kWaitLimit) && port_.Dcd() && !port_.TransmitIdle()) port_.Idle();
}

bool ModemSession::SetNoEcho(bool on) {
  bool before = noLocalEcho;
  noLocalEcho = on;
  return before;
}

namespace {

// What a modem may answer a dial with, CONNECT first; the rest end the
// call at once.
struct DialAnswer {
  const char* word;
  int result;
};
// Dial uses the index of the matched word as the index into this table, so "BUSY", index 1, gives
// -20. The table may hold no more than kMaxPatterns entries, or the last would never match.
const DialAnswer kDialAnswers[] = {
    {"CONNECT", 0},
    {"BUSY", kDialBusy},
    {"NO CARRIER", kDialNoCarrier},
    {"NO DIALTONE", kDialNoDialtone},
    {"NO DIAL TONE", kDialNoDialtone},
    {"NO ANSWER", kDialNoAnswer},
    {"ERROR", kDialRefused},
};

}  // namespace

const char* DialAnswerWord(int result) {
  for (const DialAnswer& a : kDialAnswers)
    if (a.result == result && result != 0) return a.word;
  return "";
}

int ModemSession::Dial() {
  // Set before the first byte goes out, so that a dial that fails halfway still counts as one that
  // may hold the line.
  dialled_ = true;
  SendText("ATD");
  SendText(dialType);
  SendLine(phoneNumber);
  std::vector<std::string> words;
  for (const DialAnswer& a : kDialAnswers) words.push_back(a.word);
  int r = WaitForAny(kConnectWait, words);
  // A time-out or Escape is no index into the table and passes through unchanged.
  if (r >= 0 && r < int(words.size())) r = kDialAnswers[r].result;
  lastResult = r;
  WaitFor(kLineEndWait, {"\r"});
  // The LF after it ends the modem's answer too: it belongs in connect.log,
  // not at the head of the capture. Anything else is the far side's and
  // stays unread.
  dos::TickTimer timer;
  while (!timer.Expired(kLineEndWait)) {
    int b = port_.Take();
    if (b == '\n') {
      ++bytesReceived_;
      Display(uint8_t(b), true);
    } else if (b >= 0) {
      // Neither shown nor counted yet; TakePort hands it out first, and its reader does both.
      held_ = b;
    } else {
      port_.Idle();
      continue;
    }
    break;
  }
  return r;
}

void ModemSession::HangUp() {
  // What was last sent ("off", "bye") must leave before the buffers are
  // emptied, or the service never hears it.
  WaitTransmitIdle();
  port_.SetDtr(false);
  port_.FlushTransmit();
  port_.FlushReceive();
  // Text left from the call must not be taken for the modem's answer to the commands below.
  held_ = -1;
  replay_.clear();
  replayPos_ = 0;
  // A carrier that falls after DTR drops means the call is over. Otherwise the modem is called
  // back to command mode with "+++" and told to hang up.
  if (ConsumeFor(kDtrDropWatch, true) != kWaitCarrierLost) {
    port_.WriteDirect("+++");
    if (ConsumeFor(kGuardAfterEscape, true) != kWaitCarrierLost) {
      port_.WriteDirect("ATH0\r");
      WaitForResult(kCommandWait, false);
    }
  }
  port_.SetDtr(true);
}

int ModemSession::InitModem(const std::string& text) {
  // With a call still up, the commands below would go to the far side as text.
  if (port_.Dcd()) HangUp();
  // The reset to factory settings must come first, as it would undo the commands after it.
  SendCommand("&F");
  Pause(1);
  // V1 and Q0 make the modem answer, and in words, which is what Dial matches.
  SendCommand("X1V1Q0");
  Pause(1);
  if (lastResult < 0) return lastResult;
  if (noLocalEcho) {
    SendCommand("E1");
    Pause(1);
    if (lastResult < 0) return lastResult;
  }
  Pause(1);
  // &C1 makes DCD follow the real carrier, which the waits and HangUp go by.
  SendCommand("&C1&D1");
  Pause(1);
  if (!text.empty()) {
    // The user's own string comes last, so its settings win over those above.
    SendCommand(text);
    Pause(1);
  }
  return 0;
}

int ModemSession::Connect(int index, const std::string& type, const std::string& phone, const std::string& init,
                          const std::string& settings) {
  portIndex = index;
  lineSettings = settings;
  phoneNumber = phone;
  dialType = type;
  initString = init;
  if (index < 0 || index > 3) return kConnectNotReady;
  lastResult = port_.Open(index, settings);
  if (lastResult != 0) return lastResult;
  port_.SetDtr(true);
  // A modem raises DSR as soon as it sees DTR; give it a moment to.
  dos::TickTimer settle;
  while (!port_.Dsr() && !settle.Expired(kDsrSettle)) port_.Idle();
  if (!port_.Dsr()) return kConnectNotReady;
  connected = false;
  if (!OpenLog(kConnectLogName, "w")) {
    SayLogFault(kMsgLogNotCreated);
    return kConnectNoLog;
  }
  int r = InitModem(init);
  if (r != 0) {
    if (!CloseLog()) SayLogFault(kMsgLogNotWritten);
    return r;
  }
  r = Dial();
  // A call whose log was lost is no call to go on with: the caller hangs
  // up a line that was dialled.
  bool logged = CloseLog();
  if (!logged) SayLogFault(kMsgLogNotWritten);
  // A failed dial is reported before a lost log, so the caller learns the modem's own answer.
  if (r < 0) return r;
  if (!logged) return kConnectNoLog;
  connected = true;
  return 0;
}

void ModemSession::SayLogFault(int messageNumber) {
  core::ConsolePrint(core::MessageText(messageNumber), logName_, dos::ErrorText(logError_ != 0 ? logError_ : EIO));
}

}  // namespace download
