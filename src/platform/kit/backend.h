// The kit's back ends: where the composed cell grid goes and where typed
// keys come from. Only the terminal back end knows escape codes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/kit.h"

namespace kit::detail {

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  // Takes the screen; fills in its size. False when it cannot be had.
  virtual bool Start(int& rows, int& cols) = 0;
  virtual void Stop() = 0;
  // Brings what the user sees up to date with the grid (rows * cols cells).
  virtual void Present(const std::vector<Cell>& grid, int rows, int cols, int cursorRow,
                       int cursorCol, bool cursorOn) = 0;
  // A typed key within waitMs milliseconds (negative: wait without limit;
  // 0: only look), or kKeyNone.
  virtual int TakeKey(int waitMs) = 0;
  // False when no key can ever be typed (no keyboard behind the back end).
  virtual bool HasKeyboard() const = 0;
  virtual void DropTypedKeys() = 0;
  virtual void Bell() = 0;
  // A new terminal size since the last call; false when unchanged.
  virtual bool Resized(int& rows, int& cols) { return false; }
  // Teletype text and box texts of a run without a screen.
  virtual void ConsoleText(std::string_view text) {}
  // The same for a text that holds no control but line feeds and tabs
  // (the run console's lines, shown already): nothing in it to show.
  virtual void ShownConsoleText(std::string_view text) { ConsoleText(text); }
  virtual void BoxText(const std::string& text) {}
};

std::unique_ptr<ScreenBackend> MakeTerminalBackend();
std::unique_ptr<ScreenBackend> MakeHeadlessBackend();
std::unique_ptr<ScreenBackend> MakeMemoryBackend();

// Ctrl-C typed at the terminal (the terminal is raw, so it is a key).
void NoteInterruptKey();
// The back end the kit is up on, or nullptr.
ScreenBackend* CurrentScreenBackend();
// Rings the bell through the back end and counts it.
void Bell();

}  // namespace kit::detail
