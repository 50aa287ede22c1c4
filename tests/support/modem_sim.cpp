/*
 * Runs a whole dial-up session from tick counts passed in by the caller, which must not go
 * backwards. Timed work such as a dial coming through, the "+++" guard running out or a planned
 * carrier loss is done in Poll, which Input, Output, HasOutput and SetDtr call first. Input hands
 * bytes to CommandByte while commandMode_ is set and otherwise to ServiceByte, which gathers a
 * line for the state machine of the chosen service. Modem results and host text share one queue,
 * out_, which Send fills and Output drains. online_ and commandMode_ are separate, so a call can
 * stay up while the modem takes commands, and state_ kGone makes the host deaf even with the line
 * still up.
 */
#include "support/modem_sim.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace sim {
namespace {

// The page prompts end without a line break, since the host then waits on the same line for a CR.
constexpr const char* kCisPage = "\r\nPress <CR> for more!";
constexpr const char* kGeniePage = "Press <RETURN> or <S>croll?";
constexpr const char* kGenieTop = "\r\nGEnie TOP Page 1\r\n1. About GEnie\r\n2. Quotes\r\n\r\nEnter #, <P>revious, or <H>elp? ";
constexpr const char* kGenieTickerPrompt = "\r\nEnter Ticker symbol(s), separated by commas: ";
constexpr const char* kCisColumns =
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update";
constexpr const char* kCisDashes =
    "-------------------------- ------- -------- -------- -------- ------- ------";
constexpr const char* kGenieHeader =
    "Tick  Description               TP C Date    High     Low      Close    Volume";

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Empty fields are kept: "A,,B" gives "A", "" and "B", and an empty text gives one empty string.
// The quote loops therefore skip blank names themselves.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

// Strips spaces only, and a text of nothing but spaces becomes empty, which the callers treat as a
// lone CR.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Puts text at a column of a line of blanks.
void Put(std::string& line, size_t col, const std::string& text) {
  // The line grows only when the text would run past its end. A later call overwrites what already
  // stands in its columns, so fields have to be placed with their widths in mind.
  if (line.size() < col + text.size()) line.resize(col + text.size(), ' ');
  line.replace(col, text.size(), text);
}

// Three decimals show an eighth exactly, such as 44.625, so the text loses nothing of the values
// QuoteFor makes.
std::string Fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Relies on mktime to normalise the date: day 0 becomes the last day of the month before, so 1/1
// gives 12/31. The year is fixed at 2026, so 3/1 gives 2/28. Noon keeps a daylight saving shift
// from moving the result to another day.
void PreviousDay(int& month, int& day) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day - 1;
  t.tm_hour = 12;
  std::mktime(&t);
  month = t.tm_mon + 1;
  day = t.tm_mday;
}

std::string MonthDay(int month, int day) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d/%02d", month, day);
  return buf;
}

}  // namespace

SimQuote QuoteFor(const std::string& ticker) {
  // Hashing the upper-case name makes "ibm" and "IBM" the same quote, and unsigned arithmetic may
  // wrap without harm. For "IBM" h is 72276; h % 400 is 276, so the close is 10 + 34.5 = 44.5, the
  // high 45, the low 44.125 and the volume 277000. Closes lie between 10 and 59.875.
  unsigned h = 0;
  for (char c : Upper(ticker)) h = h * 31 + static_cast<unsigned char>(c);
  SimQuote q;
  q.close = 10.0f + float(h % 400) * 0.125f;
  q.high = q.close + 0.5f;
  q.low = q.close - 0.375f;
  q.volume = 1000L * long(1 + h % 500);
  return q;
}

std::string CompanyName(const std::string& ticker) { return Upper(ticker) + " HOLDINGS INC"; }

ModemSim::ModemSim(SimOptions options) : options_(std::move(options)) {
  if (options_.carrierAtStart) {
    // A call that an earlier session left up, with DTR set to hang it up.
    online_ = true;
    commandMode_ = false;
    // With mode 2 the call ends on a change of DTR from on to off. dtr_ starts as off, so SetDtr
    // must first be called with true before a call with false has an effect.
    dtrMode_ = 2;
    state_ = State::kGone;
  }
}

