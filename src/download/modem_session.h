// One connection to an on-line service through a Hayes modem on COM1 to
// COM4: open the port, reset and set up the modem, dial; then send text,
// receive bytes, wait for one of several prompts with a time-out, hang up.
//
// Everything received is shown in the terminal window and written to the
// open log file ("connect.log" while connecting, the capture afterwards),
// through the platform Env; a connect.log that cannot be created or
// written whole fails the connection. The status line shows progress. Time-outs count 18.2 Hz ticks of the
// platform clock (one second is 18 ticks here). Every wait, however much
// text keeps coming, ends within kWaitLimit ticks.
//
// Destruction closes the port and the windows; it does not hang up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "platform/file_streams.h"
#include "platform/serial/serial_port.h"

namespace download {

// Wait results beside a pattern's index 0 to 9.
constexpr int kWaitTimeout = -8;
constexpr int kWaitCarrierLost = -3;
constexpr int kWaitEscape = 283;  // the PC key code of Escape
constexpr int kMaxPatterns = 10;

// The longest any wait or waiting loop goes on, continuous text included:
// five minutes, above the longest wait a dialogue asks for (150 s).
constexpr uint32_t kWaitLimit = 300 * 18;

// Connect's own results.
constexpr int kConnectNotReady = 128;  // no such port, or no DSR
constexpr int kConnectNoLog = -4;  // connect.log cannot be created or written (said on the console)
// The modem's own answer to the dial, other than CONNECT: the call is over
// and the modem back on hook, so there is nothing to wait for or hang up.
constexpr int kDialBusy = -20;
constexpr int kDialNoCarrier = -21;
constexpr int kDialNoDialtone = -22;
constexpr int kDialNoAnswer = -23;
constexpr int kDialRefused = -24;  // ERROR: the modem refused the dial command
inline bool IsDialAnswer(int result) { return result <= kDialBusy && result >= kDialRefused; }
// The modem's word for a dial answer ("BUSY", ...), or "".
const char* DialAnswerWord(int result);

class ModemSession {
 public:
  ModemSession();
  virtual ~ModemSession();
  ModemSession(const ModemSession&) = delete;
  ModemSession& operator=(const ModemSession&) = delete;

  int Connect(int portIndex, const std::string& dialType, const std::string& phoneNumber,
              const std::string& initString, const std::string& lineSettings);
  int InitModem(const std::string& initString);
  int SendCommand(const std::string& text);
  // 0 on CONNECT (283 on Escape), a kDial... answer, or the wait's time-out.
  int Dial();
  void HangUp();

  int SendByte(uint8_t byte);
  void SendText(const std::string& text);
  void SendLine(const std::string& text);
  // The byte (a CR as LF when lfAfterCr), or 0 when none came in time.
  int ReceiveByte(uint32_t ticks);
  // A pattern's index, or kWaitTimeout, kWaitCarrierLost, kWaitEscape.
  int WaitForAny(uint32_t ticks, const std::vector<std::string>& patterns);
  // The same, ending after `limit` ticks however much text keeps coming.
  int WaitForAnyWithin(uint32_t ticks, const std::vector<std::string>& patterns, uint32_t limit);
  int WaitFor(uint32_t ticks, std::initializer_list<std::string> patterns);
  void Pause(int seconds);
  int ConsumeFor(uint32_t ticks, bool watchCarrier);
  // Reads until the line has been quiet for `ticks`. What it reads is shown
  // and logged now and still matched by the next wait.
  void DrainUntilQuiet(uint32_t ticks, uint32_t limit = kWaitLimit);
  void WaitTransmitIdle();
  bool SetNoEcho(bool on);

  // Status messages show only while showStatus is set.
  template <typename... Args>
  void ShowStatus(const std::string& format, const Args&... args) {
    if (showStatus) StatusText(core::SafeSprintf(format, args...));
  }
  // The text as it stands (no formatting), cut to the status line's 83.
  void StatusText(const std::string& text);
  const std::string& LastStatus() const { return lastStatus_; }

  // mode "w": text (a LF is written as CR LF); "wb": bytes as received.
  // The file is written through the platform Env. False when it cannot be
  // created (SayLogFault says why).
  bool OpenLog(const std::string& path, const char* mode);
  // True when every byte logged since OpenLog is in the file (and when no
  // log is open); false after a failed write, which SayLogFault then says.
  bool CloseLog();
  bool LogOpen() const { return log_.IsOpen(); }
  // The last log could not be created, or a write to it failed: what is
  // received is not kept. Stays so until the next OpenLog.
  bool LogFailed() const { return logError_ != 0; }
  // Says on the run console, in one line, that the last log could not be
  // created or written (kMsgLogNotCreated, kMsgLogNotWritten), and why.
  void SayLogFault(int messageNumber);

  // Sends a secret: never shown or logged here, and its echo from the far
  // side is shown and logged as asterisks.
  void SendSecret(const std::string& text);

  bool CarrierPresent() { return port_.Dcd(); }
  // A received byte is waiting to be read.
  bool ByteWaiting() { return !PortEmpty(); }
  // Every byte the far side has sent this session, from the port opening on.
  uint64_t BytesReceived() const { return bytesReceived_; }
  // True once a dial was started (a failed call may still hold the line).
  bool Dialled() const { return dialled_; }
  serial::SerialPort& Port() { return port_; }

  // Session fields (the script runner and the dialogues read them).
  bool connected = false;
  int lastResult = 0;
  bool lfAfterCr = false;
  bool noLocalEcho = false;
  int portIndex = 0;
  std::string lineSettings, phoneNumber, dialType, initString;
  bool showStatus = false;

 protected:
  // Shows and logs one byte (masking a secret's echo).
  void Display(uint8_t byte, bool received);
  int TakeRaw(uint32_t ticks, bool& got);
  // The next byte from the port, or -1; the byte the dial looked at after
  // the modem's answer comes first.
  int TakePort();
  bool PortEmpty();

 private:
  struct Pattern {
    std::string text;
    bool wholeLine = false;  // a numeric result: a line of its own
  };
  int WaitForPatterns(uint32_t ticks, const std::vector<Pattern>& patterns, uint32_t limit = kWaitLimit);
  int WaitForResult(uint32_t ticks, bool withError);
  void WriteLog(uint8_t byte);

  serial::SerialPort port_;
  platform::FileWriter log_;
  std::string logName_;
  int logError_ = 0;
  bool logText_ = false;
  uint8_t lastLogged_ = 0;
  std::unique_ptr<core::SessionScreen> screen_;  // the terminal window and status line
  std::string lastStatus_;
  std::string replay_;      // bytes read by a drain, still to be matched
  size_t replayPos_ = 0;
  std::string secretEcho_;  // a secret's bytes whose echo is not yet seen
  size_t secretPos_ = 0;
  bool dialled_ = false;
  uint64_t bytesReceived_ = 0;
  int held_ = -1;  // taken from the port after the dial, not yet shown or read
};

// A session that also knows the service, the user id and the password.
class DownloadSession : public ModemSession {
 public:
  const char* userId = "";
  const char* password = "";
  int service = 0;  // 0 CompuServe, 1 GEnie
};

}  // namespace download
