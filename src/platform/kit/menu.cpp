/*
 * Runs menus from their descriptions as a stack of open levels, the last of which takes the keys.
 * RunMenu registers a MenuSystem and hands it to Run, which redraws the stack, reads a key and
 * then moves the bar, closes a level or calls Choose; Choose opens a further level or runs an
 * action. An action that starts a menu of its own puts a second MenuSystem on the Systems stack,
 * and CurrentEntry and EndMenu work on the last one there.
 */
#include "platform/kit/menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kit/backend.h"
#include "platform/kit/help.h"
#include "platform/kit/kit.h"

namespace kit {
namespace {

struct Level {
  const MenuDesc* desc;
  WindowId win;
  int current;
};

struct MenuSystem {
  std::vector<Level> levels;
  const MenuEntry* chosen = nullptr;
  bool ended = false;
  int result = kMenuEscaped;
};

// Holds addresses of RunMenu's locals, so each push there needs its pop before RunMenu returns.
std::vector<MenuSystem*>& Systems() {
  static std::vector<MenuSystem*> systems;
  return systems;
}

bool Selectable(const MenuEntry& e) { return !(e.flags & kEntryNoSelect); }

// Gives 0 when no entry can be chosen, and for an empty menu too, so count must be checked before
// the index is used.
int FirstSelectable(const MenuDesc& d) {
  for (int i = 0; i < d.count; ++i)
    if (Selectable(d.entries[i])) return i;
  return 0;
}

int LastSelectable(const MenuDesc& d) {
  for (int i = d.count - 1; i >= 0; --i)
    if (Selectable(d.entries[i])) return i;
  return 0;
}

// Wraps round and skips entries that cannot be chosen. The % operator keeps the sign, hence the
// added count: from 0 with dir -1 and 4 entries, -1 % 4 is -1, and -1 + 4 gives 3. With count 0
// the loop never runs, so nothing is divided by zero.
int Step(const MenuDesc& d, int from, int dir) {
  for (int n = 1; n <= d.count; ++n) {
    int i = ((from + dir * n) % d.count + d.count) % d.count;
    if (Selectable(d.entries[i])) return i;
  }
  return from;
}

int StartEntry(const MenuDesc& d, int tag) {
  if (tag != kMenuFirstEntry)
    for (int i = 0; i < d.count; ++i)
      if (d.entries[i].tag == tag && Selectable(d.entries[i])) return i;
  return FirstSelectable(d);
}

int EntryWidth(const MenuDesc& d, int i) {
  if (d.flags & kMenuBar) return int(std::strlen(d.entries[i].text));
  // The bar of a pull-down is as wide as its widest entry.
  int widest = 0;
  for (int k = 0; k < d.count; ++k) widest = std::max(widest, int(std::strlen(d.entries[k].text)));
  return widest;
}

void DrawLevel(const Level& l) {
  const MenuDesc& d = *l.desc;
  Activate(l.win);
  for (int i = 0; i < d.count; ++i) {
    const MenuEntry& e = d.entries[i];
    bool bar = i == l.current;
    uint8_t attr = bar ? d.barAttr : Selectable(e) ? d.textAttr : d.noSelectAttr;
    std::string text = e.text;
    // Padding makes the bar reach across a pull-down: "Open" in a menu with "Save as" is padded to
    // 7 characters.
    text.resize(size_t(EntryWidth(d, i)), ' ');
    PrintAt(e.row, e.col, attr, text);
    if (!bar && e.quick && Selectable(e)) {
      for (size_t k = 0; k < text.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(text[k])) ==
            std::toupper(static_cast<unsigned char>(e.quick))) {
          PrintAt(e.row, e.col + int(k), d.quickAttr, std::string(1, text[k]));
          break;
        }
    }
  }
  if (d.count > 0) GotoXY(d.entries[l.current].row, d.entries[l.current].col);
}

void DrawAll(const MenuSystem& m) {
  for (const auto& l : m.levels) DrawLevel(l);
}

bool OpenLevel(MenuSystem& m, const MenuDesc& d, int startTag) {
  WindowId w = OpenWindow(d.top, d.left, d.bottom, d.right, d.border, d.borderAttr, d.windowAttr,
                          d.shadow);
  if (w == kNoWindow) return false;
  if (d.title) SetTitle(w, d.title, d.titleAttr);
  if (d.open) {
    d.open();
    Activate(w);
  }
  m.levels.push_back({&d, w, StartEntry(d, startTag)});
  DrawLevel(m.levels.back());
  return true;
}

void CloseTop(MenuSystem& m) {
  CloseWindow(m.levels.back().win);
  m.levels.pop_back();
}

// Chooses the entry under the bar of the top level: opens its pull-down or
// runs its action. True when the menu system is to end.
bool Choose(MenuSystem& m) {
  Level& l = m.levels.back();
  const MenuEntry& e = l.desc->entries[l.current];
  if (!Selectable(e)) {
    detail::Bell();
    return false;
  }
  if (e.pullDown) {
    if (!OpenLevel(m, *e.pullDown, e.pullDown->startTag)) detail::Bell();
    return false;
  }
  // Set again here because a quick letter or a hot key moves the bar after Run last set it, and
  // the action reads it through CurrentEntry.
  m.chosen = &e;
  if (!e.select) {
    m.result = e.tag;
    return true;
  }
  e.select();
  if (e.flags & kEntryEndsMenu) {
    // A result given to EndMenu during the action wins over the entry's tag.
    if (!m.ended) m.result = e.tag;
    return true;
  }
  return m.ended;
}

// The path of indices from the first menu to the entry bound to `key`.
bool FindHotKey(const MenuDesc& d, int key, std::vector<int>& path, int depth) {
  if (depth > 16) return false;  // a description that refers back to itself
  for (int i = 0; i < d.count; ++i) {
    if (d.entries[i].hotKey == key && key != 0 && Selectable(d.entries[i])) {
      path.push_back(i);
      return true;
    }
  }
  // Only through entries the user could open on the way.
  for (int i = 0; i < d.count; ++i) {
    if (!d.entries[i].pullDown || !Selectable(d.entries[i])) continue;
    path.push_back(i);
    if (FindHotKey(*d.entries[i].pullDown, key, path, depth + 1)) return true;
    // Drops the dead end, so path holds only indices that lead to the match.
    path.pop_back();
  }
  return false;
}

int QuickEntry(const MenuDesc& d, int key) {
  if (key <= ' ' || key >= 256) return -1;
  int want = std::toupper(key);
  for (int i = 0; i < d.count; ++i)
    if (d.entries[i].quick && Selectable(d.entries[i]) &&
        std::toupper(static_cast<unsigned char>(d.entries[i].quick)) == want)
      return i;
  return -1;
}

int Run(MenuSystem& m, const MenuDesc& root, int startTag) {
  if (!OpenLevel(m, root, startTag == kMenuDescStart ? root.startTag : startTag)) return kMenuEscaped;
  for (;;) {
    // Drawing goes from the first level up, so the last one ends up active with the cursor on its
    // bar, whatever window an action left active.
    DrawAll(m);
    // This reference points into the levels vector: a branch that opens or closes a level must not
    // use it afterwards. The description d refers to is not in the vector and stays valid.
    Level& l = m.levels.back();
    const MenuDesc& d = *l.desc;
    // Set before the wait because ReadKey serves the program-wide hot keys, whose actions may ask
    // for CurrentEntry.
    m.chosen = d.count ? &d.entries[l.current] : nullptr;
    int key = ReadKey();
    bool bar = d.flags & kMenuBar;
    bool inBarPullDown = m.levels.size() >= 2 && (m.levels[m.levels.size() - 2].desc->flags & kMenuBar);
    // Without entries the bar has nothing to index, so only Escape gets through.
    if (d.count == 0 && key != kKeyEsc) continue;
    bool end = false;
    std::vector<int> path;
    if (key == kKeyEsc) {
      CloseTop(m);
      if (m.levels.empty()) return kMenuEscaped;
      continue;
    } else if (key == kKeyEnter) {
      end = Choose(m);
    } else if (key == kKeyF1) {
      ShowHelp(d.entries[l.current].helpTopic);
    } else if (key == kKeyHome || (!bar && key == kKeyPgUp)) {
      l.current = FirstSelectable(d);
    } else if (key == kKeyEnd || (!bar && key == kKeyPgDn)) {
      l.current = LastSelectable(d);
    } else if ((bar && key == kKeyLeft) || (!bar && key == kKeyUp)) {
      l.current = Step(d, l.current, -1);
    } else if ((bar && key == kKeyRight) || (!bar && key == kKeyDown)) {
      l.current = Step(d, l.current, +1);
    } else if (bar && key == kKeyDown) {
      if (d.entries[l.current].pullDown) end = Choose(m);
    } else if (inBarPullDown && (key == kKeyLeft || key == kKeyRight)) {
      CloseTop(m);
      Level& parent = m.levels.back();
      parent.current = Step(*parent.desc, parent.current, key == kKeyLeft ? -1 : +1);
      // Only an entry with a pull-down is chosen here, so moving sideways never runs an action.
      if (parent.desc->entries[parent.current].pullDown) end = Choose(m);
    } else if (int q = QuickEntry(d, key); q >= 0) {
      l.current = q;
      end = Choose(m);
    } else if (FindHotKey(root, key, path, 0)) {
      while (m.levels.size() > 1) CloseTop(m);
      // Replays the path from the first menu: for path {2, 0} the bar goes to entry 2, Choose
      // opens its pull-down as the second level, and entry 0 is chosen there.
      for (size_t j = 0; j < path.size() && !end; ++j) {
        // A pull-down on the way that did not open leaves the rest of the
        // path pointing into a menu that is not there.
        if (m.levels.size() != j + 1) break;
        m.levels.back().current = path[j];
        DrawAll(m);
        end = Choose(m);
      }
    }
    if (end) return m.result;
  }
}

}  // namespace

int RunMenu(const MenuDesc& menu, int startTag) {
  if (!IsUp()) return kMenuEscaped;
  WindowId before = ActiveWindow();
  MenuSystem m;
  Systems().push_back(&m);
  int result = Run(m, menu, startTag);
  while (!m.levels.empty()) CloseTop(m);
  Systems().pop_back();
  Activate(before);
  return result;
}

const MenuEntry* CurrentEntry() { return Systems().empty() ? nullptr : Systems().back()->chosen; }

int CurrentTag() {
  const MenuEntry* e = CurrentEntry();
  return e ? e->tag : -1;
}

// Only records the request; Choose sees it once the action has returned, so the rest of the action
// still runs.
void EndMenu(int result) {
  if (Systems().empty()) return;
  Systems().back()->ended = true;
  Systems().back()->result = result;
}

}  // namespace kit
