// The setup forms of the Setup pull-down: data directories, update options,
// the service parameters (CompuServe or GEnie) and the modem port. Each
// edits the configuration variables in memory and is left the same way:
// a completed form asks whether to save (Y or Enter saves "qrv.cnf",
// keeping the user's own lines in it; N goes back into the form with the
// edits), and Escape leaves the settings and the file as they were.
//
// Paths are kept as typed, in their case, and whole: a path longer than
// its field scrolls in it and is never cut.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

void EditDataDirectories();
void EditUpdateOptions();
// Reads the service from the chosen entry's tag (kTagCompuServeSetup or
// kTagGenieSetup); any other tag does nothing.
void EditServiceSetup();
void EditModemPort();
// The web download's settings (WEBURL, WEBFORMAT, WEBKEY masked, WEBDIR,
// WEBDELAY, WEBYEARS, WEBCAFILE).
void EditWebSetup();

// Before-field action of "Logon Script": a pick of the "*.SCR" files; the
// name chosen, without ".SCR", is typed into the field.
void PickLogonScript();

// 0 when the data-directory text may be left: blank, or an existing
// directory (which also sets DATA_FORMAT: 0 with a MASTER file in it, else
// 1). 1 after an error box naming the text.
int ValidateDataDirectory(char* text);

// A small window with message `message`; returns 'Y' (Y, y or Enter) or 'N'
// (N, n, or Escape, which is no yes).
char AskYesNo(int message);

// A number field's text as a 16-bit value: blanks around it are ignored,
// an empty text is 0. False when it is not a whole number in -32768..32767.
bool ReadFieldNumber(const char* text, int16_t& value);

}  // namespace ui
