// The system back end: a POSIX serial device driven through termios.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/serial_port.h"

namespace serial {
namespace {

bool SpeedCode(long speed, speed_t& code) {
  switch (speed) {
    case 300: code = B300; return true;
    case 600: code = B600; return true;
    case 1200: code = B1200; return true;
    case 2400: code = B2400; return true;
    case 4800: code = B4800; return true;
    case 9600: code = B9600; return true;
    case 19200: code = B19200; return true;
    case 38400: code = B38400; return true;
    case 57600: code = B57600; return true;
    case 115200: code = B115200; return true;
    default: return false;
  }
}

class TermiosDevice : public Device {
 public:
  explicit TermiosDevice(std::string path) : path_(std::move(path)) {}
  ~TermiosDevice() override { Close(); }

  int Open(const LineSettings& s) override {
    speed_t code;
    if (!SpeedCode(s.speed, code)) return kOpenBadSettings;
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return kOpenNoDevice;
    if (::tcgetattr(fd_, &saved_) != 0) {
      ::close(fd_);
      fd_ = -1;
      return kOpenNotSerial;
    }
    termios t = saved_;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    t.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    if (s.parity != 'N') t.c_cflag |= PARENB;
    if (s.parity == 'O') t.c_cflag |= PARODD;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    // Seven data bits with parity: the eighth bit the line gives is the
    // parity's, never part of the character.
    if (s.dataBits == 7) t.c_iflag |= ISTRIP;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
      ::close(fd_);
      fd_ = -1;
      return kOpenNotSerial;
    }
    return 0;
  }

  void Close() override {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIOFLUSH);
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
    fd_ = -1;
  }

  void SetDtr(bool on) override {
    if (fd_ < 0) return;
    int bits = TIOCM_DTR;
    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
  }

  bool ReadModemLines(ModemLines& lines) override {
    int bits = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) return false;
    lines.dcd = (bits & TIOCM_CAR) != 0;
    lines.dsr = (bits & TIOCM_DSR) != 0;
    return true;
  }

  size_t Read(uint8_t* buf, size_t max, bool& ended) override {
    if (fd_ < 0 || max == 0) return 0;
    ssize_t n = ::read(fd_, buf, max);
    if (n > 0) return size_t(n);
    // A raw line without VMIN or VTIME reads 0 when nothing is waiting,
    // and also once it has been hung up (the far side of a pseudo-terminal
    // closed, a USB modem pulled out): only poll tells the two apart.
    if (n == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) ended = true;
      return 0;
    }
    if (errno == EAGAIN || errno == EINTR) return 0;
    // EIO: the far side of a pseudo-terminal has closed (or the line is gone).
    ended = true;
    return 0;
  }

  size_t Write(const uint8_t* buf, size_t n) override {
    if (fd_ < 0 || n == 0) return 0;
    ssize_t w = ::write(fd_, buf, n);
    return w > 0 ? size_t(w) : 0;
  }

  bool OutputDrained() override {
    int pending = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &pending) != 0) return true;
    return pending == 0;
  }

  void Wait(int ms) override {
    if (fd_ < 0) {
      ::usleep(useconds_t(ms) * 1000);
      return;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    // A far side that has gone makes poll return at once; do not spin.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) ::usleep(useconds_t(ms) * 1000);
  }

 private:
  std::string path_;
  int fd_ = -1;
  termios saved_{};
};

}  // namespace

std::unique_ptr<Device> MakeSystemDevice(int portIndex) {
  return std::make_unique<TermiosDevice>(DevicePath(portIndex));
}

}  // namespace serial
