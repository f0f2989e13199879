// Building the key files of a data file from its records.
//
// The data pages are read by threads, each taking the next few pages as it
// gets through the last and keeping one run of entries; each thread reads its
// pages straight from the disk (no transaction is open, so the disk holds
// what the cache would), opens them, makes the entries of the records in use
// and sorts them. The sorted runs are then merged in one pass, parts of the
// whole on threads of their own.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "store/btree.h"
#include "store/internal.h"
#include "store/store.h"
#include "store/threads.h"

namespace store::internal {
namespace {

// Fixed-length entries, end to end as they were read, and their sorted
// order.
struct Run {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> order;
  std::uint64_t digest = 0;   // of the pages read
  std::uint32_t records = 0;  // in use
  // The first page that could not be read or opened, and why.
  std::uint32_t failed_at = ~std::uint32_t{0};
  std::optional<StoreError> failure;
  std::size_t count() const { return order.size(); }
  const std::uint8_t* at(std::size_t i, std::size_t len) const {
    return bytes.data() + std::size_t{order[i]} * len;
  }
};

// Threads for a build over this many data pages: no more than the process
// may run at once or than give each a good share of pages.
std::size_t build_threads(std::uint32_t pages) {
  return std::clamp<std::size_t>(pages / 256, 1, most_threads());
}

// Pages a thread takes from the rest at a time (and reads in one call).
constexpr std::uint32_t kBatch = 16;

// The entries of key k for the slots of the data pages this thread takes,
// kBatch at a time, from `next` up to `to`, sorted. The threads take pages
// as they get through them, so that one held up by the machine's other work
// does not hold up the build. A page that cannot be read or opened is noted
// (the lowest), and the pages after it are still read.
Run sorted_run(File& f, std::size_t k, std::uint32_t slots, std::atomic<std::uint32_t>& next,
               std::uint32_t to, std::size_t share) {
  Pager& data = *f.state().data;
  const FileDecl& d = f.decl();
  const SlotLayout& layout = f.state().layout;
  const std::size_t len = d.key_length(k) + 4, per = layout.per_page, rec_len = d.record_length;
  Run raw;
  raw.bytes.reserve(share * per * len);
  std::vector<std::uint8_t> sealed(std::size_t{kBatch} * kPageSize);
  std::array<std::uint8_t, kPayload> payload;
  for (std::uint32_t first = next.fetch_add(kBatch); first < to; first = next.fetch_add(kBatch)) try {
      std::uint32_t last = std::min(to, first + kBatch);
      // Pages past the end of the disk were appended and never written: zeros.
      std::uint32_t on_disk = std::clamp(data.disk_pages(), first, last);
      if (on_disk > first && !data.io().read(std::uint64_t{first} * kPageSize, sealed.data(),
                                             std::size_t{on_disk - first} * kPageSize))
        fail(kInvalidDataFile, data.name() + ": cannot read page " + std::to_string(first));
      for (std::uint32_t page = first; page < last; ++page) {
        if (page < on_disk) {
          if (!open_page(data.key(), data.preamble().id, page,
                         sealed.data() + std::size_t{page - first} * kPageSize, payload.data()))
            fail(kInvalidDataFile, data.name() + ": page " + std::to_string(page) + " is damaged");
          raw.digest ^=
              page_digest(data.key(), page, tag_of(sealed.data() + std::size_t{page - first} * kPageSize));
        } else {
          payload.fill(0);
        }
        std::uint32_t base = (page - 2) * static_cast<std::uint32_t>(per);
        for (std::size_t i = 0; i < per && base + i < slots; ++i) {
          const std::uint8_t* b = payload.data() + layout.offset(i);
          if (b[0] != 1) continue;
          ++raw.records;
          auto ptr = static_cast<std::uint32_t>(base + i + 1);
          std::size_t at = raw.bytes.size();
          raw.bytes.resize(at + len);
          image_to(d, k, std::span<const char>(reinterpret_cast<const char*>(b + 1), rec_len),
                   raw.bytes.data() + at);
          put_pointer(raw.bytes.data() + at + len - 4, ptr);
        }
      }
    } catch (const StoreError& e) {
      if (first < raw.failed_at) {
        raw.failed_at = first;
        raw.failure = e;
      }
    }
  raw.order = sorted_order(raw.bytes.data(), raw.bytes.size() / len, len);
  return raw;
}

// The first entry of a sorted run not below `bound`.
std::size_t lower_bound_in(const Run& r, std::size_t len, const std::uint8_t* bound) {
  std::size_t lo = 0, hi = r.count();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (std::memcmp(r.at(mid, len), bound, len) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Entries end to end.
struct Entries {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// Merges sorted runs of entries, unique over them all, into one, on threads:
// the whole is cut into parts at entries sampled evenly from every run, and
// each part is merged on a thread of its own from the piece of every run
// that falls in it.
Entries merge_runs(std::vector<Run>& runs, std::size_t len) {
  std::size_t total = 0;
  for (const Run& r : runs) total += r.count();
  // Not zeroed first: each part's thread fills its own.
  Entries out{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::max<std::size_t>(total * len, 1)]),
              total * len};
  const std::size_t parts = std::clamp<std::size_t>(total / 16384, 1, most_threads());
  constexpr std::size_t kSamples = 64;  // a run
  std::vector<const std::uint8_t*> samples;
  for (const Run& r : runs)
    for (std::size_t j = 1, n = r.count(); n > 0 && j <= kSamples; ++j)
      samples.push_back(r.at(n * j / (kSamples + 1), len));
  std::sort(samples.begin(), samples.end(),
            [&](const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, len) < 0; });
  // cut[t][r]: where part t begins in run r.
  std::vector<std::vector<std::size_t>> cut(parts + 1, std::vector<std::size_t>(runs.size(), 0));
  for (std::size_t r = 0; r < runs.size(); ++r) cut[parts][r] = runs[r].count();
  for (std::size_t t = 1; t < parts; ++t)
    for (std::size_t r = 0; r < runs.size(); ++r)
      cut[t][r] = lower_bound_in(runs[r], len, samples[samples.size() * t / parts]);
  on_threads(parts, [&](std::size_t t) {
    struct Head {
      const std::uint32_t *at, *end;  // in the run's order
      const std::uint8_t* bytes;
      const std::uint8_t* entry(std::size_t len) const { return bytes + std::size_t{*at} * len; }
    };
    std::vector<Head> heads;
    std::size_t before = 0;  // entries of the parts before this one
    for (std::size_t r = 0; r < runs.size(); ++r) {
      before += cut[t][r];
      const std::uint32_t* order = runs[r].order.data();
      if (cut[t + 1][r] > cut[t][r])
        heads.push_back({order + cut[t][r], order + cut[t + 1][r], runs[r].bytes.data()});
    }
    // A heap of the runs by their next entry, the least on top.
    auto later = [&](const Head& a, const Head& b) {
      return std::memcmp(a.entry(len), b.entry(len), len) > 0;
    };
    std::make_heap(heads.begin(), heads.end(), later);
    std::uint8_t* o = out.bytes.get() + before * len;
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end(), later);
      Head& h = heads.back();
      std::memcpy(o, h.entry(len), len);
      o += len;
      if (++h.at == h.end) {
        heads.pop_back();
      } else {
        std::push_heap(heads.begin(), heads.end(), later);
      }
    }
  });
  runs.clear();
  return out;
}