bool ModemSim::SawEvent(const std::string& e) const {
  return std::find(events_.begin(), events_.end(), e) != events_.end();
}

void ModemSim::Send(const std::string& text, uint32_t now, uint32_t delay) {
  uint32_t due = now + delay;
  // A chunk never becomes due before the one queued ahead of it. If host text is due at tick 105,
  // an echo sent at 101 also waits until 105. Output, HasOutput and HangUpLine depend on this
  // order, as they look only at one end of the queue.
  if (!out_.empty()) due = std::max(due, out_.back().due);
  out_.push_back(Chunk{due, text});
}

bool ModemSim::HasOutput(uint32_t now) {
  Poll(now);
  return !out_.empty() && out_.front().due <= now;
}

std::string ModemSim::Output(size_t max, uint32_t now) {
  Poll(now);
  std::string got;
  if (options_.bytesPerTick > 0) {
    // The allowance is set afresh when the tick changes, not added to what was left. At 13 bytes a
    // tick, a read 3 ticks after the last may take 39 bytes, and further reads in the same tick
    // share the remainder. The cap keeps a long pause from releasing an unlimited burst.
    if (now != lastOutTick_) budget_ = std::min<int>(int(now - lastOutTick_) * options_.bytesPerTick, 4096);
    lastOutTick_ = now;
    max = std::min<size_t>(max, size_t(std::max(budget_, 0)));
  }
  while (got.size() < max && !out_.empty() && out_.front().due <= now) {
    Chunk& c = out_.front();
    // A chunk can be larger than the room left. Its head is delivered and the rest stays at the
    // front for the next read.
    size_t n = std::min(max - got.size(), c.bytes.size());
    got += c.bytes.substr(0, n);
    c.bytes.erase(0, n);
    if (c.bytes.empty()) out_.pop_front();
  }
  if (options_.bytesPerTick > 0) budget_ -= int(got.size());
  return got;
}

// The numeric form has no leading line break and ends in a bare CR. The numericResults option wins
// over the modem's own setting, so V1 or &F does not bring the words back.
void ModemSim::Result(const char* verbose, int numeric, uint32_t now, uint32_t delay) {
  if (verbose_ && !options_.numericResults) Send(std::string("\r\n") + verbose + "\r\n", now, delay);
  else Send(std::to_string(numeric) + "\r", now, delay);
}

void ModemSim::Poll(uint32_t now) {
  // The signed difference keeps the test right when the tick counter wraps past zero between
  // dialling and the answer.
  if (dialling_ && int32_t(now - dialDue_) >= 0) {
    dialling_ = false;
    const std::string& answer = options_.dialAnswer;
    if (answer.empty() || answer == "CONNECT") {
      // The result is queued before GoOnLine so that CONNECT reaches the computer ahead of the
      // host's first prompt.
      Result("CONNECT 2400", 1, now);
      GoOnLine(now);
    } else {
      int numeric = answer == "BUSY"          ? 7
                    : answer == "NO DIALTONE" ? 6
                    : answer == "NO ANSWER"   ? 8
                    : answer == "ERROR"       ? 4
                                              : 3;
      events_.push_back("dial answered " + answer);
      Result(answer.c_str(), numeric, now);
    }
  }
  // The escape needs silence after the third plus: with a guard of 20 and the plus at tick 100, it
  // takes effect at the first Poll from tick 120 on. A byte in a later tick moves lastInput_ away
  // from plusesAt_ and so prevents it. online_ is left alone, so ATO can resume the call.
  if (escapePending_ && now - plusesAt_ >= options_.guardTicks && lastInput_ == plusesAt_) {
    escapePending_ = false;
    pluses_ = 0;
    commandMode_ = true;
    events_.push_back("escape");
    Result("OK", 0, now);
  }
  // Zero in dropAt_ means that no loss is planned. It is cleared before the drop so that the loss
  // happens once.
  if (dropAt_ != 0 && int32_t(now - dropAt_) >= 0) {
    dropAt_ = 0;
    DropCarrier(now);
  }
  // The queue is topped up to at least 256 bytes on each Poll instead of being filled without
  // limit. From empty that takes five lines of 58 bytes, 290 in all. Command mode stops the
  // topping up, but text already queued is still delivered.
  if (endless_ && online_ && !commandMode_) {
    size_t queued = 0;
    for (const Chunk& c : out_) queued += c.bytes.size();
    while (queued < 256) {
      std::string news = "Market news: shares moved today on heavy trading volume.\r\n";
      Send(news, now);
      queued += news.size();
    }
  }
  if (flood_ && online_ && !commandMode_) {
    size_t queued = 0;
    for (const Chunk& c : out_) queued += c.bytes.size();
    std::string noise;
    while (queued + noise.size() < 256) {
      // The generator starts from a fixed seed, so the noise repeats from run to run for the same
      // reads. The byte is taken from bits 16 to 23, as the low bits of such a generator follow
      // short cycles.
      noise_ = noise_ * 1103515245u + 12345u;
      noise.push_back(char(noise_ >> 16));
    }
    if (!noise.empty()) Send(noise, now);
  }
}

