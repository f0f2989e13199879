// The integrity check of the three files of the current directory.

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/internal.h"
#include "store/journal.h"
#include "store/records.h"
#include "store/store.h"

namespace store {

using namespace internal;

namespace {

// Checks one open file; appends what is wrong and returns true when nothing is.
bool check_open_file(File& f, std::string& report) {
  const FileDecl& d = f.decl();
  FileState& s = f.state();
  bool sound = true;
  auto problem = [&](const std::string& what) {
    report += d.file_name + ": " + what + "\n";
    sound = false;
  };
  // Every page read from the disk against the digest of its file first: a
  // stale page is reported as such, not as what it makes look wrong later.
  for (Pager* p : pagers(f)) {
    try {
      p->verify();
    } catch (const StoreError& e) {
      report += e.detail + "\n";
      sound = false;
    }
  }
  DataMeta m = read_data_meta(*s.data);
  std::vector<std::uint8_t> used(std::size_t{m.slots} + 1, 0);
  std::uint32_t records = 0;
  for (std::uint32_t ptr = 1; ptr <= m.slots; ++ptr) {
    Slot at = s.layout.slot_of(ptr);
    PageRef pg = s.data->read(at.page);
    std::uint8_t flag = pg->data[at.offset];
    if (flag > 1) problem("slot " + std::to_string(ptr) + " has a bad flag");
    used[ptr] = flag;
    records += flag == 1;
  }
  if (records != m.records)
    problem("record count " + std::to_string(m.records) + ", found " + std::to_string(records));
  std::uint32_t free_count = 0;
  for (std::uint32_t ptr = m.free; ptr != 0;) {
    if (ptr > m.slots || used[ptr] != 0) {
      problem("free list names slot " + std::to_string(ptr));
      break;
    }
    used[ptr] = 2;
    ++free_count;
    Slot at = s.layout.slot_of(ptr);
    PageRef pg = s.data->read(at.page);
    ptr = get32(pg->data.data() + at.offset + 1);
  }
  if (sound && records + free_count != m.slots) problem("free list misses deleted slots");
  for (std::size_t k = 0; k < d.keys.size(); ++k) {
    std::uint64_t n = 0;
    Entry prev;
    std::string key_problem;
    std::vector<char> rec;
    tree(f, k).scan([&](const std::uint8_t* e) {
      Entry entry(e, e + d.key_length(k) + 4);
      std::uint32_t ptr = pointer_of(entry);
      if (!prev.empty() && !(prev < entry))
        key_problem = "entries out of order";
      else if (!read_slot(f, ptr, rec))
        key_problem = "entry names missing record " + std::to_string(ptr);
      else if (with_pointer(image(d, k, rec), ptr) != entry)
        key_problem = "entry disagrees with record " + std::to_string(ptr);
      prev = std::move(entry);
      ++n;
      return key_problem.empty();
    });
    if (key_problem.empty() && n != records)
      key_problem = std::to_string(n) + " entries for " + std::to_string(records) + " records";
    if (key_problem.empty() && read_key_meta(*s.keys[k]).entries != n) key_problem = "entry count wrong";
    if (!key_problem.empty()) problem(d.key_file_name(k) + " (" + d.keys[k].name + "): " + key_problem);
  }
  return sound;
}

// The value of a number field of a record, by the field's name.
std::int32_t number_field(const FileDecl& d, std::string_view name, std::span<const char> rec) {
  for (const FieldDecl& fd : d.fields) {
    if (fd.name != name) continue;
    auto bytes = rec.subspan(fd.offset, fd.length);
    if (fd.type == kDecimalType) return packed::decode(bytes, fd.digits);
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i) u |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
    return static_cast<std::int32_t>(u);
  }
  return 0;
}

// The key of an open file by name.
std::size_t key_named(const FileDecl& d, std::string_view name) {
  for (std::size_t k = 0; k < d.keys.size(); ++k)
    if (d.keys[k].name == name) return k;
  fail(kInvalidKeyDeclaration, d.file_name + " has no key " + std::string(name));
}

// Whether a record with this number is in an open file, looked up in its
// unique number key (one number component).
class NumberLookup {
 public:
  NumberLookup(File& f, std::string_view key)
      : f_(f), k_(key_named(f.decl(), key)), rec_(f.decl().record_length) {
    const FileDecl& d = f.decl();
    field_ = &d.fields[static_cast<std::size_t>(d.keys[k_].fields.at(0) - 1)];
  }
  bool present(std::int32_t number) {
    if (known_ && number == last_) return last_present_;
    std::fill(rec_.begin(), rec_.end(), '\0');
    std::span<char> bytes(rec_.data() + field_->offset, field_->length);
    if (field_->type == kDecimalType) {
      packed::encode(bytes, field_->digits, number);
    } else {
      for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(number) >> (8 * i));
    }
    const Entry bound = with_pointer(image(f_.decl(), k_, rec_), 0);
    Entry found;
    const std::size_t len = f_.decl().key_length(k_);
    last_present_ =
        tree(f_, k_).first(bound.data(), true, found) &&
        std::equal(bound.begin(), bound.begin() + static_cast<std::ptrdiff_t>(len), found.begin());
    last_ = number;
    known_ = true;
    return last_present_;
  }

