/*
 * Walks the command line once from left to right and applies each argument as it is met, so order
 * matters: a later option overwrites an earlier one, and when the reading ends early, what was
 * applied before stays in the settings. Number values pass through helpers that turn bad input
 * into a default and a message, and the reading goes on. Path values are measured before they are
 * stored, and one that does not fit leaves its cell alone and ends the reading as refused.
 */
#include "update/run_options.h"

#include <cstring>

#include "convert/ascii_format.h"
#include "convert/capture.h"
#include "convert/scan_text.h"
#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/run_context.h"
#include "platform/dos.h"
#include "platform/visible.h"

namespace update {

using namespace msg;

namespace {

// The start of a refused path, enough to recognise it by.
std::string PathShown(const std::string& path) {
  constexpr size_t kShown = 40;
  // A path of 40 characters is shown whole; one of 41 is shown as its first 40 and "...".
  return platform::ShowControls(path.size() > kShown ? path.substr(0, kShown) + "..." : path);
}

void SayPathTooLong(char letter, const std::string& path) {
  // One byte of the cell is kept for the closing NUL.
  const int most = core::kPathCell - 1;
  if (letter == 0)
    core::ConsoleWrite(core::FormatMessageOr(kMsgCapturePathTooLong,
                                             "The capture file name is longer than %d characters (%s); the run stops\n",
                                             most, PathShown(path)));
  else
    core::ConsoleWrite(core::FormatMessageOr(kMsgOptionPathTooLong,
                                             "The path given with -%c is longer than %d characters (%s); the run stops\n",
                                             letter, most, PathShown(path)));
}

// The leading whole number of a value, as the C library's atoi reads it
// (0 when there is none), held to 16 bits.
int16_t NumberOf(const char* text) {
  int32_t value = 0;
  convert::TextScanner scanner(text, std::strlen(text));
  if (!scanner.Long(value)) return 0;
  // Held to the range before the cast, which would otherwise wrap: 40000 gives 32767, not -25536.
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return int16_t(value);
}

// -N and -C: a missing value or one below 1 gives 50.
int16_t CountOption(char letter, const char* value) {
  int16_t n = value ? NumberOf(value) : 0;
  if (n < 1) {
    core::ConsolePrint(core::MessageText(kMsgNeedsNumber), letter);
    return 50;
  }
  return n;
}

// Callers send values of two or more characters to UseFormatFile, so at most one character arrives
// here; "0", a letter or no value gives the message and 0.
int16_t DigitOption(char letter, const char* value) {
  int16_t n = value ? NumberOf(value) : 0;
  if (n < 1) {
    core::ConsolePrint(core::MessageText(kMsgNeedsValue), letter);
    return 0;
  }
  return n;
}

// The length is checked with the extension already applied, since that is the name stored and
// opened. False means only that the name did not fit: a format that cannot be read is reported and
// the run still goes on.
bool UseFormatFile(core::Config& settings, char letter, const std::string& value) {
  std::string name = dos::DefaultExtension(value, "FMT");
  if (!StorePath(settings.formatFile, sizeof settings.formatFile, name)) {
    SayPathTooLong(letter, name);
    return false;
  }
  LoadFormatOrSay(settings.formatFile);
  return true;
}

}  // namespace

void LoadFormatOrSay(const char* fileName) {
  // A format that cannot be read gives lines without fields; say so rather
  // than write a file of empty lines in silence.
  if (convert::LoadFormat(fileName) < 0) core::ConsolePrint(core::MessageText(kMsgUpdateFormatUnreadable), fileName);
}

void StoreCell(char* cell, size_t capacity, const std::string& text) {
  // With a capacity of 0, capacity - 1 below would wrap to a huge size.
  if (capacity == 0) return;
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // Clearing the whole cell supplies the closing NUL and leaves nothing of a longer old text
  // behind the new one.
  std::memset(cell, 0, capacity);
  std::memcpy(cell, text.data(), n);
}

bool StorePath(char* cell, size_t capacity, const std::string& path) {
  // A length equal to the capacity is refused too, as the NUL needs a byte: a cell of 80 takes 79
  // characters.
  if (path.size() >= capacity) return false;
  StoreCell(cell, capacity, path);
  return true;
}

RunOptions ReadRunOptions(int argc, char** argv, core::Config& settings) {
  core::Config& cfg = settings;
  RunOptions options;
  options.convertedName = cfg.asciiOutputFile;
  auto ends = [&options](OptionsEnd end) {
    options.end = end;
    return options;
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    if (arg[0] != '-') {
      // The capture file; nothing after it is looked at.
      if (!StorePath(cfg.rawQuoteFile, sizeof cfg.rawQuoteFile, arg)) {
        SayPathTooLong(0, arg);
        return ends(OptionsEnd::kRefused);
      }
      options.capture = true;
      // Leaves the loop, not a switch, and so ends in kRun below.
      break;
    }
    char letter = arg[1];
    // A value is the next argument; at the end of the list there is none
    // (which the options below treat as their value checks say).
    auto takeValue = [&]() -> const char* {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return nullptr;
      // Moves the loop's own index, so the value is not read again as an option. A value starting
      // with "-" is taken all the same: "-N -r" uses up "-r" as the count, which gives 50.
      return argv[++i];
    };
    switch (letter) {
      case '!':
        options.debug = true;
        core::ConsolePrint("Debug flag set\r\n");
        break;
      case 'a':
      case 'A': {
        if (letter == 'A') cfg.investextOutput = 1;
        const char* value = takeValue();
        if (value != nullptr) {
          options.convertedName = value;
          cfg.saveAsciiOutput = 1;
        }
        break;
      }
      // The value's length picks the meaning: "-c 12" names a format file, while "-c 3 ABC" sets
      // column 3 and symbol ABC.
      case 'c': {
        const char* value = takeValue();
        if (value != nullptr && std::strlen(value) > 1) {
          if (!UseFormatFile(cfg, letter, value)) return ends(OptionsEnd::kRefused);
          break;
        }
        options.format99Column = DigitOption(letter, value);
        // The index already stands on the column here, so i + 1 is the argument after it.
        if (value != nullptr && i + 1 < argc && argv[i + 1] != nullptr) {
          options.format99Symbol = argv[++i];
          options.haveFormat99Symbol = true;
        }
        break;
      }
      case 'C':
        cfg.averageChangePctg = CountOption(letter, takeValue());
        break;
      case 'd': {
        const char* value = takeValue();
        if (value != nullptr && !StorePath(cfg.dataDir[0], sizeof cfg.dataDir[0], value)) {
          SayPathTooLong(letter, value);
          return ends(OptionsEnd::kRefused);
        }
        break;
      }
      case 'D': {
        // The value is always used up; only a single digit names a service.
        const char* value = takeValue();
        if (value != nullptr && value[0] >= '1' && value[0] <= '9') options.downloadService = value[0] - '0';
        break;
      }
      case 'f': {
        const char* value = takeValue();
        if (value != nullptr && std::strlen(value) > 1) {
          if (!UseFormatFile(cfg, letter, value)) return ends(OptionsEnd::kRefused);
        } else
          cfg.asciiOutputFormat = DigitOption(letter, value);
        break;
      }
      case 'h':
        return ends(OptionsEnd::kHelp);
      case 'H':
        // Tests the setting as it stands at this point: "-v -H" turns the scaling on, but "-H -v"
        // does so only if verification was already configured.
        if (cfg.fullFileVerify == 1) options.volumeInHundreds = true;
        break;
      case 'I':
        cfg.asciiOutputFormat = 9;
        cfg.saveAsciiOutput = 1;
        break;
      case 'N':
        cfg.averageVolumeDays = CountOption(letter, takeValue());
        break;
      case 'p': {
        const char* value = takeValue();
        options.summaryDirectory = value ? value : "1";
        cfg.printDirectory = 1;
        // Arguments after -p and its value are not read.
        return ends(OptionsEnd::kSummary);
      }
      case 'r':
        cfg.onlyCreateRpts = 1;
        break;
      case 's':
        cfg.skipMissingSymbols = 1;
        break;
      case 'S':
        cfg.skipMissingSymbols = 0;
        break;
      case 'u':
        options.updateAfterDownload = true;
        break;
      case 'v':
        cfg.fullFileVerify = 1;
        break;
      case 'x':
        options.convertOnly = true;
        break;
      default:
        // A lone "-" has NUL as its letter, shown as a space.
        core::ConsolePrint(core::MessageText(kMsgNoSuchOption), letter ? letter : ' ');
        options.unknownOption = true;
        return ends(OptionsEnd::kHelp);
    }
  }
  return ends(OptionsEnd::kRun);
}

}  // namespace update
