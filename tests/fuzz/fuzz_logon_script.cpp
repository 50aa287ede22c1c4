// Logon scripts: the input's first part is the ".SCR" file, carried out by
// the real script runner on a connected session, capturing into the
// capture file, and the line hung up afterwards as a failed logon leaves it.
//
// Without a second part the far side is the simulated Hayes modem with its
// services: the session dials through the modem as a download does and
// logs on to GEnie when the script waits for its "U#=" prompt, to
// CompuServe otherwise. With more parts the far side is a host that says
// the second part as the line comes up and each further part after the
// next CR it gets; once it has said everything, the next CR ends the call.
// That line has no modem-status lines, so the carrier is what the host's
// own words ("CONNECT", "NO CARRIER") make it.
//
// An input of even length runs on a screen, with the session's terminal
// and status windows; one of odd length as a batch run does, headless,
// where each status text becomes a console line.
//
// The clock is the fake tick clock, and it jumps: while the line is quiet
// each idle step waits twice as long as the one before, back to one tick
// as soon as a byte moves. A quiet line behaves as it would in real time,
// but a script that pauses for hours or waits in vain costs a few dozen
// steps, not millions.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/view.h"
#include "download/modem_session.h"
#include "download/script.h"
#include "fuzz_support.h"
#include "platform/dos.h"
#include "platform/serial/serial_port.h"
#include "support/modem_sim.h"
#include "ui/run_view.h"

namespace {

constexpr const char* kCisUserId = "71234,567";
constexpr const char* kGenieUserId = "XQR12345";  // GEnie reads a comma as the password's start
constexpr const char* kPassword = "SECRET";
constexpr const char* kScriptName = "LOGON.SCR";
constexpr const char* kCaptureName = "CAPTURE.CAP";
constexpr size_t kMaxHostParts = 8;
constexpr uint32_t kLongestStep = 1u << 16;  // about an hour

// A serial device whose idle wait moves the fake clock on, further the
// longer nothing has moved on the line.
class JumpingDevice : public serial::Device {
 public:
  int Open(const serial::LineSettings&) override { return 0; }
  void Close() override {}
  void Wait(int) override {
    dos::AdvanceFakeTicks(step_);
    step_ = std::min(step_ * 2, kLongestStep);
  }

 protected:
  void Moved() { step_ = 1; }

 private:
  uint32_t step_ = 1;
};

// The simulated modem, its lines and its services, on the fake clock.
// Reading costs line time, a tick for every 16 bytes.
class ModemLine : public JumpingDevice {
 public:
  explicit ModemLine(sim::ModemSim& modem) : modem_(modem) {}
  void SetDtr(bool on) override { modem_.SetDtr(on, dos::ClockTicks()); }
  bool ReadModemLines(serial::ModemLines& lines) override {
    lines.dcd = modem_.Dcd();
    lines.dsr = modem_.Dsr();
    return true;
  }
  size_t Read(uint8_t* buf, size_t max, bool&) override {
    std::string got = modem_.Output(max, dos::ClockTicks());
    if (got.empty()) return 0;
    std::copy(got.begin(), got.end(), buf);
    read_ += got.size();
    dos::AdvanceFakeTicks(uint32_t(read_ / 16));
    read_ %= 16;
    Moved();
    return got.size();
  }
  size_t Write(const uint8_t* buf, size_t n) override {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
      // The simulated modem reads an AT command's numbers into an int,
      // which ten digits in a row overflow (its command line drops LFs, so
      // they do not part a run). No script that means anything sends
      // such a number: the line keeps nine digits of a run.
      if (std::isdigit(buf[i])) {
        if (++digits_ > kLongestNumber) continue;
      } else if (buf[i] != '\n') {
        digits_ = 0;
      }
      bytes.push_back(char(buf[i]));
    }
    modem_.Input(bytes, dos::ClockTicks());
    Moved();
    return n;
  }
  bool OutputDrained() override { return true; }

 private:
  static constexpr int kLongestNumber = 9;
  sim::ModemSim& modem_;
  size_t read_ = 0;
  int digits_ = 0;
};

