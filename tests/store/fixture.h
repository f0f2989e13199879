#pragma once
// A fresh temporary directory as the current directory for each test, cheap
// key derivation, and a store that starts as a new run would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/io.h"
#include "store/records.h"
#include "store/testing.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/lawdesk-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    store::set_env(nullptr);
    store::testing::reset();
    store::testing::fast_keys();
    store::set_owner(store::kDefaultOwner);
  }
  void TearDown() override {
    store::testing::reset();
    store::set_env(nullptr);
    store::set_owner(store::kDefaultOwner);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Files in memory for the rest of the test.
  void use_memory() { store::set_env(&mem_); }

  // The code of the last operation with its detail, for failure messages.
  static std::string last() {
    return std::to_string(store::errorcode()) + " " + std::string(store::error()) + " (" +
           store::testing::detail() + ")";
  }

  std::filesystem::path old_, dir_;
  store::MemEnv mem_;
};

#define EXPECT_STORE_OK() EXPECT_EQ(store::errorcode(), 0) << last()
#define ASSERT_STORE_OK() ASSERT_EQ(store::errorcode(), 0) << last()
