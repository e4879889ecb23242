/*
 * Packs three flags into a mode number and takes them out again, and looks up entries in text
 * lists joined by a separator. The functions keep no state. Failed lookups answer -1 or an empty
 * string.
 */
#include "feedcore/simulation_data_point_helper.h"

#include "kt/base/text.h"

namespace SimulationDataPoints {

void VhCSimulationDataPointHelper::ExtractSimulationDataPointMode(std::int32_t mode, int* b0,
                                                                  int* b1, int* b2) {
  // Null outputs are skipped and higher bits ignored. Mode 5 gives 1, 0, 1.
  if (b0) *b0 = (mode & 1) ? 1 : 0;
  if (b1) *b1 = (mode & 2) ? 1 : 0;
  if (b2) *b2 = (mode & 4) ? 1 : 0;
}

std::int32_t VhCSimulationDataPointHelper::GenerateSimulationDataPointMode(int b0, int b1, int b2) {
  return (b0 ? 1 : 0) + (b1 ? 2 : 0) + (b2 ? 4 : 0);
}

// Counts entries from 0 and ignores letter case: "c" in "A|b|C" gives 2.
std::int32_t VhCSimulationDataPointHelper::GetPosition(const std::string& list,
                                                       const std::string& item,
                                                       const std::string& separator) {
  if (list.empty() || separator.empty()) return -1;
  std::size_t start = 0;
  for (std::int32_t index = 0;; ++index) {
    const std::size_t end = list.find(separator, start);
    const std::string_view entry(list.data() + start,
                                 (end == std::string::npos ? list.size() : end) - start);
    if (kt::EqualsIgnoreCase(entry, item)) return index;
    if (end == std::string::npos) return -1;
    start = end + separator.size();
  }
}

// Skips n + 1 separators and requires another one after the entry. In "|a|b|", n = 1 gives "b",
// while n = 2 finds no closing separator and gives an empty string.
std::string VhCSimulationDataPointHelper::GetAt(const std::string& list, std::int32_t n,
                                                const std::string& separator) {
  if (separator.empty() || n < 0) return {};
  std::size_t pos = std::string::npos;
  std::size_t from = 0;
  for (std::int32_t i = 0; i <= n; ++i) {
    pos = list.find(separator, from);
    if (pos == std::string::npos) return {};
    from = pos + separator.size();
  }
  const std::size_t next = list.find(separator, from);
  if (next == std::string::npos) return {};
  return list.substr(from, next - from);
}

}  // namespace SimulationDataPoints
