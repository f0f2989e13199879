#pragma once
// A fresh temporary folder as the current directory for the length of one
// test, with the owner identifier set; the data files of a test live there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/records.h"
#include "store/store.h"
#include "store/testing.h"

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lawdesk-app-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    store::testing::reset();
    store::testing::fast_keys();
    ASSERT_TRUE(store::set_owner("TESTER"));
  }
  void TearDown() override {
    store::close(store::JOI);
    store::close(store::COM);
    store::close(store::MBR);
    store::testing::reset();
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_, previous_;
};
