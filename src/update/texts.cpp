/*
 * Formats dates and reports failures; the index message takes the same pop-up or console route as
 * other stops.
 */
#include "update/texts.h"

#include <cerrno>

#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/view.h"
#include "io/codecs.h"
#include "io/symbol_index.h"
#include "io/text.h"
#include "platform/dos.h"
#include "platform/visible.h"

namespace update {

using namespace msg;

// The year part counts from 1900, so 3, 5, 124 gives 03/05/2024.
std::string ShownDate(float dateValue) {
  io::DateParts d = io::SplitDateValue(dateValue);
  return core::SafeSprintf("%02d/%02d/%04d", int(d.month), int(d.day), int(d.year) + 1900);
}

// Only the console fallback adds a line end.
void SayStop(const std::string& text) {
  if (!core::View().TryErrorPopup(text)) core::ConsoleWrite(text + "\n");
}

// A zero error number becomes EIO, so the message still gives a failure as its reason.
void SayIndexWriteFailed() {
  int err = io::SymbolIndexError();
  SayStop(core::FormatMessage(kMsgIndexWriteFailed, dos::ErrorText(err ? err : EIO)));
}

}  // namespace update
