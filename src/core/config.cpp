/*
 * Binds each settings keyword to the address of a field in one global configuration object, so
 * code that walks the table reads or changes the live values directly. Resetting assigns over that
 * same object, which keeps every address in the table valid.
 */
#include "core/config.h"

namespace core {

Config gConfig;

namespace {

#define QRV_INT(key, var) {key, "%d", &gConfig.var, 0, 0, 0}
// sizeof gives the cell's full size, ending zero included (23 for cisUserId), so var must be a
// char array member; a pointer would give only the pointer's size.
#define QRV_TEXT(key, var) {key, "%s", gConfig.var, 0, 0, sizeof gConfig.var}
#define QRV_PATH(key, var) {key, "%s", gConfig.var, 0, 0, sizeof gConfig.var, true}

// VERIFY_MSP_FILES and FULL_FILE_VERIFY share one variable, so setting either changes both.
// DATA_DIR alone spans an array, 50 cells of 4096 bytes. The row with a null key ends the table
// and must stay last.
const KeywordEntry kMainTable[] = {
    QRV_INT("DATA_FORMAT", dataFormat),
    QRV_INT("AVERAGE_VOLUME_DAYS", averageVolumeDays),
    QRV_INT("AVERAGE_CHANGE_PCTG", averageChangePctg),
    QRV_INT("FLAG_PRICE_CHANGE_PCTG", flagPriceChangePctg),
    QRV_INT("QUIET_LEVEL", quietLevel),
    QRV_INT("SKIP_MISSING_SYMBOLS", skipMissingSymbols),
    QRV_INT("NEW_SECURITY_DIR", newSecurityDir),
    QRV_INT("VERIFY_MSP_FILES", fullFileVerify),
    QRV_INT("PRINT_DIRECTORY", printDirectory),
    QRV_INT("INVESTEXT_OUTPUT", investextOutput),
    QRV_INT("FULL_FILE_VERIFY", fullFileVerify),
    QRV_INT("ONLY_CREATE_RPTS", onlyCreateRpts),
    QRV_INT("HTML_REPORT", htmlReport),
    QRV_PATH("ASCII_OUTPUT_FILE", asciiOutputFile),
    QRV_INT("ASCII_OUTPUT_FORMAT", asciiOutputFormat),
    QRV_PATH("FORMAT_FILE", formatFile),
    QRV_PATH("RAW_QUOTE_FILE", rawQuoteFile),
    {"DATA_DIR", "%s", gConfig.dataDir, kMaxDataDirs, kDataDirCell, 0, true},
    QRV_INT("SAVE_ASCII_OUTPUT", saveAsciiOutput),
    QRV_TEXT("CISUSERID", cisUserId),
    QRV_TEXT("CISPWD", cisPwd),
    QRV_TEXT("CISPHONE", cisPhone),
    QRV_TEXT("CISMODEMI", cisModemI),
    QRV_TEXT("CISSPEED", cisSpeed),
    QRV_TEXT("CISSCR", cisScr),
    QRV_TEXT("GENUSERID", genUserId),
    QRV_TEXT("GENPWD", genPwd),
    QRV_TEXT("GENPHONE", genPhone),
    QRV_TEXT("GENMODEMI", genModemI),
    QRV_TEXT("GENSPEED", genSpeed),
    QRV_TEXT("GENSCR", genScr),
    QRV_TEXT("MODEMPORT", modemPort),
    QRV_TEXT("DIALTYPE", dialType),
    QRV_PATH("WEBURL", webUrl),
    QRV_PATH("WEBFORMAT", webFormat),
    QRV_PATH("WEBKEY", webKey),
    QRV_PATH("WEBDIR", webDir),
    QRV_INT("WEBDELAY", webDelay),
    QRV_INT("WEBYEARS", webYears),
    QRV_PATH("WEBCAFILE", webCaFile),
    {nullptr, nullptr, nullptr, 0, 0, 0},
};

#undef QRV_INT
#undef QRV_TEXT
#undef QRV_PATH

}  // namespace

const KeywordEntry* MainKeywordTable() { return kMainTable; }

// Data directories and passwords are emptied too, while defaults such as webDelay 1000 return.
void ResetConfig() { gConfig = Config(); }

}  // namespace core
