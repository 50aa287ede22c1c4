/*
 * Dates a run from the clock and keeps its shared state.
 */
#include "core/run_context.h"

#include "platform/dos.h"

namespace core {

Today TodayFromClock() {
  dos::DateTime now = dos::Now();
  Today today;
  // 2024 gives 124.
  today.year = now.year - 1900;
  today.month = now.month;
  today.day = now.day;
  today.dayOfYear = now.dayOfYear;
  return today;
}

RunContext& CurrentRun() {
  // Built at the first call.
  static RunContext run;
  return run;
}

}  // namespace core
