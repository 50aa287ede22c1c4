// A security's symbol as a file name and back: letters, digits, '.', '-'
// and '_' stand for themselves, every other byte is written %XX (upper-case
// hex), so that no symbol can name a folder or another file. The web
// download names its files so, and the update takes the symbol back from
// such a name.
#pragma once

#include <string>

namespace convert {

std::string EncodeSymbolName(const std::string& symbol);
// False for a text with a "%" that is not followed by two hex digits, or
// one that decodes to nothing.
bool DecodeSymbolName(const std::string& name, std::string& symbol);

}  // namespace convert