// Only a change from on to off during a call matters. Mode 1 returns to command mode with the call
// still up and answers OK; mode 2 hangs up without a result; other modes leave the call alone.
void ModemSim::SetDtr(bool on, uint32_t now) {
  Poll(now);
  if (dtr_ == on) return;
  dtr_ = on;
  if (on || !online_) return;
  events_.push_back("dtr dropped");
  if (dtrMode_ == 1 && !commandMode_) {
    commandMode_ = true;
    Result("OK", 0, now);
  } else if (dtrMode_ == 2) {
    HangUpLine("dtr", now);
  }
}

void ModemSim::DropCarrier(uint32_t now) {
  if (!online_) return;
  // The hang-up must come first. It discards chunks due later than now, and a NO CARRIER queued
  // behind such a chunk would take its due tick and be thrown away with it.
  HangUpLine("carrier lost", now);
  Result("NO CARRIER", 3, now);
}

// Ends the call for each of its causes and puts the modem back in command mode. It sends no result
// itself; a caller that wants one sends it afterwards. Text already due stays readable, and
// batches_ keeps counting into the next call.
void ModemSim::HangUpLine(const char* why, uint32_t now) {
  online_ = false;
  commandMode_ = true;
  dialling_ = false;
  endless_ = false;
  flood_ = false;
  dropAt_ = 0;
  pending_.clear();
  state_ = State::kGone;
  events_.push_back(std::string("hangup ") + why);
  // What the service had not yet put on the line goes with the call.
  while (!out_.empty() && int32_t(out_.back().due - now) > 0) out_.pop_back();
}

// Called from Poll ahead of its flood step, so noise can start in the same tick as CONNECT.
void ModemSim::GoOnLine(uint32_t now) {
  online_ = true;
  commandMode_ = false;
  events_.push_back("connected");
  line_.clear();
  if (options_.floodAfterConnect || options_.silentHost) {
    // Noise or silence in place of the host: nothing it is sent is understood.
    flood_ = options_.floodAfterConnect;
    // In this state ServiceByte drops what it is given, without an echo.
    state_ = State::kGone;
    return;
  }
  if (options_.service == Service::CompuServe) {
    state_ = State::kHostName;
    Send("\r\nHost Name: ", now, options_.answerDelay);
  } else {
    state_ = State::kGenieUser;
    Send("\r\nU#=", now, options_.answerDelay);
  }
}

