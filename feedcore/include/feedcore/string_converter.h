// Conversion of texts to numbers, independent of the user's regional settings (the decimal
// separator is always '.'; the process locale is never consulted or changed), and splitting of
// delimiter-separated lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SimulationDataPoints {

class VhCStringConverter {
 public:
  // The process-wide converter, created on first use.
  static VhCStringConverter* getStringConverter();

  VhCStringConverter(const VhCStringConverter&) = delete;
  VhCStringConverter& operator=(const VhCStringConverter&) = delete;

  // value := 0; the text is trimmed of blanks at both ends. True, with value set, only when the
  // whole text is one number in range: integers in the given base (2-36; 0 reads a "0x" prefix
  // as hexadecimal and a leading 0 as octal; base 16 accepts "0x") within the 32-bit range,
  // reals as decimal text with '.' (float: within the float range). An empty, malformed or
  // out-of-range text returns false and leaves value 0. A negative number is out of range for
  // the unsigned form.
  bool convertCStringToNumber(const std::string& text, std::int32_t& value, int base) const;
  bool convertCStringToNumber(const std::string& text, std::uint32_t& value, int base) const;
  bool convertCStringToNumber(const std::string& text, double& value) const;
  bool convertCStringToNumber(const std::string& text, float& value) const;

  // The text after the last separator of the right-trimmed text (leading blanks kept); false
  // and value untouched when there is no separator. The numeric forms (integers in base 10)
  // convert that text as above and return the conversion's result.
  bool GetAssignedValue(const std::string& text, std::string& value,
                        const std::string& separator) const;
  bool GetAssignedValue(const std::string& text, std::int32_t& value,
                        const std::string& separator) const;
  bool GetAssignedValue(const std::string& text, double& value, const std::string& separator) const;
  bool GetAssignedValue(const std::string& text, float& value, const std::string& separator) const;

  // Appends one string per maximal run of characters not in delimiters (no empty tokens) and
  // returns the vector's size.
  static std::int32_t tokenizeAll(const std::string& text, std::vector<std::string>& tokens,
                                  const std::string& delimiters);
  // Empties the vector.
  static void freeStrings(std::vector<std::string>& tokens);

 private:
  VhCStringConverter() = default;
  ~VhCStringConverter() = default;

  static VhCStringConverter s_onlyInstance;
};

}  // namespace SimulationDataPoints
