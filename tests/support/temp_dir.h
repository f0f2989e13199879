#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes. Entered, it is also the current directory
// meanwhile (the data files of the program live in the current directory).
// Tests and benchmarks alike use it; it needs nothing of the test framework.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

class TempDir {
 public:
  enum Mode { kStay, kEnter };

  explicit TempDir(std::string_view prefix = "lawdesk", Mode mode = kEnter) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
    if (mode == kEnter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A folder of that name inside, made when missing.
  std::filesystem::path folder(std::string_view name) const {
    std::filesystem::path p = path_ / name;
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::filesystem::path path_, previous_;
};
