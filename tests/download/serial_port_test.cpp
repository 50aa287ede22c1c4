// The serial port's buffers, line settings and modem lines, over a
// simulated device; and a line without modem-status lines, whose carrier
// follows the modem's words.
#include <gtest/gtest.h>

#include "download_world.h"
#include "platform/serial/serial_port.h"

namespace {

using namespace dltest;

// The form is a speed, a parity letter in either case, one digit of data bits and one of stop
// bits, with nothing after them: "2400E710" fails on its last character.
TEST(LineSettings, ReadSpeedParityDataAndStopBits) {
  struct {
    const char* text;
    bool ok;
    long speed;
    char parity;
    int data, stop;
  } cases[] = {
      {"2400E71", true, 2400, 'E', 7, 1}, {"9600n81", true, 9600, 'N', 8, 1}, {"300O72", true, 300, 'O', 7, 2},
      {"E71", false, 0, 0, 0, 0},         {"2400", false, 0, 0, 0, 0},       {"2400X71", false, 0, 0, 0, 0},
      {"2400E91", false, 0, 0, 0, 0},     {"2400E73", false, 0, 0, 0, 0},    {"2400E710", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    serial::LineSettings s;
    ASSERT_EQ(c.ok, serial::ParseLineSettings(c.text, s));
    // The zeros in the refused rows are fillers and are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(c.speed, s.speed);
    EXPECT_EQ(c.parity, s.parity);
    EXPECT_EQ(c.data, s.dataBits);
    EXPECT_EQ(c.stop, s.stopBits);
  }
}

class Port : public DownloadTest {};

TEST_F(Port, TheReceiveBufferHolds2048AndTheRestWaitsInTheLine) {
  FeedDevice& f = UseFeed();
  serial::SerialPort port;
  ASSERT_EQ(0, port.Open(0, "2400E71"));
  std::string text;
  for (int i = 0; i < 3000; ++i) text.push_back(char('a' + i % 26));
  f.Say(text);
  port.Service();
  // One Service call moves 2048 bytes into the buffer and leaves 952 in the device.
  EXPECT_EQ(3000u - 2048u, f.feeds.front().bytes.size());
  std::string got;
  // Take gives a negative value when nothing is left. The loop also fetches the 952 waiting bytes
  // without another Service call here, and the order is kept.
  for (int b; (b = port.Take()) >= 0;) got.push_back(char(b));
  EXPECT_EQ(text, got);
}

TEST_F(Port, TransmitBufferFlushAndDirectWrites) {
  FeedDevice& f = UseFeed();
  serial::SerialPort port;
  EXPECT_FALSE(port.Put('x'));  // closed
  ASSERT_EQ(0, port.Open(2, "1200N81"));
  EXPECT_TRUE(port.Put('A'));
  port.WriteDirect("+++");
  // The buffered A goes out ahead of the direct write, so the two ways of sending do not overtake
  // each other.
  EXPECT_EQ("A+++", f.written);
  EXPECT_TRUE(port.TransmitIdle());
  f.Say("junk");
  port.FlushReceive();
  EXPECT_TRUE(port.ReceiveEmpty());
  port.SetDtr(false);
  EXPECT_FALSE(f.dtr);
  EXPECT_EQ(serial::kOpenBadPort, port.Open(4, "1200N81"));
  EXPECT_EQ(serial::kOpenBadSettings, port.Open(0, "fast"));
}

TEST_F(Port, WithoutModemLinesTheCarrierFollowsTheModemsWords) {
  sim::ModemSim modem({});
  testsupport::SimPortGuard guard(modem, /*hasLines=*/false);
  serial::SerialPort port;
  ASSERT_EQ(0, port.Open(0, "2400E71"));
  // With no lines to read, DSR counts as on, while the carrier counts as off until the modem
  // reports a connection.
  EXPECT_TRUE(port.Dsr());
  EXPECT_FALSE(port.Dcd());
  for (char c : std::string("ATDT1\r")) port.Put(uint8_t(c));
  dos::AdvanceFakeTicks(100);  // the simulated call is up
  port.Service();
  EXPECT_TRUE(port.Dcd());
  modem.DropCarrier(dos::ClockTicks());
  // The loss shows only once Service has read what the modem said about it.
  port.Service();
  EXPECT_FALSE(port.Dcd());
}

}  // namespace
