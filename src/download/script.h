// Logon scripts ("%s.SCR"): one command a line, the command being the
// line's first character (case-blind), taking a text, a list of
// alternatives or a number. ScriptReader reads them one command at a
// time; RunScript carries them out on a connected session, capturing
// everything from then on into the capture file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/modem_session.h"
#include "platform/file_streams.h"

namespace download {

enum ScriptCommand : int {
  kCmdComment = 0,  // ";" (never returned: the reader skips it)
  kCmdSend = 1,     // S text
  kCmdWait = 2,     // W alternatives
  kCmdPause = 3,    // P seconds
  kCmdSendQuiet = 4,  // U text, without local echo
  kCmdStatus = 5,   // E text
  kCmdNothing = 6,  // N
  kCmdUserId = 7,   // @
  kCmdPassword = 8, // $
  kCmdIgnored = 9,  // Q number
  kCmdEcho = 10,    // H number
  kCmdUnknown = 11,
  kCmdEnd = 12,
};

// What a command carries: its texts (alternatives) or its number.
struct ScriptArgs {
  int16_t count = 0;  // number of texts, or the number argument
  std::vector<std::string> texts;
};

constexpr size_t kScriptLinePiece = 126;

class ScriptReader {
 public:
  ScriptReader() = default;
  ~ScriptReader() { CloseScript(); }
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Through the platform Env. False when it cannot be opened (error()
  // gives the reason); the reader then reads as empty.
  bool OpenScript(const std::string& path);
  // The next command's code (1 to 12), comment lines skipped. A read error
  // ends the script (kCmdEnd) and is kept in error().
  int NextCommand(ScriptArgs& args);
  void CloseScript();
  // The system's reason the script could not be opened or read, or 0.
  int error() const { return error_; }
  // The script was opened, but a read failed before its end.
  bool ReadFailed() const { return readFailed_; }

  // One line (as read, its LF included) to a command and its arguments.
  static int ParseLine(const std::string& line, ScriptArgs& args);

 private:
  bool ReadPiece(std::string& line);
  platform::FileReader file_;
  int error_ = 0;
  bool readFailed_ = false;
};

constexpr int kScriptNoCapture = -4;
constexpr int kScriptMissing = -5;  // the script is not there or cannot be read (said)

// True when the script can be opened and read to its end. Otherwise says
// on the run console, in one line, which script and why (missing, or not
// readable), and that nothing was dialled: a download checks its script
// before it dials, since a logon without one sends its requests to a
// service that has not been logged on to.
bool ScriptUsable(const std::string& path);

// How the last wait of a script went, for saying why a logon failed.
struct ScriptEnd {
  std::vector<std::string> awaited;  // the alternatives of the last W
  uint64_t bytesInWait = 0;          // bytes that came during that wait
  uint32_t waitTicks = 0;            // its deadline
};

// 0, or the last wait's result (an index or kWaitEscape), kScriptNoCapture,
// kScriptMissing, or the negative result of the wait that ended the script.
// The script is opened before the capture: one that cannot be opened is
// said (as ScriptUsable says it) and no capture is made. The capture file
// is left open as the session's log. A capture that cannot be created is
// said on the run console; a script that stops being readable part-way is
// said and carried out as far as it was read. A write to the capture that
// fails ends the script.
int RunScript(DownloadSession& session, const std::string& scriptPath, const std::string& capturePath,
              ScriptEnd* end = nullptr);

}  // namespace download
