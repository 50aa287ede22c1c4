// What every stage of one run reads beside the settings: today's date and
// the debug flag (run option "!"). The run sets it and hands it to the
// conversion, whose parsers date the screens that show no year by it; the
// update reaches the same value through CurrentRun.
#pragma once

namespace core {

struct Today {
  int year = 0;  // minus 1900
  int month = 0;
  int day = 0;
  int dayOfYear = 0;
};

// Today's date from the clock (the one tests pin, dos::SetFakeClock).
Today TodayFromClock();

struct RunContext {
  // Refreshed at the start of a run, and again by a parser when it meets a
  // screen without a year, so that a conversion running past midnight
  // dates the later screens by the later day.
  Today today;
  // Extra console lines. Once set it stays set until the program ends.
  bool debug = false;
  // A test's switch: false makes every verification read its records one
  // by one, as a family without a scan of its files does.
  bool scanRecords = true;
};

// The program's one run context, for the update, which does not yet take
// it as a parameter. A test makes it as at program start by assigning a
// fresh RunContext.
RunContext& CurrentRun();

}  // namespace core
