#pragma once
// A fresh temporary directory as the current directory for each test, cheap
// key derivation, and a store that starts as a new run would, under the
// default owner identifier.

#include <gtest/gtest.h>

#include <string>

#include "store/io.h"
#include "store/records.h"
#include "store/testing.h"
#include "tests/support/files.h"

class StoreTest : public InTempDir {
 protected:
  StoreTest() : InTempDir(store::kDefaultOwner) {}

  // Files in memory for the rest of the test.
  void use_memory() { store::set_env(&mem_); }

  // The code of the last operation with its detail, for failure messages.
  static std::string last() {
    return std::to_string(store::errorcode()) + " " + std::string(store::error()) + " (" +
           store::testing::detail() + ")";
  }

  store::MemEnv mem_;
};

#define EXPECT_STORE_OK() EXPECT_EQ(store::errorcode(), 0) << last()
#define ASSERT_STORE_OK() ASSERT_EQ(store::errorcode(), 0) << last()
