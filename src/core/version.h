// The program's version, as the help, the report and the main screen show it.
#pragma once

namespace core {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 9;

}  // namespace core
