#pragma once
// Golden pictures: a screen as its 25 lines of text followed by its colour
// map (tests/<folder>/golden/<NAME>.txt), for a reviewer to read. A change to
// a screen shows here as a difference to look at and, when meant, to copy in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/harness.h"

inline std::string golden_picture(const std::string& folder, const std::string& name) {
  std::ifstream in(std::string(LAWDESK_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + ".txt");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// With LAWDESK_UPDATE_GOLDEN set, the picture is written instead (to look at
// before it is committed).
inline void expect_golden(const Harness& h, const std::string& folder, const std::string& name) {
  if (std::getenv("LAWDESK_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(std::string(LAWDESK_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + ".txt")
        << h.picture() << h.color_map();
    return;
  }
  const std::string expected = golden_picture(folder, name);
  ASSERT_FALSE(expected.empty()) << "no golden picture for " << name;
  EXPECT_EQ(h.picture() + h.color_map(), expected) << name << " as it is now:\n"
                                                   << h.picture() << h.color_map();
}
