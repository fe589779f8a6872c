// Fuzz target: the text converter and the number forms of the catalogue on arbitrary input.
// Checks that every result stays within 255 characters, that the HTML mode leaves none of the
// converted CP437 letters behind, and that the plot-label mode leaves no accented lower case.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "palvenor/io/html_text.h"

static bool Contains(const std::string& s, const char* codes) {
  return s.find_first_of(codes) != std::string::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 * sizeof(double)) return 0;
  double a, b;
  std::memcpy(&a, data, sizeof a);
  std::memcpy(&b, data + sizeof a, sizeof b);
  const std::string text(reinterpret_cast<const char*>(data + 2 * sizeof a),
                         size - 2 * sizeof a);

  const std::string html = ConvertText(kConvertHtml, text);
  const std::string label = ConvertText(kConvertPlotLabel, text);
  const std::string same = ConvertText(0, text);
  if (html.size() > 255 || label.size() > 255 || same.size() > 255) std::abort();
  // A cut result may end inside an entity, but no converted letter survives.
  if (Contains(html, "\x81\x82\x84\x85\x87\x88\x89\x8A\x8B\x93\x94\x96\x97\xF1")) std::abort();
  if (Contains(label, "\x81\x82\x84\x85\x87\x88\x89\x8A\x8B\x93\x94\x96\x97")) std::abort();
  if (label.size() != std::min<size_t>(text.size(), 255)) std::abort();

  if (HtmlHours(a).size() > 255 || HtmlDegrees(a).size() > 255) std::abort();
  if (ValueWithError(a, b).size() > 255) std::abort();
  const uint8_t n = ErrorDecimals(b);
  if (n > 40) std::abort();
  return 0;
}
