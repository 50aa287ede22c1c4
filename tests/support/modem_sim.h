// A simulated Hayes modem with two simulated services behind it, for the
// download's tests: AT commands with echo, verbose or numeric results,
// ATD answered by CONNECT after a delay, "+++" with its guard time, ATH0,
// DTR as &D sets it, DCD and DSR that follow the call, carrier loss on
// demand; and, once connected, CompuServe Basic Quotes or GEnie closing
// quotes with their logon, prompts, paging, quote screens, names not found
// and leaving.
//
// Time is the caller's tick count (18.2 Hz): the in-process device feeds it
// the platform's (fake) clock, the program on the far side of a
// pseudo-terminal the real one. Everything the computer sent and every
// event is kept for the tests to look at.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace sim {

enum class Service { CompuServe, Genie };

struct SimQuote {
  float high = 0, low = 0, close = 0;
  long volume = 0;
};
// The quote every known ticker gets: fixed by its name, in eighths.
SimQuote QuoteFor(const std::string& ticker);
// The company name a CompuServe screen shows for a ticker.
std::string CompanyName(const std::string& ticker);

struct SimOptions {
  Service service = Service::CompuServe;
  std::string userId = "71234,567";
  std::string password = "SECRET";
  std::set<std::string> unknown;    // tickers the service does not know
  int month = 12, day = 24;         // the date on the quote screens
  uint32_t connectDelay = 36;       // ticks from ATD to CONNECT
  uint32_t answerDelay = 5;         // ticks before a service answers
  uint32_t guardTicks = 20;         // "+++" guard time (1.1 s)
  uint32_t hangUpDelay = 6;         // ticks ATH0 takes before its result
  int bytesPerTick = 0;             // 0: as fast as read
  int pageLines = 12;               // lines of quote output per page
  bool numericResults = false;      // always V0 ("0\r" for OK)
  std::string rejectCommand;        // a command (after AT) answered ERROR
  bool dsr = true;
  bool carrierAtStart = false;      // a call left over from before
  bool echoPassword = false;        // the host echoes the password
  int dropInBatch = 0;              // carrier lost inside this request (1-based)
  bool silentAfterLogon = false;    // the quote service never prompts
  bool endlessAfterLogon = false;   // ...or talks without end
  bool endlessPages = false;        // ...or answers a request with pages without end
  bool genieHeaderBeforePage = true;  // GEnie pages between a header and its lines
  // The modem's answer to ATD after connectDelay: empty or "CONNECT" puts
  // the call through; "BUSY", "NO CARRIER", "NO DIALTONE", "NO ANSWER" or
  // "ERROR" (numeric 7, 3, 6, 8, 4) leaves the modem on hook.
  std::string dialAnswer;
  // Once the call is up, the far side sends bytes of every value without
  // end (line noise, a wrong speed) in place of its prompts...
  bool floodAfterConnect = false;
  // ...or says nothing at all.
  bool silentHost = false;
};

class ModemSim {
 public:
  explicit ModemSim(SimOptions options);

  // Bytes from the computer.
  void Input(const std::string& bytes, uint32_t now);
  // Bytes to the computer that are due by now.
  std::string Output(size_t max, uint32_t now);
  bool HasOutput(uint32_t now);
  void SetDtr(bool on, uint32_t now);
  bool Dcd() const { return online_; }
  bool Dsr() const { return options_.dsr; }
  // Drops the carrier now ("NO CARRIER"), as a line fault would.
  void DropCarrier(uint32_t now);

  // What the tests look at.
  const std::string& Received() const { return received_; }  // all bytes the computer sent
  const std::vector<std::string>& Events() const { return events_; }
  const std::vector<std::string>& Requests() const { return requests_; }
  bool SawEvent(const std::string& e) const;
  bool OnLine() const { return online_; }
  const SimOptions& Options() const { return options_; }

 private:
  struct Chunk {
    uint32_t due;
    std::string bytes;
  };
  void Send(const std::string& text, uint32_t now, uint32_t delay = 0);
  void Poll(uint32_t now);
  void CommandByte(char c, uint32_t now);
  void RunCommandLine(const std::string& line, uint32_t now);
  void Result(const char* verbose, int numeric, uint32_t now, uint32_t delay = 0);
  void GoOnLine(uint32_t now);
  void HangUpLine(const char* why, uint32_t now);
  void ServiceByte(char c, uint32_t now);
  void ServiceLine(const std::string& line, uint32_t now);
  void CompuServeLine(const std::string& line, uint32_t now);
  void GenieLine(const std::string& line, uint32_t now);
  void QueuePaged(const std::vector<std::string>& lines, const std::string& after, uint32_t now);
  void ContinuePage(uint32_t now, uint32_t delay = 0);

  SimOptions options_;
  std::deque<Chunk> out_;
  uint32_t lastOutTick_ = 0;
  int budget_ = 0;

  // The modem.
  bool online_ = false;
  bool commandMode_ = true;
  bool echo_ = true;
  bool verbose_ = true;
  int dtrMode_ = 0;  // &D
  bool dtr_ = false;
  std::string commandLine_;
  bool dialling_ = false;
  uint32_t dialDue_ = 0;
  uint32_t lastInput_ = 0;
  int pluses_ = 0;
  uint32_t plusesAt_ = 0;
  bool escapePending_ = false;

  // The service.
  enum class State {
    kHostName, kUserId, kPassword, kTop, kBasicMenu, kIssue, kPaging, kGenieUser, kGenieTop, kGenieTicker, kGone
  };
  State state_ = State::kHostName;
  std::string line_;
  std::vector<std::string> pending_;  // lines of an answer not yet shown
  std::string afterPages_;
  int batches_ = 0;
  bool dropPending_ = false;
  bool endless_ = false;
  bool flood_ = false;
  uint32_t noise_ = 12345;
  uint32_t dropAt_ = 0;
  State resume_ = State::kIssue;
  std::string userGiven_;

  std::string received_;
  std::vector<std::string> events_;
  std::vector<std::string> requests_;
};

}  // namespace sim
