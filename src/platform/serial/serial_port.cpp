/*
 * Buffers a serial line in two rings, one for each direction, with Service as the step that moves
 * bytes between them and the device. Open must succeed before anything flows; on a closed port the
 * calls do nothing or report an idle, empty line. Whether the device has modem-status lines is
 * settled once at Open, and without them the received bytes are also scanned for the modem's words
 * to work out the carrier.
 */
#include "platform/serial/serial_port.h"

#include <cctype>
#include <cstdlib>

#include "platform/dos.h"

namespace serial {
namespace {

// Built on first use, so a factory can be installed even during static initialization.
DeviceFactory& Factory() {
  static DeviceFactory factory;
  return factory;
}

constexpr const char* kConnectWord = "CONNECT";
constexpr const char* kNoCarrierWord = "NO CARRIER";
constexpr size_t kRecentKept = 16;

}  // namespace

bool ParseLineSettings(const std::string& text, LineSettings& out) {
  size_t p = 0;
  long speed = 0;
  while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
    speed = speed * 10 + (text[p] - '0');
    // Checked after each digit, so a long run of digits is refused before speed can overflow.
    if (speed > 10000000) return false;
    ++p;
  }
  // Exactly three characters must follow the speed: "2400E71" has p at 4 and a size of 7.
  if (p == 0 || speed == 0 || text.size() != p + 3) return false;
  char parity = char(std::toupper(static_cast<unsigned char>(text[p])));
  if (parity != 'N' && parity != 'E' && parity != 'O') return false;
  int data = text[p + 1] - '0', stop = text[p + 2] - '0';
  if (data < 5 || data > 8 || (stop != 1 && stop != 2)) return false;
  out.speed = speed;
  out.parity = parity;
  out.dataBits = data;
  out.stopBits = stop;
  return true;
}

void SetDeviceFactory(DeviceFactory factory) { Factory() = std::move(factory); }

std::string DevicePath(int portIndex) {
  std::string name = "QRV_COM" + std::to_string(portIndex + 1);
  const char* env = std::getenv(name.c_str());
  if (env && *env) return env;
  return "/dev/ttyS" + std::to_string(portIndex);
}

SerialPort::SerialPort(size_t receiveSize, size_t transmitSize) : rx_(receiveSize), tx_(transmitSize) {}

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(int portIndex, const std::string& settings) {
  Close();
  if (portIndex < 0 || portIndex > 3) return kOpenBadPort;
  LineSettings line;
  if (!ParseLineSettings(settings, line)) return kOpenBadSettings;
  std::unique_ptr<Device> device = Factory() ? Factory()(portIndex) : MakeSystemDevice(portIndex);
  if (!device) return kOpenNoDevice;
  int r = device->Open(line);
  if (r != 0) return r;
  // The device is kept only once it has opened. As Close ran first, any failure leaves the port
  // closed.
  device_ = std::move(device);
  rxHead_ = rxCount_ = txHead_ = txCount_ = 0;
  ModemLines lines;
  hasLines_ = device_->ReadModemLines(lines);
  ended_ = false;
  textCarrier_ = false;
  recent_.clear();
  return 0;
}

void SerialPort::Close() {
  if (!device_) return;
  device_->Close();
  device_.reset();
  rxHead_ = rxCount_ = txHead_ = txCount_ = 0;
}

void SerialPort::SetDtr(bool on) {
  if (device_) device_->SetDtr(on);
}

bool SerialPort::Dcd() {
  if (!device_) return false;
  Service();
  if (!hasLines_) return textCarrier_ && !ended_;
  ModemLines lines;
  device_->ReadModemLines(lines);
  return lines.dcd;
}

bool SerialPort::Dsr() {
  if (!device_) return false;
  if (!hasLines_) return !ended_;
  ModemLines lines;
  device_->ReadModemLines(lines);
  return lines.dsr;
}

bool SerialPort::TransmitIdle() {
  if (!device_) return true;
  Service();
  return txCount_ == 0 && device_->OutputDrained();
}

bool SerialPort::Put(uint8_t byte) {
  if (!device_) return false;
  // Nothing reaches a line that has ended: the byte is dropped rather than
  // left to fill the buffer, so that no sender waits out its time-out for
  // every byte it still has to send.
  if (ended_) return true;
  if (txCount_ == tx_.size()) {
    // A full buffer gets one attempt at draining before the byte is refused.
    Service();
    if (txCount_ == tx_.size()) return false;
  }
  tx_[(txHead_ + txCount_) % tx_.size()] = byte;
  ++txCount_;
  Service();
  return true;
}

bool SerialPort::ReceiveEmpty() {
  Service();
  return rxCount_ == 0;
}

int SerialPort::Take() {
  Service();
  if (rxCount_ == 0) return -1;
  uint8_t b = rx_[rxHead_];
  rxHead_ = (rxHead_ + 1) % rx_.size();
  --rxCount_;
  return b;
}

void SerialPort::FlushReceive() {
  // Brings in what the device already holds, as far as the buffer has room, so those bytes are
  // discarded as well.
  Service();
  rxHead_ = rxCount_ = 0;
}

void SerialPort::FlushTransmit() { txHead_ = txCount_ = 0; }

void SerialPort::WriteDirect(const std::string& bytes) {
  if (!device_) return;
  size_t done = 0;
  dos::TickTimer timer;
  while (done < bytes.size() && !timer.Expired(18)) {
    size_t n = device_->Write(reinterpret_cast<const uint8_t*>(bytes.data()) + done, bytes.size() - done);
    done += n;
    if (n == 0) device_->Wait(1);
  }
}

void SerialPort::Watch(uint8_t byte) {
  recent_.push_back(char(byte));
  // The tail kept is longer than either word, so a word split between two reads is still
  // recognized.
  if (recent_.size() > kRecentKept) recent_.erase(0, recent_.size() - kRecentKept);
  auto endsWith = [this](const char* word) {
    std::string w(word);
    return recent_.size() >= w.size() && recent_.compare(recent_.size() - w.size(), w.size(), w) == 0;
  };
  if (endsWith(kConnectWord)) textCarrier_ = true;
  if (endsWith(kNoCarrierWord)) textCarrier_ = false;
}

void SerialPort::Service() {
  if (!device_) return;
  while (txCount_ > 0) {
    // A write can't run past the end of the ring. With a size of 1024, the head at 1000 and 50
    // bytes waiting, 24 go first and the next pass sends 26 from the start.
    size_t run = std::min(txCount_, tx_.size() - txHead_);
    size_t n = device_->Write(tx_.data() + txHead_, run);
    txHead_ = (txHead_ + n) % tx_.size();
    txCount_ -= n;
    // A short write means the device takes no more for now; the rest stays queued for the next
    // call.
    if (n < run) break;
  }
  while (rxCount_ < rx_.size()) {
    size_t tail = (rxHead_ + rxCount_) % rx_.size();
    size_t room = std::min(rx_.size() - rxCount_, rx_.size() - tail);
    bool ended = false;
    size_t n = device_->Read(rx_.data() + tail, room, ended);
    // Stays set until the next Open, because a later read need not report the end again.
    if (ended) ended_ = true;
    if (!hasLines_)
      for (size_t i = 0; i < n; ++i) Watch(rx_[tail + i]);
    rxCount_ += n;
    if (n < room) break;
  }
}

void SerialPort::Idle() {
  if (!device_) {
    dos::IdleTick();
    return;
  }
  Service();
  device_->Wait(2);
  // Collects at once any input that cut the wait short.
  Service();
}

}  // namespace serial
