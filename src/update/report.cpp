// The activity report "qrv.rpt" (UpdateStages): one line per updated
// security in pages of 60 counted lines (a header counts 5), with the
// day's prices, volume, volume change, price change and the high/low
// marks. Replaced at every run; lines end in CR LF. The symbol index is
// opened and closed with it.
#include "update/update_stages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "core/config.h"
#include "core/console.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "core/version.h"
#include "io/symbol_index.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/visible.h"
#include "update/html_report.h"
#include "update/run_state.h"
#include "update/texts.h"

namespace update {

using namespace msg;

namespace {

constexpr int kLinesPerPage = 60;
constexpr int kHeaderLines = 5;

// The wall clock of the run as the page's head gives it.
std::string RunTimeText() {
  const dos::DateTime now = dos::Now();
  return core::SafeSprintf("%04d-%02d-%02d %02d:%02d", int(now.year), int(now.month), int(now.day), int(now.hour),
                           int(now.minute));
}

}  // namespace

// Text mode: every line feed of the report is written as CR LF.
void UpdateStages::Put(const std::string& text) {
  platform::FileWriter* f = u_.report.get();
  if (!f) return;
  if (!u_.reportStarted) {
    // The run's first line replaces the report before it (a run stopped
    // later leaves its own lines, never the old report's behind them).
    u_.reportStarted = true;
    std::unique_ptr<platform::OpenFile> old = platform::CurrentEnv().Open(kReportFileName, platform::OpenMode::kReadWrite);
    if (old) {
      old->Truncate(0);
      old->Close();
    }
  }
  // Lines end in CR LF: the text goes out in the pieces between its LFs.
  std::string_view rest = text;
  for (size_t lf; (lf = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(lf + 1)) {
    f->Write(rest.substr(0, lf));
    f->Write("\r\n");
  }
  f->Write(rest);
}

void UpdateStages::PageHeaderIfDue(float dateValue) {
  UpdateState& u = u_;
  if (u.reportLines % kLinesPerPage != 0) return;
  int d = int(dateValue);
  int year = d / 10000;
  int day = d % 100;
  int month = (d - day - year * 10000) / 100;
  if (u.reportLines != 0) Put(core::SafeSprintf("%c", char(12)));
  Put(core::FormatMessage(kMsgReportTitle, core::kVersionMajor, core::kVersionMinor));
  // People read the full year.
  Put(core::FormatMessage(kMsgDateLine, month, day, year + 1900));
  Put(core::MessageText(kMsgHeadings));
  Put(core::MessageText(kMsgRule));
  u.reportLines = kHeaderLines;
}

void UpdateStages::OpenReport() {
  UpdateState& u = u_;
  // The index first: a run that cannot keep its index ends before the
  // report of the run before is touched.
  if (io::OpenSymbolIndex() == -1) {
    int err = io::SymbolIndexError();
    std::string text = err != 0 ? core::FormatMessage(kMsgIndexCannotOpen, dos::ErrorText(err))
                                : core::MessageText(kMsgIndexFailed);
    SayStop(text);
    StopAndEndProgram(kResultIndexUnusable);
  }
  // Written over from its start and cut to this run's lines when it
  // closes: a run that ends before its first line leaves the report of the
  // run before as it was (and makes none where there was none).
  platform::Env& env = platform::CurrentEnv();
  platform::PathInfo info;
  u.reportIsNew = !env.Stat(kReportFileName, info);
  std::unique_ptr<platform::OpenFile> file = env.Open(kReportFileName, platform::OpenMode::kReadWriteCreate);
  if (!file) {
    SayStop(core::MessageText(kMsgReportCannotCreate));
    // The index this run made holds nothing yet: it goes with the run.
    io::DiscardNewSymbolIndex();
    StopAndEndProgram(kResultReportUnusable);
  }
  u.report = std::make_unique<platform::FileWriter>();
  u.report->Attach(std::move(file), 0);
  u.reportLines = 0;
  u.reportStarted = false;
  u.page = ActivityPage();
  u.pageWanted = run_.settings.htmlReport != 0;
  if (u.pageWanted) {
    u.page.runTime = RunTimeText();
    u.page.reportsOnly = run_.settings.onlyCreateRpts != 0;
    for (const DirectorySlot& slot : u.slots) u.page.directories.push_back(slot.path);
  }
}

// The page is made once the report is closed, from what its lines were
// made of; it replaces the page of the run before in one step.
void UpdateStages::WritePage() {
  UpdateState& u = u_;
  u.page.notUpdated = u.notUpdated;
  const bool written =
      ReplaceFileWith(kPageFileName, [&u](const PagePiece& put) { return RenderActivityPage(u.page, put); });
  u.page = ActivityPage();
  if (!written) {
    const int err = errno;
    core::ConsolePrint(core::MessageText(kMsgPageWriteFailed), std::string(kPageFileName),
                       dos::ErrorText(err ? err : EIO));
    // The data files are written already; the run ends with the report's code.
    u.reportFailed = true;
  }
}

// A flagged security's last days, read back through its family while it
// is open (the day's record is in the file by now).
void UpdateStages::AddChart(PageRow& row, float averageVolume) {
  UpdateState& u = u_;
  const io::DataFamily& drv = run_.family;
  const int count = std::min(kChartDays, int(u.entry.lastRecord) - 1);
  ChartInput chart;
  chart.symbol = row.symbol;
  chart.averageVolume = averageVolume;
  if (count > 0 && drv.SeekRecord(u.security, int16_t(-count), io::kSeekEnd) == 0) {
    chart.days.reserve(size_t(count));
    io::QuoteRecord r;
    // A damaged number in an older day leaves that day out of the chart.
    for (int i = 0; i < count && drv.ReadRecord(u.security, r) == 1; ++i)
      if (std::isfinite(r.high) && std::isfinite(r.low) && std::isfinite(r.close) && std::isfinite(r.volume))
        chart.days.push_back(ChartDay{FullDate(r.date), r.high, r.low, r.close, r.volume});
  }
  if (chart.days.empty()) return;
  row.chart = int(u.page.charts.size());
  u.page.charts.push_back(std::move(chart));
}

void UpdateStages::AddPageRow(const io::QuoteRecord& last) {
  UpdateState& u = u_;
  const core::Config& cfg = run_.settings;
  const DayFigures& f = u.figures;
  // Made where it is kept: a deque's rows stay where they are.
  PageRow& row = u.page.rows.emplace_back();
  row.name = u.entry.name;
  row.symbol = u.entry.symbol;
  row.directory = u.currentDirectory + 1;
  row.date = FullDate(last.date);
  row.close = last.close;
  row.change = f.priceChange;
  row.changePct = f.priceChangePct;
  row.volume = last.volume;
  row.volumePct = f.volumeChangePct;
  row.records = int(u.entry.lastRecord) - 1;
  row.volumeFlag = f.volumeChangePct > float(cfg.averageChangePctg);
  row.newHigh = !f.markHigh.empty();
  row.newLow = !f.markLow.empty();
  row.priceFlag = std::fabs(f.priceChangePct) > float(cfg.flagPriceChangePctg);
  row.colour = SecurityLineColour(f);
  if (row.Flagged()) AddChart(row, f.averageVolume);
}

void UpdateStages::CloseReport() {
  UpdateState& u = u_;
  if (u.report) {
    platform::Env& env = platform::CurrentEnv();
    const int64_t written = u.report->Position();
    const bool ending = u.indexFailed || u.reportFailed;
    bool whole = u.report->Close();
    int err = whole ? 0 : u.report->error();
    u.report.reset();
    if (whole && written == 0 && ending) {
      // The run ends before its first line: nothing of it replaces the
      // report there was.
      if (u.reportIsNew) env.Remove(kReportFileName);
    } else if (whole) {
      // What the report of the run before held past this run's lines.
      std::unique_ptr<platform::OpenFile> f = env.Open(kReportFileName, platform::OpenMode::kReadWrite);
      platform::PathInfo now;
      if (!f || !f->Info(now) || (now.size > written && !f->Truncate(written)) || !f->Close()) {
        whole = false;
        err = errno ? errno : EIO;
      }
    }
    if (!whole) {
      u.reportFailed = true;
      core::ConsolePrint(core::MessageText(kMsgReportWriteFailed), std::string(kReportFileName),
                         dos::ErrorText(err ? err : EIO));
      // A new report that holds nothing is no report.
      platform::PathInfo info;
      if (u.reportIsNew && env.Stat(kReportFileName, info) && info.size == 0) env.Remove(kReportFileName);
    } else if (!(written == 0 && ending)) {
      core::ConsolePrint(core::MessageText(kMsgReportWritten), std::string(kReportFileName));
    }
    // A run that ends before its first line leaves the page there was, as
    // it leaves the report.
    if (u.pageWanted && !(whole && written == 0 && ending)) WritePage();
    u.pageWanted = false;
  }
  // The run's statistics reach the index in one write; one that fails
  // leaves the index behind the data, which ends the program as any index
  // write does (after every other stage has closed).
  bool flushed = io::FlushSymbolRecords() == 0;
  if (!flushed && !u.indexFailed) SayIndexWriteFailed();
  io::CloseSymbolIndex();
  if (!flushed) u.indexFailed = true;
}

void UpdateStages::ReportLine(const io::QuoteRecord& last) {
  UpdateState& u = u_;
  const core::Config& cfg = run_.settings;
  PageHeaderIfDue(last.date);
  const DayFigures& f = u.figures;
  if (u.reportLineFormat.empty()) u.reportLineFormat = core::PrintfPlan(core::MessageText(kMsgNumbers));
  LineRoom room(u.lineText);
  std::string& line = room.text();
  // The name in a column of 15, cut or padded, as "%-15.15s" gives it.
  constexpr size_t kNameColumn = 15;
  std::string shown;
  const std::string_view name = platform::ShowControls(u.entry.name, shown);
  const size_t nameLength = std::min(name.size(), kNameColumn);
  line.append(name.data(), nameLength).append(kNameColumn - nameLength, ' ');
  core::AppendFormatted(line, u.reportLineFormat, double(last.high), double(last.low), double(last.close),
                        double(last.volume), double(f.volumeChangePct), double(f.priceChange),
                        double(f.priceChangePct));
  if (f.volumeChangePct > float(cfg.averageChangePctg)) line += " V";
  line.push_back(' ');
  line.append(f.markLow).push_back(' ');
  line.append(f.markHigh).push_back('\n');
  Put(line);
  ++u.reportLines;
  if (u.pageWanted) AddPageRow(last);
}

void UpdateStages::ReportNote(const std::string& text) {
  UpdateState& u = u_;
  if (!u.report) return;
  if (u.reportLines % kLinesPerPage == 0 && u.reportLines != 0) Put(core::SafeSprintf("%c", char(12)));
  Put(text);
  Put("\n");
  ++u.reportLines;
  if (u.pageWanted) u.page.notes.push_back(text);
}

}  // namespace update