void ModemSim::Input(const std::string& bytes, uint32_t now) {
  Poll(now);
  for (char c : bytes) {
    received_.push_back(c);
    // Any byte aborts a dial and is itself used up. This includes a line feed sent right after the
    // CR of the ATD line, so "ATDT5\r\n" ends in NO CARRIER at once.
    if (dialling_) {
      dialling_ = false;
      events_.push_back("dial aborted");
      Result("NO CARRIER", 3, now);
    } else if (commandMode_) {
      CommandByte(c, now);
    } else if (c == '+') {
      // The first plus counts only after a full guard time without input; otherwise it is ordinary
      // data. Counted pluses are held back from the host until it is clear whether they are an
      // escape.
      if (pluses_ == 0 && now - lastInput_ >= options_.guardTicks) {
        pluses_ = 1;
      } else if (pluses_ > 0 && pluses_ < 3) {
        if (++pluses_ == 3) {
          escapePending_ = true;
          plusesAt_ = now;
        }
      } else {
        ServiceByte(c, now);
      }
    } else {
      if (pluses_ > 0) {
        // Not an escape after all: the pluses were data.
        for (int i = 0; i < pluses_; ++i) ServiceByte('+', now);
        pluses_ = 0;
        escapePending_ = false;
      }
      ServiceByte(c, now);
    }
    lastInput_ = now;
  }
}

void ModemSim::CommandByte(char c, uint32_t now) {
  // The echo is queued before the line runs, so the echoed CR comes ahead of the result, and the
  // command that turns echo off is still echoed itself.
  if (echo_) Send(std::string(1, c), now);
  if (c == '\r') {
    std::string line = commandLine_;
    commandLine_.clear();
    RunCommandLine(line, now);
  } else if (c != '\n' && commandLine_.size() < 80) {
    commandLine_.push_back(c);
  }
}

void ModemSim::RunCommandLine(const std::string& line, uint32_t now) {
  std::string up = Upper(line);
  // Looks for AT anywhere, so stray characters ahead of it do no harm. The text is in upper case
  // by now, so the events and the match with rejectCommand use that form, and rejectCommand has to
  // be given in capitals without the AT.
  size_t at = up.find("AT");
  if (at == std::string::npos) return;  // not a command: a modem ignores it
  std::string cmd = up.substr(at + 2);
  events_.push_back("AT" + cmd);
  if (!options_.rejectCommand.empty() && cmd == options_.rejectCommand) {
    Result("ERROR", 4, now);
    return;
  }
  // Reads the number at i and moves i past it. With no digits the value is 0, so "E" acts as "E0".
  auto digit = [&](size_t& i) {
    int v = 0;
    // A modem keeps a few digits of a number; more never overflow it.
    while (i < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[i])))
      v = std::min(v * 10 + (cmd[i++] - '0'), 999999);
    return v;
  };
  size_t i = 0;
  // Commands run from left to right and share one result. "E0V1&D2" turns echo off, words on, sets
  // dtrMode_ to 2 and then answers one OK. If a later command gives ERROR, the settings made
  // before it stay.
  while (i < cmd.size()) {
    char ch = cmd[i++];
    switch (ch) {
      case ' ':
        break;
      case '&': {
        char what = i < cmd.size() ? cmd[i++] : 0;
        int v = digit(i);
        if (what == 'F') {
          echo_ = true;
          verbose_ = true;
          dtrMode_ = 0;
        } else if (what == 'D') {
          // The value is stored as given, and SetDtr acts on 1 and 2 alone.
          dtrMode_ = v;
        } else if (what != 'C') {
          Result("ERROR", 4, now);
          return;
        }
        break;
      }
      case 'E':
        echo_ = digit(i) != 0;
        break;
      case 'V':
        verbose_ = digit(i) != 0;
        break;
      // Accepted with no effect. The number must still be read, or its digits would be taken for
      // the next command and give ERROR.
      case 'X': case 'Q': case 'L': case 'M': case 'Z':
        digit(i);
        break;
      case 'S':
        // Takes a register with its assignment or query, such as "S7=30", and discards both
        // numbers.
        digit(i);
        if (i < cmd.size() && (cmd[i] == '=' || cmd[i] == '?')) ++i;
        digit(i);
        break;
      case 'H':
        digit(i);
        if (online_) HangUpLine("ATH", now);
        else events_.push_back("hangup on hook");
        // Sent after the hang-up, as HangUpLine would discard a result due later than now. The
        // rest of the line is ignored.
        Result("OK", 0, now, options_.hangUpDelay);
        return;
      case 'D':
        // The rest of the line is the number to dial. No result is given here; Poll sends it once
        // dialDue_ is reached.
        events_.push_back("dial " + cmd.substr(i));
        dialling_ = true;
        dialDue_ = now + options_.connectDelay;
        return;
      case 'O':
        if (online_) {
          commandMode_ = false;
          Result("CONNECT 2400", 1, now);
          return;
        }
        Result("NO CARRIER", 3, now);
        return;
      default:
        Result("ERROR", 4, now);
        return;
    }
  }
  Result("OK", 0, now);
}