 private:
  File& f_;
  std::size_t k_;
  const FieldDecl* field_;
  std::vector<char> rec_;
  std::int32_t last_ = 0;
  bool known_ = false, last_present_ = false;
};

// Memberships whose member or committee is not in its file: one line for
// each side, with the first numbers missing. Each side reads the memberships
// in the order of a key that begins with the number it checks, so that the
// numbers missing come in order and one at a time: the memory needed does
// not grow with the files.
bool check_memberships(File& members, File& committees, File& memberships, std::string& report) {
  bool sound = true;
  auto side = [&](const char* order, const char* field, NumberLookup lookup, const char* what,
                  const char* file) {
    std::size_t count = 0, distinct = 0;
    std::string listed;
    std::int32_t last_missing = 0;
    std::vector<char> rec;
    const FileDecl& d = memberships.decl();
    const std::size_t k = key_named(d, order), len = d.key_length(k) + 4;
    tree(memberships, k).scan([&](const std::uint8_t* e) {
      const std::uint32_t ptr = pointer_of(Entry(e, e + len));
      if (!read_slot(memberships, ptr, rec)) return true;
      const std::int32_t n = number_field(d, field, rec);
      if (lookup.present(n)) return true;
      ++count;
      if (distinct > 0 && n == last_missing) return true;
      last_missing = n;
      if (distinct < 10)
        listed += (listed.empty() ? "" : ", ") + std::to_string(n);
      else if (distinct == 10)
        listed += ", ...";
      ++distinct;
      return true;
    });
    if (count == 0) return;
    report += "JOIN.DAT: " + std::to_string(count) + " membership(s) name " + std::to_string(distinct) + " " +
              what + " number(s) not in " + file + " (" + listed + ")\n";
    sound = false;
  };
  side("JOI:BY_MEM", "JOI:MBR_NUMBER", NumberLookup(members, "MBR:BY_NUMBER"), "member", "MEMBERS.DAT");
  side("JOI:BY_COMMITTEE", "JOI:COM_NUMBER", NumberLookup(committees, "COM:BY_NUMBER"), "committee",
       "COMITEE.DAT");
  return sound;
}

}  // namespace

bool verify(File& f) {
  try {
    FileState& s = f.state();
    const FileDecl& d = f.decl();
    if (!s.open) fail(kFileNotOpen, d.file_name + " is not open");
    if (Journal::get().active()) fail(kLogoutAlreadyActive, "a transaction is active");
    const std::string inconsistent = "; the files are inconsistent: restore them from a backup";
    // The pages are read from the disk: the committed ones still in the
    // cache go there first.
    Journal::get().checkpoint();
    for (Pager* p : pagers(f)) p->verify();
    DataMeta m = read_data_meta(*s.data);
    std::uint32_t records = 0;
    for (std::uint32_t ptr = 1; ptr <= m.slots; ++ptr) {
      Slot at = s.layout.slot_of(ptr);
      records += s.data->read(at.page)->data[at.offset] == 1;
    }
    if (records != m.records)
      fail(kInvalidDataFile, d.file_name + ": " + std::to_string(records) +
                                 " records where its header records " + std::to_string(m.records) +
                                 inconsistent);
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
      std::uint64_t n = 0;
      tree(f, k).scan([&](const std::uint8_t*) {
        ++n;
        return true;
      });
      std::uint64_t recorded = read_key_meta(*s.keys[k]).entries;
      if (n != recorded || n != records)
        fail(kInvalidKeyFile, d.key_file_name(k) + ": " + std::to_string(n) +
                                  " entries where its header records " + std::to_string(recorded) + ", for " +
                                  std::to_string(records) + " records" + inconsistent);
    }
  } catch (const StoreError& e) {
    internal::set_result(e.code, e.detail);
    return false;
  }
  internal::set_result(kOk);
  return true;
}

