// The simulated modem behind the serial port, in the test's own process:
// a serial::Device over a sim::ModemSim, on the platform's fake tick clock.
// Reading costs line time (a tick per `bytesPerTick` bytes), so a service
// that talks without end still moves the clock on.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/dos.h"
#include "platform/serial/serial_port.h"
#include "support/modem_sim.h"

namespace testsupport {

class SimDevice : public serial::Device {
 public:
  // ticksPerByte > 0: a slow line (300 baud is about 3 ticks a byte).
  SimDevice(sim::ModemSim& modem, bool hasLines, int bytesPerTick, int ticksPerByte = 0)
      : modem_(modem), hasLines_(hasLines), bytesPerTick_(bytesPerTick), ticksPerByte_(ticksPerByte) {}
  int Open(const serial::LineSettings& s) override {
    settings = s;
    return 0;
  }
  void Close() override {}
  void SetDtr(bool on) override { modem_.SetDtr(on, dos::ClockTicks()); }
  bool ReadModemLines(serial::ModemLines& lines) override {
    if (!hasLines_) return false;
    lines.dcd = modem_.Dcd();
    lines.dsr = modem_.Dsr();
    return true;
  }
  size_t Read(uint8_t* buf, size_t max, bool&) override {
    Pump();
    std::string got = modem_.Output(max, dos::ClockTicks());
    for (size_t i = 0; i < got.size(); ++i) buf[i] = static_cast<uint8_t>(got[i]);
    read_ += int(got.size());
    while (bytesPerTick_ > 0 && read_ >= bytesPerTick_) {
      dos::AdvanceFakeTicks(1);
      read_ -= bytesPerTick_;
    }
    return got.size();
  }
  size_t Write(const uint8_t* buf, size_t n) override {
    std::string bytes(reinterpret_cast<const char*>(buf), n);
    if (ticksPerByte_ <= 0) {
      modem_.Input(bytes, dos::ClockTicks());
      return n;
    }
    // A slow line: the bytes wait in the device and leave one by one.
    unsent_ += bytes;
    Pump();
    return n;
  }
  bool OutputDrained() override {
    Pump();
    return unsent_.empty();
  }
  void Wait(int) override {
    dos::IdleTick();
    Pump();
  }

  serial::LineSettings settings;

 private:
  void Pump() {
    uint32_t now = dos::ClockTicks();
    if (unsent_.empty()) {
      writeTick_ = now;
      return;
    }
    size_t n = std::min<size_t>(unsent_.size(), size_t(now - writeTick_) / size_t(ticksPerByte_));
    if (n == 0) return;
    writeTick_ += uint32_t(n) * uint32_t(ticksPerByte_);
    modem_.Input(unsent_.substr(0, n), now);
    unsent_.erase(0, n);
  }

  sim::ModemSim& modem_;
  bool hasLines_;
  int bytesPerTick_;
  int ticksPerByte_;
  int read_ = 0;
  uint32_t writeTick_ = 0;
  std::string unsent_;
};

// Installs a factory that puts `modem` behind every port opened from now on
// (and records the index), until the guard goes away.
class SimPortGuard {
 public:
  explicit SimPortGuard(sim::ModemSim& modem, bool hasLines = true, int bytesPerTick = 16, int ticksPerByte = 0) {
    serial::SetDeviceFactory([&modem, hasLines, bytesPerTick, ticksPerByte, this](int index) {
      openedIndex = index;
      return std::make_unique<SimDevice>(modem, hasLines, bytesPerTick, ticksPerByte);
    });
  }
  // A test never reaches the machine's own serial ports: afterwards no
  // port opens at all.
  ~SimPortGuard() {
    serial::SetDeviceFactory([](int) { return std::unique_ptr<serial::Device>(); });
  }
  int openedIndex = -1;
};

}  // namespace testsupport