void ModemSim::ServiceByte(char c, uint32_t now) {
  if (state_ == State::kGone) return;
  if (state_ == State::kPaging) {
    // At a page prompt only CR has an effect. Other keys, S included, are dropped without an echo.
    if (c == '\r') {
      Send("\r\n", now);
      ContinuePage(now);
    }
    return;
  }
  // Tested before the character joins the line, so on GEnie the comma itself is still echoed and
  // what follows it is not.
  bool secret = state_ == State::kPassword ||
                (state_ == State::kGenieUser && line_.find(',') != std::string::npos);
  if (c == '\r') {
    Send("\r\n", now);
    // The line is copied and cleared first, so the next state starts with an empty one.
    std::string line = line_;
    line_.clear();
    ServiceLine(line, now);
    return;
  }
  if (c == '\n') return;
  if (c == '\b') {
    if (!line_.empty()) line_.pop_back();
    Send("\b \b", now);
    return;
  }
  line_.push_back(c);
  if (!secret || options_.echoPassword) Send(std::string(1, c), now);
}

void ModemSim::ServiceLine(const std::string& line, uint32_t now) {
  // Recorded as typed, before trimming or upper-casing, so a test has to look for the exact text.
  events_.push_back("line " + line);
  if (options_.service == Service::CompuServe) CompuServeLine(line, now);
  else GenieLine(line, now);
}

void ModemSim::QueuePaged(const std::vector<std::string>& lines, const std::string& after, uint32_t now) {
  pending_.assign(lines.begin(), lines.end());
  afterPages_ = after;
  // Must be saved before ContinuePage, which may change state_ to kPaging. The caller has to be in
  // the state that should take input again after the last page.
  resume_ = state_;
  if (dropPending_) {
    // The line goes in the middle of the answer: half of it is sent.
    dropPending_ = false;
    std::string half;
    // For one known ticker on CompuServe there are four lines, so just the two heading lines are
    // sent and no prompt follows.
    for (size_t i = 0; i < lines.size() / 2; ++i) half += lines[i] + "\r\n";
    Send(half, now, options_.answerDelay);
    pending_.clear();
    // Two ticks after the half answer is due, so HangUpLine does not discard it as text still to
    // come.
    dropAt_ = now + options_.answerDelay + 2;
    // Zero would mean that no loss is planned, so a sum that wraps to it is moved on by one tick.
    if (dropAt_ == 0) dropAt_ = 1;
    return;
  }
  ContinuePage(now, options_.answerDelay);
}

void ModemSim::ContinuePage(uint32_t now, uint32_t delay) {
  int page = options_.service == Service::Genie && options_.genieHeaderBeforePage ? 11 : options_.pageLines;
  std::string text;
  int n = 0;
  while (options_.endlessPages && int(pending_.size()) <= page) pending_.push_back("More news, page after page.");
  while (!pending_.empty() && n < page) {
    text += pending_.front() + "\r\n";
    pending_.erase(pending_.begin());
    ++n;
  }
  // A prompt appears only when lines remain: an answer that exactly fills the page goes straight
  // on to the closing prompt. With endlessPages the refill above keeps one line more than a page,
  // so this branch is taken each time.
  if (!pending_.empty()) {
    text += options_.service == Service::CompuServe ? kCisPage : kGeniePage;
    state_ = State::kPaging;
    events_.push_back("page");
  } else {
    text += afterPages_;
    state_ = resume_;
  }
  Send(text, now, delay);
}

