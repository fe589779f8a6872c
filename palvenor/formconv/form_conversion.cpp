// The /FORM= converter: foreign column files to observation-file lines.
#include "palvenor/formconv/form_conversion.h"

void ConvertObservationFormat(const std::string&, const std::string&, const std::string&, uint8_t,
                              uint8_t, double) {}
