// Hooks for tests. The key-wait hook runs on every back end (a terminal
// test may use it to write out the grid); typed keys exist only on the
// memory back end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kit::testing {

// Called each time the kit is about to wait for a key (ReadKey,
// ReadKeyTimeout), with the screen composed, so a test can look at what a
// person would see at that moment. Pass nullptr to remove it.
void SetKeyWaitHook(std::function<void()> hook);
// Bells rung since Init.
int BellCount();
// Screens composed from the window stack, and windows opened, since Init.
// A headless run should do neither: no one would ever see the cells.
int ComposedScreens();
int OpenedWindows();
// Keys pushed and not yet read.
int PendingKeys();
// Every row of the screen as text.
std::vector<std::string> ScreenText();

}  // namespace kit::testing

namespace kit::testing {

// Keys typed on the memory back end's keyboard: read in order after every
// key the program pushed (PushKeys), as keys typed while it waits. Unlike
// pushed keys they are what a field action's pushed keys must come before.
// FlushKeys leaves them, since a script stands for keys typed when asked.
void TypeKeys(const std::vector<int>& keys);
void TypeText(const std::string& text);

}  // namespace kit::testing
