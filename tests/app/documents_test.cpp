// The README, the usage text, the manual page and the help file tell the
// same story: the alternate keys, where the help file is looked for and
// what NO_COLOR does to a bar.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/command_line.h"

namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(LAWDESK_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

std::string usage() {
  std::ostringstream out;
  app::print_usage(out);
  return out.str();
}

// The text from `from` up to the next `to` (or the end).
std::string section(const std::string& text, const std::string& from, const std::string& to) {
  const auto start = text.find(from);
  EXPECT_NE(start, std::string::npos) << from;
  if (start == std::string::npos) return {};
  const auto end = text.find(to, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The alternates in bold in the README's key table: **F2**, **Ctrl+J**, ...
std::set<std::string> readme_alternates() {
  const std::string table = section(source_file("README.md"), "| key | sent by |", "\n\n");
  std::set<std::string> found;
  const std::regex bold(R"(\*\*([^*]+)\*\*)");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), bold); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

TEST(Documents, EveryAlternateOfTheReadmeIsInTheUsageTheManualAndTheHelpFile) {
  const std::set<std::string> alternates = readme_alternates();
  for (const char* expected : {"F2", "F3", "F4", "F5", "F6", "Ctrl+J", "Ctrl+]", "Shift+F1"}) {
    EXPECT_TRUE(alternates.count(expected)) << "the README's key table lost " << expected;
  }
  const std::string help_terminal = section(usage(), "Terminal:", "\n\n");
  const std::string manual_keys = section(source_file("doc/lawdesk.1.in"), ".SH KEYS", ".SH ");
  const std::string help_file_keys = section(source_file("app/LAWDESK.HLP"), "[KEYS]", "\n[");
  for (const std::string& alternate : alternates) {
    EXPECT_NE(help_terminal.find(alternate), std::string::npos) << alternate << " in --help";
    EXPECT_NE(manual_keys.find(alternate), std::string::npos) << alternate << " in the manual page";
    EXPECT_NE(help_file_keys.find(alternate), std::string::npos) << alternate << " in the help file";
  }
}

TEST(Documents, TheUsageSaysWhatTheManualSaysOfTheHelpFileAndNoColour) {
  const std::string text = usage();
  const std::string files = section(text, "Files:", "\n\n");
  EXPECT_NE(files.find("current directory"), std::string::npos) << files;
  const std::string no_color = section(text, "NO_COLOR", "\n\n");
  EXPECT_NE(no_color.find("normal video"), std::string::npos) << no_color;
  EXPECT_NE(section(source_file("doc/lawdesk.1.in"), "NO_COLOR", ".TP").find("normal video"),
            std::string::npos);
  const std::string owner = section(text, "LAWDESK_OWNER", "LAWDESK_CACHE");
  EXPECT_NE(owner.find("invisible"), std::string::npos) << owner;
}

}  // namespace