bool check_files(std::string& report) {
  try {
    claim();
  } catch (const StoreError& e) {
    report += std::to_string(e.code) + " " + std::string(message(e.code)) + " (" + e.detail + ")\n";
    internal::set_result(e.code, e.detail);
    return false;
  }
  bool sound = true;
  // The writes of this run are checked as committed: the files are brought
  // up to date with the log of single writes first.
  if (!Journal::get().active()) {
    try {
      Journal::get().checkpoint();
    } catch (const StoreError& e) {
      report += std::string(kSingleLog) + ": " + std::to_string(e.code) + " " + std::string(message(e.code)) +
                " (" + e.detail + ")\n";
      sound = false;
    }
  }
  for (const char* log : {"TRANSACT", kSingleLog}) {
    if (!env().exists(log)) continue;
    if (Journal::idle(log)) continue;
    std::vector<Journal::Entry> entries;
    std::string problem;
    bool readable = Journal::inspect(log, entries, problem);
    std::size_t pages = 0, writes = 0;
    bool committed = false;  // it names the files' new states
    for (const auto& e : entries) {
      pages += e.type == 2;
      writes += e.type == 6;
      committed = committed || e.type == 3;
    }
    bool header = problem.find("header") != std::string::npos;
    if (readable && !header && writes > 0) {
      // A log of single writes that the files were not yet synced with.
      report += std::string(log) + ": left by an interrupted run, " + std::to_string(writes) +
                " write(s) to bring the files up to date with" +
                (problem.empty() ? "" : " (" + problem + ")") +
                "; brought up to date at open if it matches the files\n";
      continue;
    }
    // A log that cannot be read whole says nothing of how much it holds.
    report +=
        std::string(log) + ": left by an interrupted run" +
        (readable ? ", " + std::to_string(pages) + " page(s) to undo" : std::string()) +
        (problem.empty() ? "" : " (" + problem + ")") +
        (!readable ? "; it cannot be undone and is kept\n"
         : header  ? "; discarded at open\n"
         : committed
             ? "; discarded at open if its files are in the state it names, else undone if it matches them\n"
             : "; undone at open if it matches the files\n");
    if (!readable || header) sound = false;
  }
  // The files found sound stay open for the check across files, which looks
  // the numbers that memberships name up in the other two.
  std::vector<std::unique_ptr<File>> kept;
  for (const FileDecl* d : {&member_declaration(), &committee_declaration(), &membership_declaration()}) {
    auto f = std::make_unique<File>(*d);
    if (!open(*f)) {
      report += d->file_name + ": " + std::to_string(errorcode()) + " " + std::string(error()) + " (" +
                internal::detail() + ")\n";
      sound = false;
      continue;
    }
    bool ok = false;
    int code = 0;
    std::string detail;
    try {
      ok = check_open_file(*f, report);
    } catch (const StoreError& e) {
      code = e.code;
      detail = e.detail;
    }
    if (code != 0)
      report += d->file_name + ": " + std::to_string(code) + " " + std::string(message(code)) + " (" +
                detail + ")\n";
    else if (ok)
      report += d->file_name + ": sound, " + std::to_string(read_data_meta(*f->state().data).records) +
                " records\n";
    sound = sound && ok && code == 0;
    if (ok && code == 0)
      kept.push_back(std::move(f));
    else
      close(*f);
  }
  if (kept.size() == 3) {
    try {
      sound = check_memberships(*kept[0], *kept[1], *kept[2], report) && sound;
    } catch (const StoreError& e) {
      report += "JOIN.DAT: " + std::to_string(e.code) + " " + std::string(message(e.code)) + " (" + e.detail +
                ")\n";
      sound = false;
    }
  }
  for (auto& f : kept) close(*f);
  internal::set_result(sound ? kOk : kInvalidDataFile, sound ? "" : "the check found problems");
  return sound;
}

}  // namespace store
