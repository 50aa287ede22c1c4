// Data-entry forms built from static descriptions: labelled fields, each
// editing a caller's NUL-terminated buffer in place through an input mask.
//
// Masks have one character per field position:
//   ?  any character            *  any printable character or a blank
//   W  a file name with drive, directory and the wildcards * and ?: any
//      printable character except blank and ; , = + < > | [ ] "
//   F  like W but without * and ?
//   9  a digit, or a sign (+ -) in the first position
//   #  a digit                  %  a digit or a blank
//   Y  Y or N, either case      <...>  one of the characters listed
// A field is as wide as its mask, cut to what its buffer holds. Letters
// typed into a kFieldUpper field are stored in upper case; a kFieldMasked
// field shows kMaskSubstitute for each character. The buffer holds the
// field's text without trailing blanks and follows every edit; it is only
// rewritten once the field has been edited.
//
// Keys: Tab, Enter and Down go to the next field, Shift-Tab and Up to the
// previous one (both wrap), PgUp/PgDn to the first or last field; Enter in
// the last field, Ctrl-Enter, Ctrl-J or F10 complete the form; Escape
// abandons it and gives every buffer its text from before the form back.
// Left/Right, Home/End move in the field, Ins toggles insert and overtype,
// Del and Backspace delete, Ctrl-End (or Ctrl-K) clears the field from the
// cursor on. A character typed as the first key in a field replaces its
// text. F1 runs the field's help action or shows its help topic. A field's
// hot key moves the cursor to it.
//
// Leaving a field (by any key that moves on, and on completion) runs its
// validation; a non-zero answer keeps the cursor in the field. Entering a
// field runs its before-field action, which may push keys (PushKeys) that
// the form then reads as typed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/keys.h"

namespace kit {

using FieldAction = void (*)();
// 0 when the cursor may leave the field with this text, non-zero when not.
using FieldValidation = int (*)(char* text);

enum FieldOptions : unsigned {
  kFieldUpper = 1,   // letters are stored in upper case
  kFieldMasked = 2,  // the text is shown as substitute characters
  // The text may run to what the buffer holds, past the mask's width: the
  // field shows the part around the cursor, and positions beyond the mask
  // take its last character's rule. A path longer than its field is then
  // shown, edited and kept whole instead of being cut to the field.
  kFieldScroll = 4,
};

constexpr char kMaskSubstitute = '*';

struct FormField {
  const char* label;  // nullptr for none
  int labelRow, labelCol;
  int row, col;       // the field, in the window
  char* buffer;       // the edit text, NUL-terminated
  int bufferSize;     // bytes of the buffer, the NUL included
  const char* mask;
  unsigned options;   // FieldOptions
  FieldAction before;          // run when the cursor enters the field
  FieldValidation validate;    // run when it leaves
  int helpTopic;
  int hotKey;                  // moves the cursor to the field; 0 for none
  FieldAction help;            // F1 runs this instead of showing helpTopic
};

struct FormDesc {
  const FormField* fields;
  int count;
  uint8_t labelAttr, fieldAttr, editAttr;
  const int* endKeys;  // further keys that complete the form, 0-terminated; may be nullptr
};

constexpr int kFormAccepted = kKeyCtrlEnter;
constexpr int kFormEscaped = kKeyEsc;

// Draws the labels and fields in the active window and edits them, from
// field `startField`, until the form is completed (kFormAccepted, or the
// end key that completed it) or abandoned (kFormEscaped). In a scrolling
// window the view follows the cursor.
int RunForm(const FormDesc& form, int startField = 0);

// The running form's field under the cursor (-1 when no form runs),
// whether the cursor came into it forwards (Tab, Enter, Down, PgDn, a hot
// key, the start), and its text.
int CurrentField();
bool FieldEnteredForwards();
std::string CurrentFieldText();

// Mask rules, for the form and for callers that check a text the same way.
int MaskWidth(const char* mask);
bool MaskAllows(const char* mask, int position, int ch);

}  // namespace kit
