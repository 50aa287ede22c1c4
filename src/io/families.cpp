// The one place that knows every data-file family: a family is its own
// files under src/io and one line of the table below, its DATA_FORMAT
// being its place in the table.
#include "io/cp.h"
#include "io/format_driver.h"
#include "io/metastock.h"
#include "io/tt.h"

namespace io {

namespace {

const DataFamily& (*const kFamilies[])() = {
    metastock::Family,  // DATA_FORMAT 0
    cp::Family,         // 1
    tt::Family,         // 2
};
constexpr int16_t kFamilyCount = int16_t(sizeof kFamilies / sizeof kFamilies[0]);

// CP securities are plain files with no file of the directory's own, so a
// folder that no family recognises is taken as CP's.
constexpr int16_t kFormatOfUnmarkedDirectory = 1;

}  // namespace

const DataFamily* FamilyFor(int16_t dataFormat) {
  if (dataFormat < 0 || dataFormat >= kFamilyCount) return nullptr;
  return &kFamilies[dataFormat]();
}

int16_t FormatOfDirectory(const std::string& path) {
  for (int16_t f = 0; f < kFamilyCount; ++f)
    if (kFamilies[f]().Recognises(path)) return f;
  return kFormatOfUnmarkedDirectory;
}

}  // namespace io
