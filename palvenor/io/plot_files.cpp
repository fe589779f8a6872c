// The names of the plot files of the object.
#include "palvenor/io/plot_files.h"

#include "palvenor/records/records.h"

std::string PlotFileName(int position) {
  std::string letter;
  if (position >= 1 && position <= static_cast<int>(plotLetterSet.size()))
    letter = plotLetterSet.substr(static_cast<std::size_t>(position - 1), 1);
  return "r" + objectInfo.outputName + letter + ".hpg";
}
