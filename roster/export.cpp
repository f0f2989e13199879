#include "roster/export.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "roster/columns.h"
#include "roster/problems.h"
#include "roster/roster_csv.h"
#include "roster/write.h"
#include "store/records.h"
#include "store/store.h"
#include "text/escaped.h"

namespace roster {
namespace {

namespace fs = std::filesystem;

// The header row of a file: the names of the columns stored.
std::vector<std::string> header(Columns columns) {
  std::vector<std::string> names;
  for (const Column& c : columns)
    if (c.field) names.emplace_back(c.csv);
  return names;
}

// The row of the record in the buffer.
std::vector<std::string> cells(Columns columns) {
  std::vector<std::string> row;
  for (const Column& c : columns)
    if (c.field) row.push_back(exported(c));
  return row;
}

// One file of an export, written beside its place as "NAME.part" while the
// records are read: rows gather in a buffer that goes to the disk whenever
// it holds a mebibyte, so that the memory an export needs does not grow with
// the files.
struct OutFile {
  std::string_view name;
  fs::path part;
  int fd = -1;
  std::string buffer;
  int error = 0;  // of the first write that failed

  static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
  void row(const std::vector<std::string>& fields) {
    csv::write_row(buffer, fields);
    if (buffer.size() >= kFlushAt) flush();
  }
  void flush() {
    std::size_t done = 0;
    while (error == 0 && done < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n < 0 ? errno : EIO;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    buffer.clear();
  }
};

// Takes the parts away: nothing of the set is written.
void drop_parts(std::vector<OutFile>& files) {
  for (OutFile& f : files) {
    if (f.fd < 0) continue;
    ::close(f.fd);
    ::unlink(f.part.c_str());
    f.fd = -1;
  }
}

// Opens the parts of a set of files: a file by each name that is there but
// is not a regular file is refused before anything is written.
bool open_parts(const fs::path& dir, std::vector<OutFile>& files, Problems& problems) {
  for (const OutFile& f : files) {
    const fs::path target = dir / f.name;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      problems.add(target.string() + ": is not a regular file, so it cannot be replaced");
      return false;
    }
  }
  for (OutFile& f : files) {
    f.part = dir / (std::string(f.name) + ".part");
    // The files hold the roster in the clear: each is made afresh for its
    // owner alone (a part left by a run cut short goes first, so that its
    // mode and owner do not carry over).
    if (::unlink(f.part.c_str()) != 0 && errno != ENOENT) {
      problems.add(f.part.string() + ": cannot be written: " + std::strerror(errno));
      drop_parts(files);
      return false;
    }
    f.fd = ::open(f.part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (f.fd < 0) {
      problems.add(f.part.string() + ": cannot be written: " + std::strerror(errno));
      drop_parts(files);
      return false;
    }
  }
  return true;
}

// Finishes the parts as one set: every part is written out and synced; only
// when all are written are they put in place, each exchanged with the file
// it replaces, so that a step that fails puts back the ones already
// replaced. On any failure the old set is left whole and no part is left
// behind.
bool place_parts(const fs::path& dir, std::vector<OutFile>& files, Problems& problems, bool& mixed) {
  mixed = false;
  for (OutFile& f : files) {
    f.flush();
    if (f.error == 0 && ::fsync(f.fd) != 0) f.error = errno;
    if (::close(f.fd) != 0 && f.error == 0) f.error = errno;
    f.fd = -1;
  }
  auto remove_parts = [&] {
    for (const OutFile& f : files) ::unlink(f.part.c_str());
  };
  for (const OutFile& f : files)
    if (f.error != 0) {
      problems.add(f.part.string() + ": cannot be written: " + std::strerror(f.error));
      remove_parts();
      return false;
    }
  // In place: exchanged with the old file, which the part's name then
  // holds, or renamed where there is no old file (or the file system cannot
  // exchange).
  // A file system that cannot exchange has the old file replaced with no
  // way back; that is said if a later step fails.
  enum class Placed { Exchanged, New, Replaced };
  std::vector<Placed> placed;
  bool ok = true;
  for (std::size_t i = 0; i < files.size() && ok; ++i) {
    const fs::path target = dir / files[i].name;
    if (::renameat2(AT_FDCWD, files[i].part.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      placed.push_back(Placed::Exchanged);
    } else if (const int e = errno; (e == ENOENT || e == EINVAL || e == ENOSYS) &&
                                    ::rename(files[i].part.c_str(), target.c_str()) == 0) {
      placed.push_back(e == ENOENT ? Placed::New : Placed::Replaced);
    } else {
      problems.add(target.string() + ": cannot be put in place: " + std::strerror(errno));
      ok = false;
    }
  }
  if (!ok) {
    for (std::size_t i = placed.size(); i-- > 0;) {
      const fs::path target = dir / files[i].name;
      if (placed[i] == Placed::Exchanged) {
        ::renameat2(AT_FDCWD, files[i].part.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
      } else if (placed[i] == Placed::New) {
        ::rename(target.c_str(), files[i].part.c_str());
      } else {
        problems.add(target.string() + ": was replaced already and cannot be put back");
        mixed = true;
      }
    }
  }
  remove_parts();  // the old files, or on failure the new ones
  if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  return ok;
}

// Reads every record of a file along a key; false on a store fault.
template <typename Visit>
bool scan(store::File& f, store::Key& key, Visit visit, Problems& problems) {
  store::set(key);
  for (;;) {
    store::next(f);
    if (store::end_of_data()) return true;
    if (!store::ok()) {
      problems.add(store::name(f) + ": " + store_error());
      return false;
    }
    visit();
  }
}

}  // namespace

int export_files(const std::string& dir, const RosterOptions& options, std::ostream& out, std::ostream& err) {
  Problems problems;
  const fs::path to(dir);
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    err << "lawdesk: " << text::escaped(dir) << ": " << ec.message() << '\n';
    return 1;
  }
  if (!open_files(false, problems)) {
    problems.print(err);
    err << "lawdesk: nothing was exported\n";
    return 1;
  }

  std::vector<OutFile> files(3);
  files[0].name = kMembersCsv;
  files[1].name = kCommitteesCsv;
  files[2].name = kMembershipsCsv;
  OutFile &members = files[0], &committees = files[1], &memberships = files[2];
  if (!open_parts(to, files, problems)) {
    close_files();
    problems.print(err);
    err << "lawdesk: nothing was exported; the files in " << text::escaped(dir) << " are as they were\n";
    return 1;
  }
  std::size_t n_members = 0, n_committees = 0, n_seats = 0;
  members.row(header(member_columns()));
  committees.row(header(committee_columns()));
  memberships.row(header(membership_columns()));

  // The memberships come in member number order; each member's are written
  // in committee number order, a member at a time.
  struct Seat {
    std::int32_t member, committee;
    std::vector<std::string> cells;
  };
  std::vector<Seat> seats;
  auto write_seats = [&] {
    std::stable_sort(seats.begin(), seats.end(),
                     [](const Seat& a, const Seat& b) { return a.committee < b.committee; });
    for (const Seat& s : seats) memberships.row(s.cells);
    seats.clear();
  };
  // Whether the member or committee a membership names is in its file,
  // looked up by number (the last answer kept: a member's seats come
  // together).
  struct Known {
    std::int32_t number = 0;
    bool known = false, present = false;
  };
  Known member_known, committee_known;
  auto present = [&](Known& k, std::int32_t number, auto&& lookup) {
    if (!k.known || k.number != number) k = {number, true, lookup(number)};
    return k.present;
  };
  bool lookup_failed = false;
  std::size_t stale = 0;  // memberships whose copy of a name is not their record's
  auto look_up = [&](store::File& f, store::Key& key, auto& number_field, std::int32_t number) {
    store::clear(f);
    number_field = number;
    store::get(f, key);
    const int code = store::errorcode();
    if (code != 0 && code != store::kRecordNotFound) {
      problems.add(store::name(f) + ": " + store_error());
      lookup_failed = true;
    }
    return code == 0;
  };
  bool ok = false, mixed = false;
  std::size_t orphans = 0;
  {
    Progress progress(err, options, "Exporting", 0);
    auto& m = store::MBR;
    auto& c = store::COM;
    auto& j = store::JOI;
    auto member_lookup = [&](std::int32_t n) { return look_up(m, m.BY_NUMBER, m.NUMBER, n); };
    auto committee_lookup = [&](std::int32_t n) { return look_up(c, c.BY_NUMBER, c.NUMBER, n); };
    ok = scan(
             m, m.BY_NUMBER,
             [&] {
               members.row(cells(member_columns()));
               ++n_members;
               progress.step();
             },
             problems) &&
         scan(
             c, c.BY_NUMBER,
             [&] {
               committees.row(cells(committee_columns()));
               ++n_committees;
               progress.step();
             },
             problems) &&
         scan(
             j, j.BY_MEM,
             [&] {
               Seat s{j.MBR_NUMBER, j.COM_NUMBER, cells(membership_columns())};
               // A membership whose member or committee is gone could not be
               // imported back: the export names them and writes nothing.
               const bool member = present(member_known, s.member, member_lookup),
                          committee = present(committee_known, s.committee, committee_lookup);
               if (!member || !committee) {
                 if (++orphans <= 10)
                   problems.add("JOIN.DAT: the membership of member " + std::to_string(s.member) +
                                " on committee " + std::to_string(s.committee) + " names a " +
                                (member ? "committee that is not in COMITEE.DAT"
                                        : "member that is not in MEMBERS.DAT"));
               }
               // Nor could one whose copy of a name is not its record's (the
               // lookups leave the member and the committee in their buffers).
               const bool stale_member = member && m.NAME.str() != j.CONG_NAME.str();
               const bool stale_committee =
                   committee && c.NAME.str().substr(0, j.COMM_NAME.size()) != j.COMM_NAME.str();
               if ((stale_member || stale_committee) && ++stale <= 10)
                 problems.add("JOIN.DAT: the membership of member " + std::to_string(s.member) +
                              " on committee " + std::to_string(s.committee) +
                              " holds another name than its member's or committee's");
               if (!seats.empty() && seats.back().member != s.member) write_seats();
               seats.push_back(std::move(s));
               ++n_seats;
               progress.step();
             },
             problems);
    write_seats();
  }
  close_files();
  if (ok && lookup_failed) ok = false;
  if (ok && stale > 0) {
    problems.add("JOIN.DAT: " + std::to_string(stale) +
                 " membership(s) hold names that are not their member's or committee's; "
                 "lawdesk --check --repair gives them the names");
    ok = false;
  }
  if (ok && orphans > 0) {
    problems.add("JOIN.DAT: " + std::to_string(orphans) +
                 " membership(s) name missing members or committees; lawdesk --check lists them");
    ok = false;
  }
  if (ok)
    ok = place_parts(to, files, problems, mixed);
  else
    drop_parts(files);
  if (!ok) {
    problems.print(err);
    if (mixed) {
      err << "lawdesk: the export did not complete\n";
    } else {
      err << "lawdesk: nothing was exported; the files in " << text::escaped(dir) << " are as they were\n";
    }
    return 1;
  }
  out << "Exported " << n_members << " members, " << n_committees << " committees and " << n_seats
      << " memberships to " << text::escaped(dir) << ".\n";
  return 0;
}

bool write_file(const std::string& path, const std::string& text, std::ostream& err) {
  const fs::path to(path);
  if (to.filename().empty()) {
    err << "lawdesk: " << text::escaped(path) << ": names a folder, not a file\n";
    return false;
  }
  const fs::path dir = to.has_parent_path() ? to.parent_path() : fs::path(".");
  const std::string name = to.filename().string();
  Problems problems;
  std::vector<OutFile> files(1);
  files[0].name = name;
  bool mixed = false;
  if (open_parts(dir, files, problems)) {
    files[0].buffer = text;
    if (place_parts(dir, files, problems, mixed)) return true;
  }
  problems.print(err);
  return false;
}

}  // namespace roster
