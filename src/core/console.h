// The run console: progress lines of a run printed into the active window
// in the console colour, with pause (any key) and abort (Escape, then Y)
// checked after every line; the run's view (view.h) shows the pause and
// asks the question. Headless, lines go to standard output.
//
// The abort flag is program-wide; SIGINT sets it as Escape with Y does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/messages.h"
#include "core/view.h"

namespace core {

uint8_t SetConsoleColour(uint8_t attribute);
uint8_t ConsoleColour();

// Prints a text of up to 255 characters ("\n" becomes "\n\r") and, when it
// held a line feed, checks the keyboard. Control characters other than
// line feed, carriage return, tab and the bell are shown in caret form.
void ConsoleWrite(const std::string& text);

template <typename... Args>
void ConsolePrint(const std::string& format, const Args&... args) {
  ConsoleWrite(SafeSprintf(format, args...));
}

// Pause on any key; with escapeAllowed, Escape asks whether to abort.
void CheckKeys(bool escapeAllowed);
// "Do you want to ABORT this run? (Y/N)": true only for Y.
bool AskAbort();

// Everything the console printed in this program run (the newest 256 KB),
// with line feeds only, control characters from outside in caret form.
const std::string& ConsoleTranscript();
// Adds lines shown elsewhere (an error pop-up) to the transcript, so that
// a reason shown in a box stays readable after the screen is given back.
void AddToTranscript(const std::string& text);

bool AbortFlag();
void SetAbortFlag(bool on);

// The update run's windows, whose console is made active when the user
// aborts (nullptr: none). The run that opened them owns them.
void SetRunConsole(RunScreen* screen);
RunScreen* RunConsole();

// Called before each text is printed while set (an empty one: none). An
// update that holds back the lines of securities whose files are not in
// place yet prints them first, so that the console keeps its order. The
// hook is off while it runs (what it prints goes straight out) and must
// not throw.
void SetBeforeConsoleOutput(std::function<void()> hook);

// Installs the SIGINT handler (done on the first print; idempotent).
void InstallInterruptHandler();

}  // namespace core
