// make install and make uninstall as a user runs them, into folders of the
// build tree: a staged install (DESTDIR) under /usr, then an install into a
// prefix of its own, whose program is run from another directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

// The tests run under `make test`: a make started from here must not take
// the outer make's job server for its own. Standard error joins the output.
RunResult Shell(const std::string& command) {
  return testsupport::RunShell("unset MAKEFLAGS MFLAGS MAKELEVEL; " + command + " 2>&1");
}

std::string Quote(const fs::path& p) { return testsupport::ShellQuote(p.string()); }

std::string Slurp(const fs::path& p) { return testsupport::TempDir::ReadFile(p.string()); }

// Every file (not folder) below root, as a path relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

const fs::path kSource = QRV_SOURCE_DIR;
const fs::path kWork = fs::path(QRV_BINARY).parent_path() / "install-test";

// What an installation holds, relative to its prefix, with the source each
// file is a copy of (empty for the ones the build makes).
std::map<std::string, fs::path> ExpectedFiles() {
  std::map<std::string, fs::path> files = {
      {"bin/qrv", {}},
      {"share/man/man1/qrv.1", {}},
      {"share/qrv/QRV.HLP", kSource / "data/QRV.HLP"},
      {"share/doc/qrv/README.md", kSource / "README.md"},
  };
  for (const auto& e : fs::directory_iterator(kSource / "data"))
    if (e.path().extension() == ".FMT") files["share/qrv/" + e.path().filename().string()] = e.path();
  for (const std::string& f : FilesUnder(kSource / "examples"))
    files["share/doc/qrv/examples/" + f] = kSource / "examples" / f;
  return files;
}

std::string Make(const std::string& target, const fs::path& prefix, const fs::path& destdir) {
  // The install builds the program in a tree of its own; most tests are
  // over by then, so it may take the machine's cores.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  std::string call = "make -C " + Quote(kSource) + " " + target + " JOBS=" + std::to_string(cores) +
                     " BUILD=" + Quote(kWork / "build") +
                     " PREFIX=" + Quote(prefix);
  if (!destdir.empty()) call += " DESTDIR=" + Quote(destdir);
  return call;
}

void ExpectInstalled(const fs::path& root, const std::set<std::string>& others, const std::string& datadir) {
  std::set<std::string> want = others;
  for (const auto& [file, source] : ExpectedFiles()) {
    want.insert(file);
    if (!source.empty() && fs::exists(root / file)) {
      EXPECT_EQ(Slurp(root / file), Slurp(source)) << file << " is not a copy of " << source;
    }
  }
  EXPECT_EQ(FilesUnder(root), want);
  EXPECT_TRUE((fs::status(root / "bin/qrv").permissions() & fs::perms::owner_exec) != fs::perms::none);
  // The man page names the places of this installation.
  EXPECT_NE(Slurp(root / "share/man/man1/qrv.1").find(datadir), std::string::npos);
}

TEST(MakeInstall, StagedAndPrefixedInstallsRunAndUninstallExactly) {
  fs::remove_all(kWork / "stage");
  fs::remove_all(kWork / "prefix");
  fs::remove_all(kWork / "run");
  fs::create_directories(kWork / "run");
  const fs::path stage = kWork / "stage";
  const fs::path prefix = kWork / "prefix";

  // A staged install, as a package build makes it.
  RunResult staged = Shell(Make("install", "/usr", stage));
  ASSERT_EQ(staged.exitCode, 0) << staged.out;
  ExpectInstalled(stage / "usr", {}, "/usr/share/qrv");
  RunResult version = Shell("cd " + Quote(kWork / "run") + " && " + Quote(stage / "usr/bin/qrv") + " --version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "qrv (Quorvane) 1.09\n");
  // The staged program looks in /usr/share/qrv, where it will be, not in
  // the staging folder nor in the default prefix of the build: without an
  // installed copy there it finds no help file and says where it looked.
  RunResult help = Shell("cd " + Quote(kWork / "run") + " && " + Quote(stage / "usr/bin/qrv") + " --help");
  if (!fs::exists("/usr/share/qrv/QRV.HLP")) {
    EXPECT_EQ(help.exitCode, 1) << help.out;
    EXPECT_NE(help.out.find("beside the program or in /usr/share/qrv;"), std::string::npos) << help.out;
  } else {
    EXPECT_EQ(help.exitCode, 0) << help.out;
  }

  // The same build tree installed with another prefix: what names the
  // data directory is built again, so the program finds its own help file.
  // Files of other programs in the prefix stay as they are.
  const std::set<std::string> others = {"bin/other", "share/man/man1/other.1", "share/doc/other/README"};
  for (const std::string& f : others) {
    fs::create_directories((prefix / f).parent_path());
    std::ofstream(prefix / f) << "not qrv's\n";
  }
  RunResult installed = Shell(Make("install", prefix, ""));
  ASSERT_EQ(installed.exitCode, 0) << installed.out;
  ExpectInstalled(prefix, others, (prefix / "share/qrv").string());

  // Run from a directory that holds the example and no help file.
  for (const auto& e : fs::directory_iterator(kSource / "examples"))
    fs::copy(e.path(), kWork / "run" / e.path().filename(), fs::copy_options::recursive);
  const std::string inRun = "cd " + Quote(kWork / "run") + " && " + Quote(prefix / "bin/qrv");
  version = Shell(inRun + " --version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "qrv (Quorvane) 1.09\n");
  help = Shell(inRun + " --help");
  EXPECT_EQ(help.exitCode, 0) << help.out;
  EXPECT_EQ(help.out.rfind("Quorvane 1.09 ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\n -D n "), std::string::npos) << help.out;
  RunResult convert = Shell(inRun + " -x 1221A.CIS");
  EXPECT_EQ(convert.exitCode, 0) << convert.out;
  EXPECT_EQ(convert.out.find("no readable QRV.HLP"), std::string::npos) << convert.out;
  EXPECT_GT(fs::exists(kWork / "run/QRVASC.PRN") ? fs::file_size(kWork / "run/QRVASC.PRN") : 0u, 0u);

  // Uninstall takes away exactly what was installed, and the program's
  // own folders with it.
  RunResult removed = Shell(Make("uninstall", prefix, ""));
  ASSERT_EQ(removed.exitCode, 0) << removed.out;
  EXPECT_EQ(FilesUnder(prefix), others);
  EXPECT_FALSE(fs::exists(prefix / "share/qrv"));
  EXPECT_FALSE(fs::exists(prefix / "share/doc/qrv"));
  removed = Shell(Make("uninstall", "/usr", stage));
  ASSERT_EQ(removed.exitCode, 0) << removed.out;
  EXPECT_EQ(FilesUnder(stage), std::set<std::string>{});
}

}  // namespace
