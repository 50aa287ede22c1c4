// CompuServe Quick Quote and Basic Quote screens (kind 6). A screen header
// is followed by the "Issue: " line that repeats the request and then by
// rows that carry a company name but no ticker: the rows are matched to the
// requested issues by position, after the issues the service reported
// " not found." are taken out. Those names are appended to "NOQUOTE.SYM"
// in the current directory, where the next download reads them back.
//
// The parser's state lives for the whole conversion in the conversion's
// object (conversion.h); it is never reset between capture files.
#pragma once

#include <cstddef>
#include <string>

#include "convert/capture.h"

namespace convert {

constexpr const char* kNoQuoteFileName = "NOQUOTE.SYM";
// A name longer than this is cut here and can never become a symbol.
constexpr int kMaxIssueName = 45;
// An issue line of at most kMaxCaptureLine characters holds at most this
// many names, so a block keeps every issue and row it can be sent.
constexpr int kMaxBlockIssues = kMaxCaptureLine / 2 + 1;

struct CompuServeState {
  int phase = 0;          // 0 nothing seen, 1 header seen, 2 issue line seen
  std::string issueList;  // upper-cased text after "Issue: ", newline kept
};

// One name of a comma list, as the service's line editor left it: a
// backspace takes back the character before it, blanks are kept.
struct IssueName {
  std::string text;       // at most kMaxIssueName characters
  bool tooLong = false;   // more characters were given than text holds
};
// Takes the name that starts at `pos` of `list`, up to a comma or newline
// or the end; `pos` is left after the last character used. An empty name
// means the list has ended.
IssueName TakeIssueName(const std::string& list, size_t& pos);

}  // namespace convert
