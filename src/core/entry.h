// Program entry and run modes: start-up in its order, then one update run
// (batch mode, when there are arguments) or the menus (interactive mode).
//
// Start-up sits below the update run and the menus in the layers, so they
// reach it through ProgramHooks, which the executable fills in.
#pragma once

#include <cstdint>

#include "platform/kit/kit.h"

namespace core {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 9;

struct ProgramHooks {
  int16_t (*updateRun)(int argc, char** argv) = nullptr;
  kit::WindowId (*drawMainScreen)() = nullptr;  // gives the banner window
  void (*runMainMenu)() = nullptr;
  void (*heapDisplay)() = nullptr;  // Alt-H
  int (*selectFormat)(int16_t type) = nullptr;
};

// Runs the program with these hooks; returns its exit code.
int ProgramMain(int argc, char** argv, const ProgramHooks& hooks);
// The hooks RunFromMenu and the hot keys use (ProgramMain sets them).
void SetProgramHooks(const ProgramHooks& hooks);

// Starts an update run from the menu with one option text ("" for none):
// the run, the bell, messages 37898 and 37899, a key, then the run's
// windows close. Returns the run's result.
int16_t RunFromMenu(const char* text);

// The memory display of Alt-M.
void ShowMemory();

// The run's header window, which RunFromMenu closes after a menu run
// (the console window is the run console's, core/console.h).
void SetRunHeaderWindow(kit::WindowId w);
kit::WindowId RunHeaderWindow();

}  // namespace core
