// What the records of the three files hold, against the rules of what a
// record may hold (store/rules.h): the check of every record, and the
// repair of the memberships' copies of the names.

#include <map>
#include <string>
#include <vector>

#include "store/internal.h"
#include "store/records.h"
#include "store/rules.h"
#include "store/store.h"

namespace store::rules {

using namespace internal;

namespace {

constexpr std::size_t kShown = 10;  // lines of one kind before their count

// The reference points into d, which must outlive it. The name must match whole, prefix included;
// for one not declared, fail() must not return, as no return follows it.
const FieldDecl& field(const FileDecl& d, std::string_view name) {
  for (const FieldDecl& fd : d.fields)
    if (fd.name == name) return fd;
  fail(kInvalidDataFile, d.file_name + " declares no field " + std::string(name));
}

std::int32_t number(const FileDecl& d, std::string_view name, std::span<const char> rec) {
  const FieldDecl& fd = field(d, name);
  const auto bytes = rec.subspan(fd.offset, fd.length);
  if (fd.type == kDecimalType) return packed::decode(bytes, fd.digits);
  // The low byte comes first: bytes 2C 01 00 00 give 300. The value is built unsigned and made
  // signed only at the end, so FF FF FF FF gives -1.
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  return static_cast<std::int32_t>(u);
}

std::string text(const FileDecl& d, std::string_view name, std::span<const char> rec,
                 std::size_t length = 0) {
  const FieldDecl& fd = field(d, name);
  // A length of 0, or one beyond the field, means the whole field: for a field of 30 bytes, 0 and
  // 40 both give 30, while 12 gives 12.
  const std::size_t n = length == 0 || length > fd.length ? fd.length : length;
  return std::string(rec.data() + fd.offset, n);
}

// A membership as the check compares it.
struct Seat {
  std::int32_t member, committee;
  std::string member_name, committee_name;  // the copies
};

struct Contents {
  std::map<std::int32_t, std::string> members;     // number -> MBR:NAME
  std::map<std::int32_t, std::string> committees;  // number -> first 50 characters of COM:NAME
  std::vector<Seat> seats;
};

// Lines of one kind: the first kShown, then how many there were.
class Lines {
 public:
  Lines(std::string& report, std::string summary) : report_(report), summary_(std::move(summary)) {}
  void add(const std::string& line) {
    if (++count_ <= kShown) report_ += line + "\n";
  }
  // Runs when the object's scope ends, so the count follows the lines it counts; the report must
  // outlive the object. With 13 lines added, ten were written and this adds "... and 3 more: 13"
  // and the summary.
  ~Lines() {
    if (count_ > kShown)
      report_ += "... and " + std::to_string(count_ - kShown) + " more: " + std::to_string(count_) + " " +
                 summary_ + "\n";
  }
  std::size_t count() const { return count_; }

