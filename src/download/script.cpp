/*
 * Reads a logon script and plays it against a modem session. ScriptReader takes the file piece by
 * piece, drops comment lines and turns each other line into a command code with its texts or
 * number. ScriptUsable reads a script to its end without running anything, while RunScript opens
 * the capture and carries out each command on the session. The end of the file, a failed wait,
 * Escape, a lost carrier or a failed log stops the run. The capture is left open for whatever
 * follows the logon.
 */
#include "download/script.h"

#include <cctype>
#include <cerrno>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/dos.h"

namespace download {

using namespace msg;

namespace {

// 900 ticks are 50 seconds at 18 to the second.
constexpr uint32_t kScriptWait = 900;
// A letter's place in this string is its command code, so the order must agree with the kCmd
// constants.
constexpr const char kCommandChars[] = ";SWPUEN@$QH";

bool Skipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"'; }

int CommandCode(char first) {
  char c = char(std::toupper(static_cast<unsigned char>(first)));
  for (int i = 0; kCommandChars[i]; ++i)
    if (kCommandChars[i] == c) return i;
  return kCmdUnknown;
}

// Leaves at least one text, which may be empty; a wait for an empty text succeeds at once. Blanks
// and a quote are skipped only before the first text, and a semicolon ends the texts.
void ParseTexts(const std::string& line, size_t p, ScriptArgs& args) {
  while (p < line.size() && Skipped(line[p])) ++p;
  args.texts.assign(1, std::string());
  while (p < line.size()) {
    char c = line[p];
    if (c == '\n' || c == ';' || c == '\0') break;
    if (c == '^') {
      if (p + 1 >= line.size()) break;
      char next = char(std::toupper(static_cast<unsigned char>(line[p + 1])));
      // "^M" gives 77 - 64 = 13, a carriage return; a small "m" does the same.
      args.texts.back().push_back(char(static_cast<unsigned char>(next) - 64));
      p += 2;
      continue;
    }
    if (c == '|') {
      // A bar starts the next text, so "abc|def" gives two. As the character after it is not
      // interpreted, "a|;b" gives "a" and ";b" instead of ending at the semicolon.
      args.texts.emplace_back();
      // The character after the bar is taken as it stands, even a line end.
      if (p + 1 < line.size()) args.texts.back().push_back(line[p + 1]);
      p += 2;
      continue;
    }
    args.texts.back().push_back(c);
    ++p;
  }
  args.count = int16_t(args.texts.size());
}

// No digits give 0.
void ParseNumber(const std::string& line, size_t p, ScriptArgs& args) {
  while (p < line.size() && Skipped(line[p])) ++p;
  bool negative = false;
  if (p < line.size() && (line[p] == '-' || line[p] == '+')) negative = line[p++] == '-';
  uint32_t value = 0;
  while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) {
    value = value * 10 + uint32_t(line[p] - '0');
    // Cutting at each digit also keeps a long number from overflowing: 70000 becomes 4464.
    value &= 0xFFFF;  // a 16-bit value, as the number is kept
    ++p;
  }
  args.texts.clear();
  // "-5" becomes 65536 - 5 = 65531, which as a signed 16-bit value is -5 again; 40000 becomes
  // -25536.
  args.count = int16_t(uint16_t(negative ? (0x10000 - value) & 0xFFFF : value));
}

}  // namespace

int ScriptReader::ParseLine(const std::string& line, ScriptArgs& args) {
  // Clears the texts and number of the command before. The command letter must be the line's first
  // character, so an indented line is unknown.
  args = ScriptArgs();
  if (line.empty()) return kCmdUnknown;
  int code = CommandCode(line[0]);
  switch (code) {
    case kCmdSend:
    case kCmdWait:
    case kCmdSendQuiet:
    case kCmdStatus:
      ParseTexts(line, 1, args);
      break;
    case kCmdPause:
    case kCmdIgnored:
    case kCmdEcho:
      ParseNumber(line, 1, args);
      break;
    default:
      break;
  }
  return code;
}

bool ScriptReader::OpenScript(const std::string& path) {
  CloseScript();
  error_ = 0;
  readFailed_ = false;
  if (file_.Open(path)) return true;
  error_ = file_.error() != 0 ? file_.error() : EIO;
  return false;
}

void ScriptReader::CloseScript() { file_.Close(); }

