/*
 * Wraps outside text and dates for display, and ends the run when the symbol index cannot be
 * written.
 */
#include "update/texts.h"

#include "core/messages.h"
#include "io/codecs.h"
#include "io/text.h"
#include "platform/kit/kit.h"
#include "platform/kit/visible.h"
#include "update/run_state.h"

namespace update {

std::string Printable(const std::string& text) { return kit::ShowControls(text); }

std::string UpperCase(const std::string& text) { return io::UpperCase(text); }

std::string ShownDate(float dateValue) {
  io::DateParts d = io::SplitDateValue(dateValue);
  // The year part counts from 1900, so 126 shows as 2026.
  return core::SafeSprintf("%02d/%02d/%04d", int(d.month), int(d.day), int(d.year) + 1900);
}

void IndexWriteFailed() {
  constexpr int kMsgIndexFailed = 36971;
  if (kit::IsUp()) kit::ErrorPopup(core::MessageText(kMsgIndexFailed));
  // Throws RunStopped, so UpdateRun still closes the open stages before exiting.
  StopProgram(103);
}

}  // namespace update