// A host that answers each line it gets with the next part of the input.
class ScriptedHost : public JumpingDevice {
 public:
  explicit ScriptedHost(std::vector<std::string> parts) : parts_(std::move(parts)) { Next(); }
  void SetDtr(bool) override {}
  bool ReadModemLines(serial::ModemLines&) override { return false; }
  size_t Read(uint8_t* buf, size_t max, bool& ended) override {
    ended = ended_;
    size_t n = std::min(max, pending_.size() - at_);
    if (n == 0) return 0;
    std::copy(pending_.begin() + long(at_), pending_.begin() + long(at_ + n), buf);
    at_ += n;
    Moved();
    return n;
  }
  size_t Write(const uint8_t* buf, size_t n) override {
    for (size_t i = 0; i < n; ++i)
      if (buf[i] == '\r') Next();
    Moved();
    return n;
  }
  bool OutputDrained() override { return true; }

 private:
  void Next() {
    if (next_ < parts_.size()) {
      pending_.erase(0, at_);
      at_ = 0;
      pending_ += parts_[next_++];
    } else {
      ended_ = true;
    }
  }
  std::vector<std::string> parts_;
  size_t next_ = 0;
  std::string pending_;
  size_t at_ = 0;
  bool ended_ = false;
};

// The port owns the device it opens; the target keeps its own to the end
// of the input, so the port gets a shell that forwards to it.
class Forward : public serial::Device {
 public:
  explicit Forward(serial::Device& to) : to_(to) {}
  int Open(const serial::LineSettings& s) override { return to_.Open(s); }
  void Close() override { to_.Close(); }
  void SetDtr(bool on) override { to_.SetDtr(on); }
  bool ReadModemLines(serial::ModemLines& l) override { return to_.ReadModemLines(l); }
  size_t Read(uint8_t* b, size_t m, bool& e) override { return to_.Read(b, m, e); }
  size_t Write(const uint8_t* b, size_t n) override { return to_.Write(b, n); }
  bool OutputDrained() override { return to_.OutputDrained(); }
  void Wait(int ms) override { to_.Wait(ms); }

 private:
  serial::Device& to_;
};

void PutBehindPorts(serial::Device& device) {
  serial::SetDeviceFactory([&device](int) { return std::unique_ptr<serial::Device>(new Forward(device)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrvfuzz::InitProcess();
  // The session draws its windows on the memory screen as the program would.
  static ui::ScreenView view;
  core::SetRunView(&view);
  static qrvfuzz::Workspace workspace;
  workspace.Clear();
  qrvfuzz::ResetProgramState();
  qrvfuzz::ResetDownloadState(size % 2 ? kit::Backend::Headless : kit::Backend::Memory);

  std::vector<std::string> parts = qrvfuzz::SplitFiles(data, size, kMaxHostParts + 1);
  workspace.Write(kScriptName, parts[0]);

  std::unique_ptr<sim::ModemSim> modem;
  const char* userId = kCisUserId;
  std::unique_ptr<serial::Device> line;
  if (parts.size() == 1) {
    sim::SimOptions options;
    if (parts[0].find("U#=") != std::string::npos) {
      options.service = sim::Service::Genie;
      userId = kGenieUserId;
    }
    options.userId = userId;
    options.password = kPassword;
    modem = std::make_unique<sim::ModemSim>(options);
    line = std::make_unique<ModemLine>(*modem);
  } else {
    line = std::make_unique<ScriptedHost>(std::vector<std::string>(parts.begin() + 1, parts.end()));
  }
  PutBehindPorts(*line);

  {
    download::DownloadSession session;
    session.userId = userId;
    session.password = kPassword;
    session.noLocalEcho = true;
    session.showStatus = true;
    bool up;
    if (modem) {
      up = session.Connect(0, "T", "5551234", "", "2400E71") == 0;
    } else {
      up = session.Port().Open(0, "2400E71") == 0;
      session.connected = up;
    }
    int result = 0;
    const uint32_t start = dos::ClockTicks();
    if (up) {
      session.noLocalEcho = true;
      result = download::RunScript(session, kScriptName, kCaptureName);
      session.HangUp();
      session.CloseLog();
    }
    // QRV_FUZZ_VERBOSE keeps standard output: what a replayed input did.
    std::printf("line %s, script result %d after %u ticks\n", up ? "up" : "not up", result,
                unsigned(dos::ClockTicks() - start));
    if (modem)
      for (const std::string& e : modem->Events()) std::printf("  modem: %s\n", e.c_str());
    std::fflush(stdout);
  }

  qrvfuzz::ResetDownloadState();
  qrvfuzz::ResetProgramState();
  return 0;
}