 private:
  std::string& report_;
  std::string summary_;
  std::size_t count_ = 0;
};

// Every record of one open file against the rules; its names and numbers
// into c.
bool read_records(File& f, Contents& c, std::string& report) {
  const FileDecl& d = f.decl();
  Lines broken(report, "record(s) of " + d.file_name + " break the rules of what a record may hold");
  const DataMeta m = read_data_meta(*f.state().data);
  std::vector<char> rec;
  for (std::uint32_t ptr = 1; ptr <= m.slots; ++ptr) {
    if (!read_slot(f, ptr, rec)) continue;
    std::string which = "record " + std::to_string(ptr);
    if (d.prefix == "MBR") {
      const std::int32_t n = number(d, "MBR:NUMBER", rec);
      // emplace keeps the first record of a number: a second member 7 would not replace the name
      // that the memberships are compared with.
      c.members.emplace(n, text(d, "MBR:NAME", rec));
      which = "member " + std::to_string(n);
    } else if (d.prefix == "COM") {
      const std::int32_t n = number(d, "COM:NUMBER", rec);
      // The name is cut to the length of the membership's copy, else a longer committee name would
      // count as stale in check_records() although its copy holds all it can.
      c.committees.emplace(n,
                           text(d, "COM:NAME", rec, field(membership_declaration(), "JOI:COMM_NAME").length));
      which = "committee " + std::to_string(n);
    } else {
      Seat s{number(d, "JOI:MBR_NUMBER", rec), number(d, "JOI:COM_NUMBER", rec),
             text(d, "JOI:CONG_NAME", rec), text(d, "JOI:COMM_NAME", rec)};
      which = "the membership of member " + std::to_string(s.member) + " on committee " +
              std::to_string(s.committee);
      c.seats.push_back(std::move(s));
    }
    for (const std::string& fault : faults(d, rec)) broken.add(d.file_name + ": " + which + ": " + fault);
  }
  return broken.count() == 0;
}

}  // namespace

bool check_records(std::string& report) {
  Contents c;
  bool sound = true;
  try {
    for (const FileDecl* d : {&member_declaration(), &committee_declaration(), &membership_declaration()}) {
      File f(*d);
      if (!open(f)) return true;  // the check of the files' structure says why
      // read_records() stands first, so that a file is read, and its names gathered, even when one
      // before it was unsound.
      sound = read_records(f, c, report) && sound;
      close(f);
    }
  } catch (const StoreError&) {
    return true;  // as a file that does not open
  }
  Lines stale(report,
              "membership(s) hold a name that is not their member's or committee's; "
              "lawdesk --check --repair gives them the names");
  for (const Seat& s : c.seats) {
    const auto m = c.members.find(s.member);
    const auto k = c.committees.find(s.committee);
    if (m == c.members.end() || k == c.committees.end()) continue;  // reported as missing
    const std::string seat = "JOIN.DAT: the membership of member " + std::to_string(s.member) +
                             " on committee " + std::to_string(s.committee);
    if (s.member_name != m->second)
      stale.add(seat + " holds another name than member " + std::to_string(s.member) +
                "'s in MEMBERS.DAT; lawdesk --check --repair gives it the member's");
    if (s.committee_name != k->second)
      stale.add(seat + " holds another name than committee " + std::to_string(s.committee) +
                "'s in COMITEE.DAT; lawdesk --check --repair gives it the committee's");
  }
  return sound && stale.count() == 0;
}

// Works in two passes: the first walks the memberships and notes the pointers of those whose
// copies differ, the second rewrites them in one transaction. True when nothing was stale or every
// stale one was rewritten, false after a failure or when one was kept as it was.
bool repair_copies(std::string& report) {
  // Reports the result of the last store operation, so it must be called before another one
  // replaces that result. It returns false so that a caller can return it directly.
  auto failed = [&](std::string_view what) {
    report += std::string(what) + ": " + std::to_string(errorcode()) + " " + std::string(error()) +
              (internal::detail().empty() ? "" : " (" + internal::detail() + ")") + "\n";
    return false;
  };
  for (File* f : data_files()) {
    if (!open(*f)) {
      failed(name(*f));
      report += "the memberships were not repaired\n";
      return false;
    }
  }
  struct Close {
    ~Close() {
      close(MBR);
      close(COM);
      close(JOI);
    }
  } closing;
  // The memberships to mend, found first: a rewrite moves a membership in
  // the key the walk follows.
  std::vector<std::uint32_t> stale;
  std::size_t length = JOI.COMM_NAME.size();
  set(JOI.BY_MEM);
  for (next(JOI); errorcode() == kOk; next(JOI)) {
    const std::uint32_t at = pointer(JOI);
    const std::string member_copy = JOI.CONG_NAME.str(), committee_copy = JOI.COMM_NAME.str();
    const std::int32_t member = JOI.MBR_NUMBER, committee = JOI.COM_NUMBER;
    clear(MBR);
    MBR.NUMBER = member;
    get(MBR, MBR.BY_NUMBER);
    // A member that is not found counts as no difference, as there is no name to give.
    const bool member_differs = errorcode() == kOk && MBR.NAME.str() != member_copy;
    clear(COM);
    COM.NUMBER = committee;
    get(COM, COM.BY_NUMBER);
    const bool committee_differs = errorcode() == kOk && COM.NAME.str().substr(0, length) != committee_copy;
    if (member_differs || committee_differs) stale.push_back(at);
    get(JOI, at);  // back where the walk was
  }
  // The walk stops at the first result other than kOk. These two mean that it ran out of
  // memberships; any other is a failure that may have left the list incomplete.
  if (errorcode() != kRecordNotAvailable && errorcode() != kRecordNotFound) return failed("JOIN.DAT");
  if (stale.empty()) return true;
  begin_transaction();
  if (errorcode() != kOk) return failed("TRANSACT");
  std::size_t mended = 0, kept = 0;
  // Each break leaves its error set for the test after the loop, which rolls the whole pass back.
  for (std::uint32_t at : stale) {
    get(JOI, at);
    if (errorcode() != kOk) break;
    const std::int32_t member = JOI.MBR_NUMBER, committee = JOI.COM_NUMBER;
    clear(MBR);
    MBR.NUMBER = member;
    get(MBR, MBR.BY_NUMBER);
    if (errorcode() != kOk) break;
    clear(COM);
    COM.NUMBER = committee;
    get(COM, COM.BY_NUMBER);
    if (errorcode() != kOk) break;
    get(JOI, at);
    if (errorcode() != kOk) break;
    JOI.CONG_NAME = MBR.NAME.str();
    JOI.COMM_NAME = COM.NAME.str().substr(0, length);
    put(JOI);
    const std::string seat = "JOIN.DAT: the membership of member " + std::to_string(member) +
                             " on committee " + std::to_string(committee);
    // A refused duplicate does not stop the pass: this membership is kept and the rest are still
    // tried.
    if (errorcode() == kDuplicateKey) {
      ++kept;
      report += seat +
                " cannot take its member's and committee's names: it would then equal another membership "
                "(" +
                internal::detail() +
                "); it is kept as it is: rename the member or the committee, or delete one of the two "
                "memberships\n";
      continue;
    }
    if (errorcode() != kOk) break;
    ++mended;
  }
  // When the last membership was a duplicate, its code is still set here although the pass went
  // through, so that code must not lead to the rollback.
  if (errorcode() != kOk && errorcode() != kDuplicateKey) {
    // Reported before rollback(), which may set a result of its own.
    failed("JOIN.DAT");
    rollback();
    report += "nothing was repaired\n";
    return false;
  }
  commit();
  if (errorcode() != kOk) {
    failed("TRANSACT");
    report += "nothing was repaired\n";
    return false;
  }
  report +=
      "JOIN.DAT: " + std::to_string(mended) + " membership(s) given their member's and committee's names\n";
  // With three stale memberships and one refused, two are committed and reported as mended, and
  // the result is still false.
  return kept == 0;
}

}  // namespace store::rules
