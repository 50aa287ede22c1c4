// The update run's options: "-" and a case-sensitive letter per argument
// (only the character after "-" counts, so "-rUN" is "-r"), a value as the
// next argument, and the first argument without "-" as the capture file,
// after which nothing more is read.
//
// Reading applies each option at once to the run's copy of the settings
// (a format file is loaded as it is named) and gives the rest in
// RunOptions; the program's settings (core::gConfig) are not touched.
// Bad values print their message on the run console and take the stated
// default. Paths (the
// capture, -d, -f and -c names) are used whole; one longer than its cell
// is said on the console and ends the reading with kRefused, since going on
// with the configured path instead would work on the wrong files.
#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"

namespace update {

// What reading the options leaves for the run to do.
enum class OptionsEnd {
  kRun,      // go on with the run's stages
  kHelp,     // -h or an unknown option: show the help, end the program (2 for an unknown one)
  kSummary,  // -p: the directory summary, then the run ends (0, or 2 when it cannot be shown)
  kRefused,  // a path too long for the system was said on the console; the run ends with -1
};

struct RunOptions {
  OptionsEnd end = OptionsEnd::kRun;
  std::string convertedName;     // starts as ASCII_OUTPUT_FILE; -a, -A
  bool capture = false;          // a capture file argument was given
  bool convertOnly = false;      // -x
  bool updateAfterDownload = false;  // -u
  int downloadService = -1;      // -D: 1 to 9; -1 none
  std::string summaryDirectory;  // -p: its value, or "1"
  bool unknownOption = false;    // kHelp for a letter that is no option
  bool debug = false;            // -!: the debug flag, for the rest of the program run
  bool volumeInHundreds = false; // -H while verification is on
  int16_t format99Column = 1;    // -c: which number after the date
  bool haveFormat99Symbol = false;
  std::string format99Symbol;    // -c: the symbol of format-99 lines
};

// Reads argv[1] .. argv[argc - 1] into the run's settings, which must hold
// the run's starting values (the converted-quote name above all).
RunOptions ReadRunOptions(int argc, char** argv, core::Config& settings);

// Stores a text into a configuration cell of `capacity` bytes (NUL
// included), cut to fit.
void StoreCell(char* cell, size_t capacity, const std::string& text);
// Stores a path whole; false (the cell unchanged) when it does not fit.
bool StorePath(char* cell, size_t capacity, const std::string& path);

// Loads a user-defined line format; one that cannot be read is reported on
// the run console (its lines would hold no fields).
void LoadFormatOrSay(const char* fileName);

}  // namespace update