bool ScriptReader::ReadPiece(std::string& line) {
  line.clear();
  if (!file_.IsOpen()) return false;
  // Text mode: CR LF is a line end, a lone CR stays. The piece of a line
  // before a read error is not given: half a text would be sent as if it
  // were the whole.
  bool got = file_.ReadTextPiece(line, kScriptLinePiece);
  // The first read error is kept, and stays until the next OpenScript.
  if (file_.failed() && !readFailed_) {
    error_ = file_.error();
    readFailed_ = true;
  }
  return got;
}

int ScriptReader::NextCommand(ScriptArgs& args) {
  std::string line;
  for (;;) {
    // A read error also comes out as kCmdEnd; ReadFailed tells it from the true end of the script.
    if (!ReadPiece(line)) {
      args = ScriptArgs();
      return kCmdEnd;
    }
    int code = ParseLine(line, args);
    if (code != kCmdComment) return code;
  }
}

namespace {

void SayScriptProblem(const std::string& path, int error) {
  bool missing = error == ENOENT || error == ENOTDIR;
  core::ConsolePrint(core::MessageText(missing ? kMsgScriptMissing : kMsgScriptUnreadable), path,
                     dos::ErrorText(error != 0 ? error : EIO));
}

}  // namespace

bool ScriptUsable(const std::string& path) {
  ScriptReader reader;
  if (!reader.OpenScript(path)) {
    SayScriptProblem(path, reader.error());
    return false;
  }
  ScriptArgs args;
  // Reading to the end finds a read error in the middle before any command has been sent. Unknown
  // commands do not make a script unusable.
  while (reader.NextCommand(args) != kCmdEnd) {
  }
  if (reader.ReadFailed()) {
    SayScriptProblem(path, reader.error());
    return false;
  }
  return true;
}

// Returns the result of the last wait, 0 if there was none, or a code of its own when the script
// or the capture cannot be opened.
int RunScript(DownloadSession& session, const std::string& scriptPath, const std::string& capturePath,
              ScriptEnd* end) {
  ScriptReader reader;
  // Without its script a logon would send the dialogue's requests to a
  // service nobody has logged on to.
  if (!reader.OpenScript(scriptPath)) {
    SayScriptProblem(scriptPath, reader.error());
    return kScriptMissing;
  }
  // Binary mode keeps the received bytes as they came, without added carriage returns.
  if (!session.OpenLog(capturePath, "wb")) {
    session.SayLogFault(kMsgLogNotCreated);
    return kScriptNoCapture;
  }
  int result = 0;
  ScriptArgs args;
  for (;;) {
    int code = reader.NextCommand(args);
    const std::string first = args.texts.empty() ? std::string() : args.texts[0];
    switch (code) {
      case kCmdSend:
        session.SendText(first);
        break;
      case kCmdWait: {
        // The count is taken around the wait, so the caller can tell a silent line from one that
        // sent the wrong text. end keeps the last wait only.
        uint64_t before = session.BytesReceived();
        result = session.WaitForAny(kScriptWait, args.texts);
        if (end) {
          end->awaited = args.texts;
          end->bytesInWait = session.BytesReceived() - before;
          end->waitTicks = kScriptWait;
        }
        break;
      }
      case kCmdPause:
        session.Pause(args.count);
        break;
      case kCmdSendQuiet: {
        // This hides the local echo only: an echo from the far side is still shown in clear,
        // unlike with SendSecret.
        bool before = session.SetNoEcho(true);
        session.SendText(first);
        session.SetNoEcho(before);
        break;
      }
      case kCmdStatus:
        session.StatusText(first);
        break;
      case kCmdUserId:
        session.SendText(session.userId ? session.userId : "");
        break;
      case kCmdPassword:
        session.SendSecret(session.password ? session.password : "");
        break;
      case kCmdEcho:
        // A number other than 0 turns local echo off, and the setting outlasts the script.
        session.SetNoEcho(args.count != 0);
        break;
      default:
        break;
    }
    // Escape needs its own test because its code is positive, like a pattern's index. A lost
    // carrier or a failed log ends the run without changing the result, so the session must be
    // asked about those.
    if (code == kCmdEnd || result < 0 || result == kWaitEscape || !session.CarrierPresent() || session.LogFailed())
      break;
  }
  if (reader.ReadFailed())
    core::ConsolePrint(core::MessageText(kMsgScriptCutShort), scriptPath, dos::ErrorText(reader.error()));
  reader.CloseScript();
  return result;
}

}  // namespace download
