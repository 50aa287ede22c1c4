/*
 * Writes the paged report, one line per security, and opens and closes the symbol index alongside
 * it. OpenReport comes first, since it zeroes the line count that page breaks depend on.
 * ReportLine prints a page header when one is due, has ComputeChanges fill the shared figures and
 * sends the finished line through Put; ReportNote adds free text to the same count. CloseReport
 * closes the report and the index before it ends the program over a failed report.
 */
#include "update/report.h"

#include <cstdio>

#include "core/config.h"
#include "core/console.h"
#include "core/entry.h"
#include "core/messages.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/kit/kit.h"
#include "update/run_state.h"
#include "update/security_update.h"
#include "update/texts.h"

namespace update {
namespace {

constexpr int kLinesPerPage = 60;
constexpr int kHeaderLines = 5;

constexpr int kMsgNumbers = 36944;
constexpr int kMsgTitle = 36949;
constexpr int kMsgDateLine = 36950;
constexpr int kMsgHeadings = 36951;
constexpr int kMsgRule = 36952;
constexpr int kMsgReportCannotCreate = 36969;
constexpr int kMsgWriting = 36970;
constexpr int kMsgIndexFailed = 36971;
constexpr int kMsgReportWriteFailed = 40013;

// Text mode: every line feed of the report is written as CR LF.
void Put(const std::string& text) {
  platform::FileWriter* f = gUpdate.report.get();
  if (!f) return;
  for (char c : text) {
    if (c == '\n') f->Put('\r');
    f->Put(c);
  }
}

void PageHeaderIfDue(float dateValue) {
  UpdateState& u = gUpdate;
  // The count is 0 before the first page and 5 after each header, so 55 counted lines follow a
  // header before the count reaches 60 and the next one is due.
  if (u.reportLines % kLinesPerPage != 0) return;
  // The date is year since 1900, month and day in one number: 950317 gives year 95, day 17 and
  // month (950317 - 17 - 950000) / 100 = 3.
  int d = int(dateValue);
  int year = d / 10000;
  int day = d % 100;
  int month = (d - day - year * 10000) / 100;
  // A form feed goes between pages only, so the report does not start with a blank page.
  if (u.reportLines != 0) Put(core::SafeSprintf("%c", char(12)));
  Put(core::FormatMessage(kMsgTitle, core::kVersionMajor, core::kVersionMinor));
  // People read the full year.
  Put(core::FormatMessage(kMsgDateLine, month, day, year + 1900));
  Put(core::MessageText(kMsgHeadings));
  Put(core::MessageText(kMsgRule));
  u.reportLines = kHeaderLines;
}

}  // namespace

void OpenReport() {
  UpdateState& u = gUpdate;
  u.report = std::make_unique<platform::FileWriter>();
  if (!u.report->Open(kReportFileName, platform::FileWriter::How::kReplace)) {
    u.report.reset();
    if (kit::IsUp()) kit::ErrorPopup(core::MessageText(kMsgReportCannotCreate));
    StopProgram(102);
  }
  u.reportLines = 0;
  core::ConsolePrint(core::MessageText(kMsgWriting), std::string("QRV.RPT"));
  if (io::OpenSymbolIndex() == -1) {
    if (kit::IsUp()) kit::ErrorPopup(core::MessageText(kMsgIndexFailed));
    StopProgram(103);
  }
}

void CloseReport() {
  UpdateState& u = gUpdate;
  bool reportWritten = true;
  if (u.report) {
    if (!u.report->Close()) {
      reportWritten = false;
      // The error is read from the writer here because the reset below destroys it.
      core::ConsolePrint(core::MessageText(kMsgReportWriteFailed), std::string("QRV.RPT"),
                         dos::ErrorText(u.report->error()));
    }
    u.report.reset();
  }
  // The run's statistics reach the index in one write; one that fails
  // leaves the index behind the data, so the program ends as for any
  // index write.
  bool flushed = io::FlushSymbolRecords() == 0;
  io::CloseSymbolIndex();
  if (!flushed) IndexWriteFailed();
  // A report cut short is no report: the program ends as when it cannot
  // be created, after every other stage has closed.
  if (!reportWritten) StopProgram(102);
}

void ReportLine(const io::QuoteRecord& previous, const io::QuoteRecord& last) {
  UpdateState& u = gUpdate;
  const core::Config& cfg = core::gConfig;
  PageHeaderIfDue(last.date);
  ComputeChanges(previous, last);
  const DayFigures& f = u.figures;
  if (u.reportLineFormat.empty()) u.reportLineFormat = core::MessageText(kMsgNumbers);
  std::string line = core::SafeSprintf("%-15.15s", Printable(u.entry.name));
  line += core::SafeSprintf(u.reportLineFormat, double(last.high), double(last.low), double(last.close),
                            double(last.volume), double(f.volumeChangePct), double(f.priceChange),
                            double(f.priceChangePct));
  // The comparison is strict: with a limit of 50, a volume change of exactly 50 percent gets no V.
  if (f.volumeChangePct > float(cfg.averageChangePctg)) line += " V";
  line += " " + f.markLow + " " + f.markHigh + "\n";
  Put(line);
  ++u.reportLines;
}

void ReportNote(const std::string& text) {
  UpdateState& u = gUpdate;
  if (!u.report) return;
  // A note starts a new page without a header and lets the count run on: 60 becomes 61, and the
  // next break falls at 120.
  if (u.reportLines % kLinesPerPage == 0 && u.reportLines != 0) Put(core::SafeSprintf("%c", char(12)));
  Put(text);
  Put("\n");
  ++u.reportLines;
}

}  // namespace update
