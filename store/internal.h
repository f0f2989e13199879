#pragma once
// What the store's own files share: the open state of a file, the result of
// the last operation and the byte forms of packed decimals.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "store/btree.h"
#include "store/file.h"
#include "store/pager.h"

namespace store {

struct FileState {
  bool open = false;
  std::unique_ptr<Pager> data;
  std::vector<std::unique_ptr<Pager>> keys;
  // Reading sequence: the key, and the bounds that the next forward read
  // (first entry above lo, or equal when lo_inclusive) and the next backward
  // read (last entry below hi, or equal) start from.
  int key = -1;
  Entry lo, hi;
  bool lo_inclusive = true, hi_inclusive = true;
  std::uint32_t current = 0;  // the record last read or written; 0 none
  // Where the entry last read lies in its key file, so that the next read
  // steps on without a search. Valid only while lo and hi are that entry.
  Position at;
  Entry scratch;  // reused by reads, to spare an allocation each
};

namespace internal {
void set_result(int code, std::string detail = {});
}

namespace packed {
void encode(std::span<char> out, int digits, std::int32_t value);
std::int32_t decode(std::span<const char> in, int digits);
}  // namespace packed

}  // namespace store
