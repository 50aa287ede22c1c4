// The system serial back end on a pseudo-terminal: a far side that closes
// is a line that has ended, whatever the device reports of modem lines.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/serial/serial_port.h"

namespace {

struct PtyPair {
  int master = -1, slave = -1;
  std::string slaveName;
  PtyPair() {
    char name[256] = {0};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) slaveName = name;
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
};

TEST(SerialPty, AFarSideThatClosesEndsTheLineAndNoByteWaitsForIt) {
  PtyPair pty;
  ASSERT_FALSE(pty.slaveName.empty());
  setenv("QRV_COM4", pty.slaveName.c_str(), 1);
  serial::SetDeviceFactory(nullptr);
  serial::SerialPort port(64, 16);
  ASSERT_EQ(0, port.Open(3, "2400N81"));
  // Only the port keeps the slave open from here on.
  ::close(pty.slave);
  pty.slave = -1;
  ASSERT_EQ(3, ::write(pty.master, "OK\r", 3));
  port.Service();
  EXPECT_TRUE(port.Dsr()) << "a line that is there";
  EXPECT_EQ('O', port.Take());

  ::close(pty.master);
  pty.master = -1;
  port.Service();
  EXPECT_FALSE(port.Dsr()) << "the far side has gone";
  EXPECT_FALSE(port.Dcd());
  // More bytes than the transmit buffer holds: none is refused as if the
  // buffer were full, and nothing is left waiting to be sent.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(port.Put(uint8_t('A' + i % 26))) << "byte " << i;
  EXPECT_TRUE(port.TransmitIdle());
  port.Close();
  unsetenv("QRV_COM4");
}

}  // namespace
