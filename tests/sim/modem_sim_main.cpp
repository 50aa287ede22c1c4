// The simulated modem and services on the far side of a pseudo-terminal:
// the program under test opens the slave side as its serial port.
//
//   qrv_modem_sim_pty --slave-file F [--service cis|genie] [--user U]
//       [--password P] [--unknown A,B] [--drop-in-batch N] [--echo-password]
//       [--dial-answer BUSY|NO CARRIER|NO DIALTONE|NO ANSWER] [--flood]
//       [--log F] [--limit SECONDS]
//
// Writes the slave's path to the slave file, serves one call, and ends
// when the other side closes the port (or at the time limit). The log gets
// the events, the requests and everything received, for the test to read.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "support/modem_sim.h"

int main(int argc, char** argv) {
  sim::SimOptions options;
  std::string slaveFile, logFile;
  int limit = 120;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--slave-file") slaveFile = value();
    else if (a == "--service") options.service = value() == "genie" ? sim::Service::Genie : sim::Service::CompuServe;
    else if (a == "--user") options.userId = value();
    else if (a == "--password") options.password = value();
    else if (a == "--unknown") {
      std::string list = value();
      size_t start = 0;
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string t = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!t.empty()) options.unknown.insert(t);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (a == "--drop-in-batch") options.dropInBatch = std::atoi(value().c_str());
    else if (a == "--echo-password") options.echoPassword = true;
    else if (a == "--dial-answer") options.dialAnswer = value();
    else if (a == "--flood") options.floodAfterConnect = true;
    else if (a == "--log") logFile = value();
    else if (a == "--limit") limit = std::atoi(value().c_str());
  }
  dos::DateTime today = dos::Now();
  options.month = today.month;
  options.day = today.day;

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pty");
    return 2;
  }
  const char* slaveName = ::ptsname(master);
  // Hold the slave open until the program under test talks, so that the
  // master does not see a hang-up before anyone has opened it.
  int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
  termios t{};
  if (slave >= 0 && ::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  {
    std::string tmp = slaveFile + ".tmp";
    std::ofstream out(tmp);
    out << slaveName << "\n";
    out.close();
    std::rename(tmp.c_str(), slaveFile.c_str());
  }

  sim::ModemSim modem(options);
  bool talked = false;
  dos::TickTimer overall;
  std::string why = "limit";
  while (!overall.Expired(uint32_t(limit * dos::kTicksPerSecond))) {
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, 5);
    if (p.revents & POLLIN) {
      char buf[512];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        if (!talked && slave >= 0) {
          ::close(slave);
          slave = -1;
        }
        talked = true;
        modem.Input(std::string(buf, size_t(n)), dos::ClockTicks());
      } else if (talked) {
        why = "closed";
        break;
      }
    } else if ((p.revents & (POLLHUP | POLLERR)) && talked) {
      why = "closed";
      break;
    }
    std::string out = modem.Output(4096, dos::ClockTicks());
    size_t done = 0;
    while (done < out.size()) {
      ssize_t w = ::write(master, out.data() + done, out.size() - done);
      if (w <= 0) break;
      done += size_t(w);
    }
  }
  if (!logFile.empty()) {
    std::ofstream log(logFile, std::ios::binary);
    log << "end " << why << "\n";
    for (const std::string& e : modem.Events()) log << "event " << e << "\n";
    for (const std::string& r : modem.Requests()) log << "request " << r << "\n";
    log << "received " << modem.Received().size() << "\n" << modem.Received();
  }
  ::close(master);
  return 0;
}
