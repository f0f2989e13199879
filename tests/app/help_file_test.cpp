// The help file shipped with the program: a topic for every screen, and F1
// showing the topic of the screen in use.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/lawdesk.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"

namespace {

// Topic name -> its text, read the way the file's format says.
std::map<std::string, std::string> topics() {
  std::ifstream in(std::string(LAWDESK_SOURCE_DIR) + "/app/LAWDESK.HLP");
  std::map<std::string, std::string> found;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      found[current];
    } else if (!current.empty()) {
      found[current] += line + "\n";
    } else {
      EXPECT_TRUE(line.empty() || line.front() == '#') << "text before the first topic: " << line;
    }
  }
  return found;
}

TEST(HelpFile, HasATopicForEveryScreenAndTheKeys) {
  const auto t = topics();
  for (const char* name :
       {"MAIN",       "ABOUT",      "GOD_FORM",   "STEP_1",   "STEP_2",     "STEP_3",     "STEP_4",
        "HOW_TO",     "PRAY",       "PRINT_MENU", "PRINTER",  "STOP",       "KEYS",       "MBR_MNU",
        "S_NAME_TAB", "S_ST_TABLE", "R_NAM_TAB",  "R_ST_TAB", "A_NAME_TAB", "A_ST_TABLE", "UPD_MBRS_FRM"}) {
    ASSERT_TRUE(t.count(name)) << name;
    EXPECT_NE(t.at(name).find("Esc"), std::string::npos) << name << " names its keys";
  }
  // One member's committees.
  for (const char* name : {"LU_REP", "GET_MBRS", "VIEW_COMMS", "COMMIT_TAB", "JOIN_COM"}) {
    ASSERT_TRUE(t.count(name)) << name;
    EXPECT_NE(t.at(name).find("Esc"), std::string::npos) << name << " names its keys";
  }
  // The committees menu, the chamber views, the committee lookup and forms.
  for (const char* name : {"COMM_TYPE", "SEN_COM_TAB", "H_COM_TAB", "J_COM_TAB", "COMMIT_TAB2", "GET_COM",
                           "COMMIT_FRM", "JOIN_FRM1", "JOIN_FRM2", "JOIN_FRM_J"}) {
    ASSERT_TRUE(t.count(name)) << name;
    EXPECT_NE(t.at(name).find("Esc"), std::string::npos) << name << " names its keys";
  }
  // The alternates of the keys that many terminals do not send, in the keys
  // topic and beside the key wherever a screen's topic names it.
  for (const char* alternate : {"F2", "F3", "F4", "F5", "F6", "Ctrl+J", "Ctrl+]", "Shift+F1"}) {
    EXPECT_NE(t.at("KEYS").find(alternate), std::string::npos) << alternate;
  }
  const std::pair<std::string, std::string> kAlternates[] = {
      {"Ctrl+Enter", "F2"}, {"Ctrl+Esc", "F3"}, {"Ctrl+F12", "F4"}, {"Ctrl+PgUp", "F5"}, {"Ctrl+PgDn", "F6"}};
  for (const auto& [name, text] : t) {
    if (name == "KEYS") continue;
    for (const auto& [key, alternate] : kAlternates) {
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        EXPECT_EQ(text.substr(at + key.size(), alternate.size() + 3), " (" + alternate + ")")
            << name << ": " << key;
      }
    }
  }
  // Every line fits the help window.
  for (const auto& [name, text] : t) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 68u) << name << ": " << line;
  }
}

class Help : public InTempDir {};

TEST_F(Help, F1ShowsTheTopicOfTheScreenInUse) {
  Harness h;
  h.start(LAWDESK);
  const std::string menu = h.picture();
  h.keys("F1");
  EXPECT_TRUE(h.contains("MAIN MENU"));
  EXPECT_TRUE(h.contains("choose the highlighted item"));
  h.keys("Esc");
  EXPECT_EQ(h.picture(), menu);
  EXPECT_FALSE(h.finished());

  h.keys("End Enter");  // the chain of pages
  h.keys("S-F1");
  EXPECT_TRUE(h.contains("IN GOD WE TRUST"));
  h.keys("Esc Enter F1");
  EXPECT_TRUE(h.contains("STEP 1 - GOD'S PURPOSE"));
}

}  // namespace
