// The serial port: COM1 to COM4 at a line setting ("2400E71"), DTR, the
// modem-status lines DCD and DSR, a receive buffer of 2048 bytes and a
// transmit buffer of 1024 bytes, putting and taking bytes through them,
// emptying them, and writing a block straight to the line.
//
// The buffers are filled and drained by Service(), which every call that
// looks at them runs first (the stand-in for the port interrupt), and by
// Idle(), the polling loops' wait step. The line itself is a Device: the
// system's serial device (COMn is the device named by QRV_COMn, default
// /dev/ttyS0 to /dev/ttyS3), or whatever a test installs with
// SetDeviceFactory (a simulated modem).
//
// A device without modem-status lines (a pseudo-terminal, some adapters)
// still works: DSR reads as present while the port is open, and DCD
// follows the modem's own words on the line: set by a "CONNECT" result,
// cleared by "NO CARRIER" and by the end of data from the other side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace serial {

// Results of SerialPort::Open other than 0.
constexpr int kOpenBadPort = 128;      // no port of that number
constexpr int kOpenBadSettings = 1;    // a line setting that cannot be read
constexpr int kOpenNoDevice = 2;       // the device cannot be opened
constexpr int kOpenNotSerial = 3;      // the device takes no line settings

struct LineSettings {
  long speed = 0;
  char parity = 'N';  // N, E, O
  int dataBits = 8;   // 5 to 8
  int stopBits = 1;   // 1 or 2
};
// Reads "<speed><parity><data bits><stop bits>", e.g. "2400E71", case-blind.
bool ParseLineSettings(const std::string& text, LineSettings& out);

struct ModemLines {
  bool dcd = false;
  bool dsr = false;
};

// One serial line. Reads and writes never block; the port polls.
class Device {
 public:
  virtual ~Device() = default;
  // 0, or one of the kOpen results.
  virtual int Open(const LineSettings& settings) = 0;
  virtual void Close() = 0;
  virtual void SetDtr(bool on) = 0;
  // False when the device has no modem-status lines.
  virtual bool ReadModemLines(ModemLines& lines) = 0;
  // Bytes available now (at most max); 0 when none. Sets `ended` when the
  // other side has gone (end of data).
  virtual size_t Read(uint8_t* buf, size_t max, bool& ended) = 0;
  // Bytes accepted now (at most n).
  virtual size_t Write(const uint8_t* buf, size_t n) = 0;
  // True when everything written has left the device.
  virtual bool OutputDrained() = 0;
  // Waits about `ms` milliseconds, or less when input arrives.
  virtual void Wait(int ms) = 0;
};

// Makes the device of COM(portIndex + 1); null when there is none.
using DeviceFactory = std::function<std::unique_ptr<Device>(int portIndex)>;
// Tests install a simulated modem; an empty factory brings back the
// system's serial devices.
void SetDeviceFactory(DeviceFactory factory);
// The path the system back end opens for a port (QRV_COMn or /dev/ttySn).
std::string DevicePath(int portIndex);
std::unique_ptr<Device> MakeSystemDevice(int portIndex);

class SerialPort {
 public:
  static constexpr size_t kReceiveSize = 2048;
  static constexpr size_t kTransmitSize = 1024;

  SerialPort(size_t receiveSize = kReceiveSize, size_t transmitSize = kTransmitSize);
  ~SerialPort();  // closes the port
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens COM(portIndex + 1) with the settings text. 0 on success.
  int Open(int portIndex, const std::string& settings);
  // Closes the device (its earlier line settings come back); no-op when closed.
  void Close();
  bool IsOpen() const { return device_ != nullptr; }

  void SetDtr(bool on);
  bool Dcd();
  bool Dsr();
  // The transmit buffer is empty and the device has sent everything.
  bool TransmitIdle();

  // False when the transmit buffer is full (the byte is not stored). On a
  // line that has ended (the device was hung up) the byte is dropped.
  bool Put(uint8_t byte);
  bool ReceiveEmpty();
  // The oldest received byte, or -1 when none is waiting.
  int Take();
  void FlushReceive();
  void FlushTransmit();
  // Bypasses the transmit buffer: the bytes go to the device at once (as
  // far as it takes them within about a second).
  void WriteDirect(const std::string& bytes);

  // Moves bytes between the device and the buffers.
  void Service();
  // The polling loops' wait step: services the line and waits a moment.
  void Idle();

 private:
  void Watch(uint8_t byte);

  std::unique_ptr<Device> device_;
  std::vector<uint8_t> rx_, tx_;
  size_t rxHead_ = 0, rxCount_ = 0, txHead_ = 0, txCount_ = 0;
  bool hasLines_ = true;
  bool ended_ = false;
  bool textCarrier_ = false;  // DCD as the modem's words tell it
  std::string recent_;        // the last received bytes, for those words
};

}  // namespace serial
