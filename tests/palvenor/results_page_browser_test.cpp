// The results page of the corpus batch in headless Chromium, in a frame 400 pixels wide (a phone;
// the headless window itself is never narrower than 500 pixels): the page does not scroll sideways (the table scrolls in its own box, and no cell cuts
// its content), a click on the object's heading orders the numbered objects by their number, and
// the search by a piece of a name shows the objects whose name holds it, and those only. A probe
// script, added before the page's end, does each step and sends what it saw to the page of the
// frame, which lists it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "corpus.h"
#include "test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kProbe = R"(<script>
window.addEventListener('load', () => {
  const seen = [];
  const page = document.documentElement;
  seen.push('width ' + page.clientWidth + ' ' + page.scrollWidth);
  const box = document.querySelector('.tableau');
  seen.push('box ' + box.clientWidth + ' ' + box.scrollWidth + ' ' + getComputedStyle(box).overflowX);
  let cut = 0;
  for (const c of document.querySelectorAll('#resultats td, #resultats th')) {
    if (c.scrollWidth > c.clientWidth + 1) cut += 1;
  }
  seen.push('cut ' + cut);
  const names = () => Array.from(document.querySelectorAll('#resultats tbody tr'))
      .filter(row => !row.hidden).map(row => row.cells[0].textContent);
  document.querySelectorAll('#resultats thead button')[0].click();
  seen.push('sorted|' + names().join('|'));
  const search = document.getElementById('recherche');
  search.value = 'JUSTI';
  search.dispatchEvent(new Event('input'));
  seen.push('found|' + names().join('|'));
  search.value = '';
  search.dispatchEvent(new Event('input'));
  seen.push('all|' + names().join('|'));
  window.parent.postMessage('\n' + seen.join('\n') + '\n', '*');
});
</script>
)";

const char* const kFrame = R"(<!DOCTYPE html>
<html><body style="margin:0">
<iframe src="probe.html" width="400" height="800" style="border:0"></iframe>
<script>
window.addEventListener('message', event => {
  const list = document.createElement('pre');
  list.id = 'probe';
  list.textContent = event.data;
  document.body.appendChild(list);
});
</script>
</body></html>
)";

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = line.find('|');
  while (start != std::string::npos) {
    const std::size_t end = line.find('|', start + 1);
    parts.push_back(line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
    start = end;
  }
  return parts;
}

// The number of a name "(N) ..."; -1 for a name without number.
long NumberOf(const std::string& name) {
  if (name.empty() || name[0] != '(') return -1;
  return std::strtol(name.c_str() + 1, nullptr, 10);
}

}  // namespace

TEST(ResultsPageBrowser, FitsAPhoneSortsNumbersAndSearchesNames) {
  const char* chromium = std::getenv("PALVENOR_CHROMIUM");
  if (chromium == nullptr) GTEST_SKIP() << "set PALVENOR_CHROMIUM to the browser to run";
  SKIP_WITHOUT_CORPUS();
  const fs::path dir = ScratchDirectory("palvenor_results_browser_");
  std::string out;
  // The batch as a user runs it, with its pictures where hp2xx draws them.
  const int status = RunCommand("cd '" + dir.string() + "' && PALVENOR='" PROGRAM_PATH "' '" SOURCE_DIR
                                "/tools/alcdef-batch' '" CORPUS_DIR "/alcdef' -o batch -j 4", out);
  ASSERT_LE(status, 1) << out;
  const std::string page = ReadFileBytes(dir / "batch/resultats.html");
  ASSERT_NE(page.find("</body>"), std::string::npos) << out;
  EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
  std::ofstream(dir / "batch/probe.html", std::ios::binary)
      << page.substr(0, page.rfind("</body>")) + kProbe + "</body>\n</html>\n";
  std::ofstream(dir / "batch/frame.html", std::ios::binary) << kFrame;
  const std::string flags =
      std::string(" --headless --disable-gpu --disable-quic --no-first-run"
                  " --disable-background-networking --disable-component-update --disable-sync"
                  " --hide-scrollbars --window-size=600,900 --user-data-dir=") + (dir / "browser-profile").string() +
      (::geteuid() == 0 ? " --no-sandbox" : "");
  std::string dom;
  ASSERT_EQ(RunCommand(std::string(chromium) + flags + " --virtual-time-budget=10000 --dump-dom file://" +
                           (dir / "batch/frame.html").string(), dom), 0) << dom;
  const std::size_t list = dom.find("<pre id=\"probe\">");
  ASSERT_NE(list, std::string::npos) << dom;
  const std::vector<std::string> seen = Lines(dom.substr(list + 16, dom.find("</pre>", list) - list - 16));
  ASSERT_EQ(seen.size(), 7u) << dom;
  int width = 0, scrolled = 0;
  ASSERT_EQ(std::sscanf(seen[1].c_str(), "width %d %d", &width, &scrolled), 2) << seen[1];
  EXPECT_LE(width, 400);
  EXPECT_GT(width, 350);  // the frame's width, less a scroll bar at most
  EXPECT_EQ(scrolled, width) << "the page does not scroll sideways";
  EXPECT_EQ(seen[3], "cut 0") << "no cell cuts its content";
  EXPECT_NE(seen[2].find(" auto"), std::string::npos) << seen[2];

  const std::vector<std::string> all = Split(seen[6]), sorted = Split(seen[4]), found = Split(seen[5]);
  ASSERT_EQ(all.size(), Lines(ReadFileBytes(dir / "batch/palvenor.csv")).size() - 1);
  ASSERT_EQ(sorted.size(), all.size());
  std::vector<long> numbers;
  for (const std::string& name : sorted) {
    if (NumberOf(name) >= 0) numbers.push_back(NumberOf(name));
  }
  ASSERT_GE(numbers.size(), 10u);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << seen[4];
  std::vector<std::string> holding;
  for (const std::string& name : sorted) {
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded.find("justi") != std::string::npos) holding.push_back(name);
  }
  ASSERT_FALSE(holding.empty());
  EXPECT_EQ(found, holding) << seen[5];
  fs::remove_all(dir);
}