// Every entry of key k, sorted.
Entries sorted_entries(File& f, std::size_t k, const DataMeta& m) {
  const FileDecl& d = f.decl();
  const std::size_t len = d.key_length(k) + 4;
  Pager& data = *f.state().data;
  std::uint32_t pages =
      m.slots == 0 ? 0 : f.state().layout.slot_of(m.slots).page - 1;  // data pages 2..pages+1
  if (pages > 0 && pages + 1 >= data.page_count())
    fail(kInvalidDataFile, data.name() + ": page " + std::to_string(pages + 1) + " out of range");
  // Every page is read, past the last slot in use too, so that all of them
  // are held against the digest of the file.
  pages = std::max(pages, data.page_count() - 2);
  std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(build_threads(pages), pages));
  std::vector<Run> runs(parts);
  std::atomic<std::uint32_t> next{2};
  on_threads(parts, [&](std::size_t i) {
    runs[i] = sorted_run(f, k, m.slots, next, 2 + pages, pages / parts + kBatch);
  });
  const auto failed = std::min_element(runs.begin(), runs.end(),
                                       [](const Run& a, const Run& b) { return a.failed_at < b.failed_at; });
  if (failed->failure) throw *failed->failure;
  // Keys are built only from pages that agree with the header: a page put
  // back as an older image of itself would lose or bring back records.
  const std::string inconsistent = "; the files are inconsistent: restore them from a backup";
  std::uint64_t digest = 0;
  std::uint32_t records = 0;
  for (const Run& r : runs) {
    digest ^= r.digest;
    records += r.records;
  }
  if (digest != data.digest())
    fail(kInvalidDataFile, data.name() +
                               ": its pages do not agree with its header (a page older than the rest, or one "
                               "added or taken away)" +
                               inconsistent);
  if (records != m.records)
    fail(kInvalidDataFile, data.name() + ": " + std::to_string(records) +
                               " records where its header records " + std::to_string(m.records) +
                               inconsistent);
  return merge_runs(runs, len);
}

}  // namespace

// The order of n entries of len bytes (end to end at e), sorted. The bytes
// that every entry shares at its start are passed over, and the 8 after
// them are compared as one number, so that most comparisons read no entry;
// only entries equal in those bytes are compared whole.
std::vector<std::uint32_t> sorted_order(const std::uint8_t* e, std::size_t n, std::size_t len) {
  std::size_t shared = n == 0 ? 0 : len;
  for (std::size_t i = 1; i < n && shared > 0; ++i)
    while (shared > 0 && std::memcmp(e, e + i * len, shared) != 0) --shared;
  const std::size_t rest = shared + 8;  // where the whole comparison begins
  struct Sorting {                      // 12 bytes, not 16
    std::uint32_t high, low;            // the 8 bytes after the shared ones, big-endian
    std::uint32_t index;
  };
  std::vector<Sorting> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t v = 0;
    for (std::size_t b = shared; b < rest; ++b) v = v << 8 | (b < len ? e[i * len + b] : 0);
    s[i] = {static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v),
            static_cast<std::uint32_t>(i)};
  }
  std::sort(s.begin(), s.end(), [&](const Sorting& a, const Sorting& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return rest < len && std::memcmp(e + std::size_t{a.index} * len + rest,
                                     e + std::size_t{b.index} * len + rest, len - rest) < 0;
  });
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = s[i].index;
  return order;
}

// Writes key file k of an open data file from its records.
void build_one(File& f, std::size_t k, const DataMeta& m) {
  FileState& s = f.state();
  const FileDecl& d = f.decl();
  std::size_t len = d.key_length(k) + 4;
  const Entries sorted = sorted_entries(f, k, m);
  Preamble kp = key_preamble(s.data->preamble());
  KeyMeta km;
  km.data_id = s.data->preamble().id;
  km.stamp = m.stamp;
  km.description = d.key_description(k);
  std::string name = d.key_file_name(k);
  write_whole(name, [&](IoFile& io) {
    write_key_file(io, kp, s.data->key(), len, {sorted.bytes.get(), sorted.size}, km);
  });
}

}  // namespace store::internal