void ModemSim::CompuServeLine(const std::string& line, uint32_t now) {
  std::string up = Upper(Trim(line));
  uint32_t d = options_.answerDelay;
  switch (state_) {
    case State::kHostName:
      if (up == "CIS") {
        Send("User ID: ", now, d);
        state_ = State::kUserId;
      } else {
        Send("\r\nHost Name: ", now, d);
      }
      break;
    case State::kUserId:
      userGiven_ = Trim(line);
      Send("Password: ", now, d);
      state_ = State::kPassword;
      break;
    case State::kPassword:
      // The user ID was trimmed, but the password must match exactly, in case and spaces too.
      if (userGiven_ == options_.userId && line == options_.password) {
        events_.push_back("logon");
        Send("\r\nCompuServe Information Service\r\n16:02 EST Thursday 24-Dec-2026\r\n\r\n! ", now, d);
        state_ = State::kTop;
        // The welcome text and its "! " prompt are already queued, so the caller sees a normal
        // logon before the host falls silent or begins its endless news.
        if (options_.silentAfterLogon) state_ = State::kGone;
        if (options_.endlessAfterLogon) {
          state_ = State::kGone;
          endless_ = true;
        }
      } else {
        events_.push_back("logon refused");
        Send("\r\n?LOGINE Invalid entry\r\nHost Name: ", now, d);
        // A refusal goes back to the very start, so "CIS" has to be given again. There is no limit
        // on tries.
        state_ = State::kHostName;
      }
      break;
    case State::kTop:
    case State::kIssue:
      // Tested ahead of the ticker list, so these words cannot be asked for as tickers. The
      // service returns to its host prompt and leaves the line up; the caller has to hang up.
      if (up == "OFF" || up == "BYE") {
        events_.push_back("off");
        Send("\r\nThank you for using CompuServe!\r\nOff at 16:10 EST 24-Dec-2026\r\nConnect time = 0:05\r\n\r\nHost Name: ",
             now, d);
        state_ = State::kHostName;
      } else if (up.rfind("GO BASICQUOTES", 0) == 0) {
        events_.push_back("basic quotes");
        Send("\r\nBasic Quote BASICQUOTE\r\n\r\nIssue: ", now, 2);
        state_ = State::kIssue;
      } else if (state_ == State::kTop) {
        Send("\r\n?Unrecognized command\r\n! ", now, d);
      } else if (up.empty()) {
        events_.push_back("lone CR");
        Send("\r\n\r! ", now, d);
        state_ = State::kTop;
      } else {
        // Counted over the life of the object, across calls, so dropInBatch names a request in the
        // whole run.
        ++batches_;
        requests_.push_back(line);
        if (options_.dropInBatch == batches_) dropPending_ = true;
        std::vector<std::string> rows{kCisColumns, kCisDashes};
        std::string missing;
        for (const std::string& name : Split(up, ',')) {
          std::string t = Trim(name);
          if (t.empty()) continue;
          // Names are trimmed and in upper case here, so the entries in the unknown option must be
          // too.
          if (options_.unknown.count(t)) {
            missing += (missing.empty() ? "" : ",") + t;
            continue;
          }
          SimQuote q = QuoteFor(t);
          std::string row;
          Put(row, 0, CompanyName(t).substr(0, 26));
          Put(row, 27, std::to_string(q.volume));
          Put(row, 37, Fixed(q.high));
          Put(row, 47, Fixed(q.low));
          Put(row, 56, Fixed(q.close));
          Put(row, 64, "+0.250");
          Put(row, 71, MonthDay(options_.month, options_.day));
          rows.push_back(row);
        }
        // Unknown names share one line after all the quotes, such as "XX,YY not found.", wherever
        // they stood in the request.
        if (!missing.empty()) rows.push_back(missing + " not found.");
        rows.push_back("");
        QueuePaged(rows, "Issue: ", now);
      }
      break;
    default:
      break;
  }
}

