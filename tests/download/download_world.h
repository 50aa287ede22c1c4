// A download test's world: the memory screen, the shipped message file, a
// fresh configuration, the tick clock and the date pinned, a temporary
// directory as the current one, and a simulated modem behind COM1.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/translation.h"
#include "core/config.h"
#include "core/console.h"
#include "core/messages.h"
#include "download/dialogue.h"
#include "download/modem_session.h"
#include "download/ticker_list.h"
#include "platform/dos.h"
#include "platform/kit/kit.h"
#include "platform/serial/serial_port.h"
#include "support/modem_sim.h"
#include "support/sim_device.h"
#include "support/temp_dir.h"

namespace dltest {

inline void PinDate(int year, int month, int day) {
  dos::DateTime d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hour = 16;
  dos::SetFakeClock(&d);
}

// Bytes the "far side" sends at given ticks, and what it got; the lines as
// a test sets them. For waits, echoes and the matching of patterns.
class FeedDevice : public serial::Device {
 public:
  struct Feed {
    uint32_t at;
    std::string bytes;
  };
  int Open(const serial::LineSettings&) override { return 0; }
  void Close() override {}
  void SetDtr(bool on) override { dtr = on; }
  bool ReadModemLines(serial::ModemLines& l) override {
    l.dcd = dcd;
    l.dsr = dsr;
    return true;
  }
  size_t Read(uint8_t* buf, size_t max, bool&) override {
    size_t n = 0;
    uint32_t now = dos::ClockTicks();
    while (n < max && !feeds.empty() && int32_t(now - feeds.front().at) >= 0) {
      Feed& f = feeds.front();
      buf[n++] = static_cast<uint8_t>(f.bytes[0]);
      f.bytes.erase(0, 1);
      if (f.bytes.empty()) feeds.pop_front();
      if (streamOneByteCostsTick) {
        dos::AdvanceFakeTicks(1);
        break;
      }
    }
    return n;
  }
  size_t Write(const uint8_t* buf, size_t n) override {
    std::string got(reinterpret_cast<const char*>(buf), n);
    written += got;
    if (onWrite) onWrite(got);
    return n;
  }
  bool OutputDrained() override { return true; }
  void Wait(int) override { dos::IdleTick(); }

  // Queues bytes due `after` ticks from now.
  void Say(const std::string& bytes, uint32_t after = 0) { feeds.push_back(Feed{dos::ClockTicks() + after, bytes}); }

  std::deque<Feed> feeds;
  std::string written;
  std::function<void(const std::string&)> onWrite;
  bool dcd = false, dsr = true, dtr = false;
  bool streamOneByteCostsTick = false;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::LoadMessageFile(std::string(QRV_SOURCE_DIR) + "/data/QRV.HLP");
    kit::Init(kit::Backend::Memory, 25, 80);
    core::ResetConfig();
    convert::FreeTranslations();
    download::DropTickerList();
    dos::SetFakeTicks(1000);
    PinDate(2026, 12, 24);
    // No test reaches the machine's own serial ports.
    serial::SetDeviceFactory([](int) { return std::unique_ptr<serial::Device>(); });
    dir_.Enter();
  }
  void TearDown() override {
    serial::SetDeviceFactory(nullptr);
    kit::Shutdown();
    dos::SetFakeClock(nullptr);
    dos::SetFakeTicks(-1);
    download::DropTickerList();
    convert::FreeTranslations();
    core::ResetConfig();
  }

  // Puts a FeedDevice behind every port opened from now on.
  FeedDevice& UseFeed() {
    feed_ = new FeedDevice;
    FeedDevice* d = feed_;
    serial::SetDeviceFactory([d](int) {
      // The port owns what the factory makes: hand it a forwarding shell.
      struct Shell : serial::Device {
        FeedDevice* d;
        explicit Shell(FeedDevice* x) : d(x) {}
        int Open(const serial::LineSettings& s) override { return d->Open(s); }
        void Close() override { d->Close(); }
        void SetDtr(bool on) override { d->SetDtr(on); }
        bool ReadModemLines(serial::ModemLines& l) override { return d->ReadModemLines(l); }
        size_t Read(uint8_t* b, size_t m, bool& e) override { return d->Read(b, m, e); }
        size_t Write(const uint8_t* b, size_t n) override { return d->Write(b, n); }
        bool OutputDrained() override { return d->OutputDrained(); }
        void Wait(int ms) override { d->Wait(ms); }
      };
      return std::unique_ptr<serial::Device>(new Shell(d));
    });
    feedOwner_.reset(feed_);
    return *feed_;
  }

  // The service settings a download reads, for COM1 and CompuServe/GEnie.
  void ConfigureService(int service, const std::string& user = "71234,567", const std::string& pwd = "SECRET") {
    core::Config& c = core::gConfig;
    std::snprintf(c.modemPort, sizeof c.modemPort, "1");
    std::snprintf(c.dialType, sizeof c.dialType, "T");
    if (service == download::kServiceCompuServe) {
      std::snprintf(c.cisUserId, sizeof c.cisUserId, "%s", user.c_str());
      std::snprintf(c.cisPwd, sizeof c.cisPwd, "%s", pwd.c_str());
      std::snprintf(c.cisPhone, sizeof c.cisPhone, "5551234");
      std::snprintf(c.cisSpeed, sizeof c.cisSpeed, "2400");
    } else {
      std::snprintf(c.genUserId, sizeof c.genUserId, "%s", user.c_str());
      std::snprintf(c.genPwd, sizeof c.genPwd, "%s", pwd.c_str());
      std::snprintf(c.genPhone, sizeof c.genPhone, "5554321");
      std::snprintf(c.genSpeed, sizeof c.genSpeed, "2400");
    }
  }

  testsupport::TempDir dir_;
  FeedDevice* feed_ = nullptr;
  std::unique_ptr<FeedDevice> feedOwner_;
};

// Logon scripts for the two simulated services.
constexpr const char* kCisScript =
    "; CompuServe through the network's host prompt\r\n"
    "W Host Name:\r\n"
    "S CIS^M\r\n"
    "W User ID:\r\n"
    "@\r\n"
    "S ^M\r\n"
    "W Password:\r\n"
    "$\r\n"
    "S ^M\r\n"
    "W !\r\n";
constexpr const char* kGenieScript =
    "W U#=\r\n"
    "@\r\n"
    "S ,\r\n"
    "$\r\n"
    "S ^M\r\n"
    "W elp?\r\n"
    "S QUOTES^M\r\n";

}  // namespace dltest
