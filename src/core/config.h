// The configuration variables of "qrv.cnf" and the main KeywordTable that
// reads and writes them. They live for the whole program run; run options
// and the setup forms change them in place.
#pragma once

#include <cstdint>

#include "core/param_file.h"

namespace core {

constexpr int kMaxDataDirs = 50;
// Cells that hold a path (the converted quote file, the format file, the
// capture pattern, the data directories) take any path the system can open;
// a longer one is refused where it is read, never cut.
constexpr int kPathCell = 4096;
constexpr int kDataDirCell = kPathCell;

struct Config {
  int16_t dataFormat = 0;
  int16_t averageVolumeDays = 50;
  int16_t averageChangePctg = 50;
  int16_t flagPriceChangePctg = 10;
  int16_t quietLevel = 1;
  int16_t skipMissingSymbols = 0;
  // Data directory (1 up) where quotes of an unknown symbol create their
  // security without asking; 0: asked, as always.
  int16_t newSecurityDir = 0;
  int16_t printDirectory = 0;
  int16_t investextOutput = 0;
  int16_t fullFileVerify = 0;  // also VERIFY_MSP_FILES
  int16_t onlyCreateRpts = 0;
  int16_t htmlReport = 1;  // 1: every run that writes qrv.rpt also writes qrv.html
  char asciiOutputFile[kPathCell] = {};
  int16_t asciiOutputFormat = 0;
  char formatFile[kPathCell] = {};
  char rawQuoteFile[kPathCell] = {};
  char dataDir[kMaxDataDirs][kDataDirCell] = {};
  int16_t saveAsciiOutput = 1;
  char cisUserId[23] = {};
  char cisPwd[36] = {};
  char cisPhone[36] = {};
  char cisModemI[36] = {};
  char cisSpeed[6] = {};
  char cisScr[29] = {};
  char genUserId[22] = {};
  char genPwd[36] = {};
  char genPhone[36] = {};
  char genModemI[36] = {};
  char genSpeed[6] = {};
  char genScr[29] = {};
  char modemPort[2] = {};
  char dialType[2] = {};
  // The web download (service 6). The key is a secret: masked in its form,
  // never shown.
  char webUrl[kPathCell] = {};
  char webFormat[kPathCell] = {};
  char webKey[kPathCell] = {};
  char webDir[kPathCell] = {};
  int16_t webDelay = 1000;  // milliseconds between two requests
  int16_t webYears = 10;    // history for a security without records
  char webCaFile[kPathCell] = {};
};

extern Config gConfig;

// The main table over gConfig, in the writer's order.
const KeywordEntry* MainKeywordTable();
// Puts every variable back to its built-in default.
void ResetConfig();

constexpr const char* kConfigFileName = "qrv.cnf";

}  // namespace core