void ModemSim::GenieLine(const std::string& line, uint32_t now) {
  std::string up = Upper(Trim(line));
  uint32_t d = options_.answerDelay;
  // The line drops 10 ticks after the goodbye is due. With a delay of 5 at tick 100, the text is
  // due at 105 and the carrier goes at 115, so the goodbye can be read first.
  auto leave = [&]() {
    events_.push_back("bye");
    Send("\r\nGEnie logoff at 16:10 EST\r\nConnect time 0:05\r\n", now, d);
    state_ = State::kGone;
    dropAt_ = now + d + 10;
  };
  switch (state_) {
    case State::kGenieUser: {
      // User and password come on one line, cut at the first comma. A userId with a comma in it
      // can therefore never match here, while a password may contain one. Without a comma the
      // password is empty.
      size_t comma = line.find(',');
      std::string user = Trim(line.substr(0, comma));
      std::string pwd = comma == std::string::npos ? std::string() : line.substr(comma + 1);
      if (user == options_.userId && pwd == options_.password) {
        events_.push_back("logon");
        Send("\r\nGEnie logon at 16:05 EST\r\nLast access: 12/23/26\r\n" + std::string(kGenieTop), now, d);
        state_ = State::kGenieTop;
        if (options_.silentAfterLogon) state_ = State::kGone;
        if (options_.endlessAfterLogon) {
          state_ = State::kGone;
          endless_ = true;
        }
      } else {
        events_.push_back("logon refused");
        // state_ is unchanged, so the next line is taken as another try.
        Send("\r\nInvalid U#\r\nU#=", now, d);
      }
      break;
    }
    case State::kGenieTop:
      if (up == "BYE") {
        leave();
      } else if (up == "QUOTES" || up == "2") {
        events_.push_back("quotes");
        Send("\r\nGEnie closing quotes for Thursday" + std::string(kGenieTickerPrompt), now, d);
        state_ = State::kGenieTicker;
      } else {
        Send(kGenieTop, now, d);
      }
      break;
    case State::kGenieTicker:
      if (up == "BYE") {
        leave();
      } else if (up.empty()) {
        events_.push_back("lone CR");
        Send(kGenieTop, now, d);
        state_ = State::kGenieTop;
      } else {
        ++batches_;
        requests_.push_back(line);
        if (options_.dropInBatch == batches_) dropPending_ = true;
        std::vector<std::string> lines{"GEnie closing quotes for Thursday"};
        // PreviousDay changes its arguments, so it works on copies of the option's date.
        int pm = options_.month, pd = options_.day;
        PreviousDay(pm, pd);
        for (const std::string& name : Split(up, ',')) {
          std::string t = Trim(name);
          if (t.empty()) continue;
          if (options_.unknown.count(t)) {
            // Unlike CompuServe, the notice takes the ticker's own place among the quotes.
            lines.push_back(t + " - symbol not found");
            continue;
          }
          SimQuote q = QuoteFor(t);
          lines.push_back(kGenieHeader);
          // The first row is the day before, 0.25 lower in each price and 500 higher in volume;
          // the second holds the values of QuoteFor. For "A" on 12/24 the closes are 17.875 and
          // then 18.125, with volumes of 66500 and 66000, so a reader that picks the wrong row is
          // noticed.
          for (int k = 0; k < 2; ++k) {
            std::string row;
            Put(row, 0, t);
            Put(row, 6, CompanyName(t).substr(0, 24));
            Put(row, 37, k == 0 ? MonthDay(pm, pd) : MonthDay(options_.month, options_.day));
            Put(row, 45, Fixed(q.high - (k == 0 ? 0.25 : 0)));
            Put(row, 54, Fixed(q.low - (k == 0 ? 0.25 : 0)));
            Put(row, 63, Fixed(q.close - (k == 0 ? 0.25 : 0)));
            Put(row, 72, std::to_string(q.volume + (k == 0 ? 500 : 0)));
            lines.push_back(row);
          }
        }
        QueuePaged(lines, kGenieTickerPrompt, now);
      }
      break;
    default:
      break;
  }
}

}  // namespace sim
