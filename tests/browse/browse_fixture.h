#pragma once
// Member files for the browse tests: a fixed, shuffled roster of senators and
// representatives (names differing only in case, blank districts, a name
// longer than its column), and the order each list must show them in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "state/globals.h"
#include "store/records.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"

struct Member {
  std::string name, party, state, district, hs;
  std::int32_t number = 0;
  std::uint32_t position = 0;  // record number once stored
};

inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string padded(const std::string& s, std::size_t n) {
  std::string t = s.substr(0, std::min(s.size(), n));
  t.resize(n, ' ');
  return t;
}

class MemberFiles : public InTempDir {
 public:
  enum class Order { kName, kState, kChamber };

 protected:
  void SetUp() override {
    InTempDir::SetUp();
    create_files();
    G_ACTION = 0;
    G_HSJ = " ";
  }

  // n members, about one in three a senator, in an order unrelated to names.
  void seed(int n, unsigned seed = 7) {
    static const char* const surnames[] = {"Adams", "baker", "Baker", "Clark", "Davis", "Evans",
                                           "Frank", "Green", "Hall",  "Irwin", "Jones", "King",
                                           "Lewis", "Moore", "Nash",  "Owens", "Price", "Quinn",
                                           "Reed",  "Smith", "Terry", "Upton", "Vance", "Wolf"};
    static const char* const states[] = {"AL", "CA", "MA", "MI", "NY", "OH", "TX", "WY"};
    std::mt19937 rng(seed);
    std::vector<Member> ms;
    for (int i = 0; i < n; ++i) {
      Member m;
      m.name = std::string(surnames[rng() % 24]) + ", Member " + std::to_string(100 + rng() % 900);
      if (i == 3) m.name = "Longname-Featherstonehaugh, Bartholomew Q.";
      m.hs = rng() % 3 == 0 ? "S" : "H";
      m.party = rng() % 2 ? "R" : "D";
      m.state = states[rng() % 8];
      m.district = m.hs == "S" || rng() % 5 == 0 ? "" : std::to_string(1 + rng() % 12);
      if (m.district.size() == 1) m.district = "0" + m.district;
      m.number = i + 1;
      ms.push_back(m);
    }
    std::shuffle(ms.begin(), ms.end(), rng);
    for (Member& m : ms) add(m);
  }

  void add(Member& m) {
    files::add(files::Member{.number = m.number,
                             .name = m.name,
                             .party = m.party,
                             .state = m.state,
                             .hs = m.hs,
                             .phone = "202-224-" + std::to_string(1000 + m.number),
                             .district = m.district});
    ASSERT_EQ(store::errorcode(), 0) << store::error();
    m.position = store::pointer(store::MBR);
    members_.push_back(m);
  }

  // The members of a chamber ("" for all) in a key's order, ties by position.
  std::vector<Member> expected(Order order, const std::string& hs) const {
    std::vector<Member> out;
    for (const Member& m : members_)
      if (hs.empty() || m.hs == hs) out.push_back(m);
    auto key = [order](const Member& m) {
      std::string name = padded(upper(m.name), 50);
      if (order == Order::kName) return name;
      if (order == Order::kChamber) return m.hs + name;
      return padded(upper(m.state), 2) + padded(m.district, 2) + padded(m.party, 1) + name;
    };
    std::stable_sort(out.begin(), out.end(), [&](const Member& a, const Member& b) {
      return key(a) != key(b) ? key(a) < key(b) : a.position < b.position;
    });
    return out;
  }

  std::vector<Member> members_;
};
