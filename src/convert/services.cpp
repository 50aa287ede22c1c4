// The program-run state of every service parser, put back to its start for
// tests; each parser's functions live in its own module.
#include "convert/services.h"

#include "convert/capture.h"
#include "convert/compuserve.h"
#include "convert/dowjones.h"
#include "convert/genie.h"
#include "convert/indicators.h"
#include "convert/ticker_table.h"

namespace convert {

void ResetServiceParsers() {
  ResetCompuServe();
  ResetTickerTable();
  ResetGenie();
  ResetDowJones();
  ResetIndicators();
  // The Prodigy page kind, which the //HQ column layout shares.
  gConv.pageKind = 0;
}

}  // namespace convert
