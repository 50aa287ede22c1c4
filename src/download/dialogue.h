// The quote download: from the user's choice of a service to a capture
// file holding the service's quote screens for every ticker of the list.
// Prepares the service's settings, builds the ticker list, connects, runs
// the logon script and the service's quote dialogue, and tells each step
// on the session's status line (in a batch run, as console lines) and in
// error boxes. Every download ends, hangs up and says how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "download/modem_session.h"
#include "download/ticker_list.h"
#include "io/format_driver.h"

namespace download {

// Results of a download.
constexpr int kDownloadOk = 0;
constexpr int kDownloadBadPort = -1;
constexpr int kDownloadNoConnection = -2;
constexpr int kDownloadNoCapture = -4;
constexpr int kDownloadNoScript = -5;  // the logon script is missing or unreadable: nothing dialled
constexpr int kDownloadIncomplete = -8;
constexpr int kDownloadNoDialogue = -15;

constexpr int kServiceCompuServe = 0;
constexpr int kServiceGenie = 1;
constexpr int kServiceCount = 5;

// The values of the service being used or edited, as the setup form of a
// service edits them too (sizes without the terminating NUL).
struct ServiceValues {
  char userId[23] = {};
  char password[36] = {};
  char phone[36] = {};
  char modemInit[36] = {};
  char speed[6] = {};
  char script[29] = {};  // a name or a path, as the user wrote it
};

struct DownloadState {
  ServiceValues current;
  int service = 0;
  std::string serviceName;   // "CIS" or "GENIE"
  std::string lineSettings;  // speed + "E71"
};
extern DownloadState gDownload;

// Copies the service's configuration into the current values; false (after
// a message box) for a service without a dialogue.
bool PrepareService(int index);
// The ticker a download asks for a security under: its symbol in the
// service's translation, unless it is not a daily one, has no quotes yet
// (last date 0) or is on the exclusion list.
std::optional<std::string> DownloadTicker(const io::SecurityEntry& e, const SymbolList* excluded);
int16_t RunDownload(const std::string& captureName);
int16_t RunDownloadSession(int service);
// 0 when every ticker was requested and the service prompted again, else -8.
int RunQuoteDialogue(DownloadSession& session);
void ShowDownloadError(int messageNumber, ModemSession& session);

// The Download menu's select action for the service of the chosen entry
// (0 CompuServe, 1 GEnie, ...; the entry's tag minus 100); the outcome in
// a message box.
void DownloadFromMenu(int service);
// Run option -D: service number 1 (CompuServe) or 2 (GEnie); any other
// number answers that the service is not implemented (-15).
int16_t DownloadFromBatch(int serviceNumber, const char* captureName);

}  // namespace download
