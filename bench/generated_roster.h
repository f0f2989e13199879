#pragma once
// A generated roster for the import benchmarks: n members with blank
// numbers (the import gives them 1..n) in a fixed pseudo-random order of
// names, and no committees.

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "roster/roster_csv.h"

namespace bench_roster {

// Writes members.csv and committees.csv into dir (made if missing).
inline void write_generated_roster(const std::filesystem::path& dir, int n) {
  static constexpr std::array<const char*, 12> kStates = {"CA", "TX", "NY", "FL", "PA", "IL",
                                                          "OH", "MI", "GA", "NC", "VA", "AL"};
  std::mt19937 rng(104);  // fixed seed: the same rows every run
  std::string members;
  roster::csv::write_row(
      members, {"name", "party", "state", "district", "chamber", "phone", "fax", "address", "email"});
  for (int i = 0; i < n; ++i) {
    unsigned r = static_cast<unsigned>(rng());
    std::string surname = "Surname" + std::to_string(r % 1000000);
    std::string district = std::to_string(10 + r % 40);
    bool senator = r % 5 == 0;
    roster::csv::write_row(
        members, {surname + ", Given M.", r % 2 ? "D" : "R", kStates[(r >> 8) % kStates.size()],
                  senator ? "" : district, senator ? "S" : "H", "202-225-" + std::to_string(r % 10000),
                  "202-225-0000", "1 Independence Ave", "member" + std::to_string(i) + "@house.gov"});
  }
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "members.csv", std::ios::binary) << members;
  std::ofstream(dir / "committees.csv", std::ios::binary) << "name,chamber\r\n";
}

}  // namespace bench_roster
