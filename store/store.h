#pragma once
// The indexed record file service: three data files with one shared record
// buffer each, their keys, error codes and transactions.
//
// Naming: a file field written MBR:NAME in the record layouts is spelled
// MBR.NAME here, and a key MBR:BY_NAME is MBR.BY_NAME. The record buffers are
// the global objects MBR, COM and JOI (store/records.h).
//
// Every operation leaves an error code and message (0 and "" on success) that
// the caller tests at once through errorcode() and error(); nothing throws.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace store {

class File;

// Error codes the program tests or shows.
enum Code : int {
  kOk = 0,
  kFileNotFound = 2,               // "FILE NOT FOUND"
  kPathNotFound = 3,               // "PATH NOT FOUND"
  kTooManyOpenFiles = 4,           // "TOO MANY OPEN FILES"
  kAccessDenied = 5,               // "ACCESS DENIED"
  kRecordNotAvailable = 33,        // "RECORD NOT AVAILABLE"
  kRecordNotFound = 35,            // "RECORD NOT FOUND"
  kInvalidDataFile = 36,           // "INVALID DATA FILE"
  kFileNotOpen = 37,               // "FILE NOT OPEN"
  kInvalidKeyFile = 38,            // "INVALID KEY FILE"
  kDuplicateKey = 40,              // "CREATES DUPLICATE KEY"
  kInvalidKeyDeclaration = 42,     // "INVALID KEY DECLARATION"
  kKeyFileMustBeRebuilt = 46,      // "KEY FILE MUST BE REBUILT"
  kInvalidRecordDeclaration = 47,  // "INVALID RECORD DECLARATION"
  kUnableToLogTransaction = 49,    // "UNABLE TO LOG TRANSACTION"
  kLogoutAlreadyActive = 59,       // "LOGOUT ALREADY ACTIVE"
  kUnableToRollback = 65,          // "UNABLE TO ROLLBACK TRANSACTION"
};

// The message of a code ("UNKNOWN ERROR" above 73 and for unknown codes).
std::string_view message(int code);

// Result of the last operation.
int errorcode();
std::string_view error();  // "" after success
// What failed and why, for a message beside error(): the file, the fault and
// where the system gave one its reason ("" after success).
std::string_view detail();

// How every reader tells the outcome of the last operation. A read that finds
// nothing there (33 or 35: the end of the data, no record of that key) is no
// fault; any other failure (a damaged page, an I/O error) is.
bool ok();           // it succeeded
bool end_of_data();  // it found nothing there
bool fault();        // it failed for another reason
// Tells a fault through `tell` (the program's stop box, screen::stop) with
// its message and what failed and why (detail()); true when the last
// operation was one.
bool report_fault(void (*tell)(std::string_view message, std::string_view reason));

// ---------------------------------------------------------------------------
// Field accessors over a file's record buffer. Each is named by its field
// number in the file's declaration, which gives its offset and length;
// assignment writes the exact byte form of the record layout.

// STRING(n): n characters filled with trailing blanks, no terminator.
class TextField {
 public:
  TextField(File& file, int number);
  TextField& operator=(std::string_view text);  // cut at length, blank-filled
  std::string str() const;                      // all n characters
  std::string trimmed() const;                  // trailing blanks removed
  std::span<char> span();                       // the n bytes in the buffer
  std::size_t size() const { return length_; }
  File& file() const { return file_; }
  int number() const { return number_; }

 private:
  File& file_;
  int number_;
  std::size_t offset_, length_;
};

// LONG: signed 32-bit, low byte first.
class LongField {
 public:
  LongField(File& file, int number);
  LongField& operator=(std::int32_t value);
  operator std::int32_t() const;
  File& file() const { return file_; }
  int number() const { return number_; }

 private:
  File& file_;
  int number_;
  std::size_t offset_;
};

// DECIMAL(d,0): signed packed decimal of d digits in d/2+1 bytes.
class DecimalField {
 public:
  DecimalField(File& file, int number);
  DecimalField& operator=(std::int32_t value);  // kept modulo 10^d
  operator std::int32_t() const;
  File& file() const { return file_; }
  int number() const { return number_; }

 private:
  File& file_;
  int number_;
  std::size_t offset_;
  int digits_;
};

// A key of a file, by its index in the file's declaration.
class Key {
 public:
  Key(File& file, int index) : file_(file), index_(index) {}
  File& file() const { return file_; }
  int index() const { return index_; }

 private:
  File& file_;
  int index_;
};

// ---------------------------------------------------------------------------
// Operations. Pointers are record numbers: 1-based, 0 = none.

// The first of these locks the folder of the files for the rest of the run:
// while one copy of the program holds it, every other copy is refused (5,
// "in use by another copy of the program") before it opens, creates or
// writes anything.
bool open(File& f);               // 2 when the data file is missing, 46 when a key file is missing or stale
bool create(File& f);             // empty data and key files; the file is then usable
bool build(File& f);              // rebuild every key file from the data file; the file is then usable
std::string name(const File& f);  // "MEMBERS.DAT", ...
void close(File& f);

// set(key): next gives the first record in key order, previous the last.
void set(Key& key);
// set(key, key [, pointer]): next gives the first entry not below the record
// buffer's value of the key (and pointer); previous the last not above.
void set(Key& key, Key& value, std::uint32_t pointer = 0);

void next(File& f);  // 33 or 35 with a non-blank error when nothing follows
void previous(File& f);
// eof: no record follows the one last read; bof: none precedes it. The
// result of the read before stays, but a read that fails here (a damaged key
// page, an I/O error) is no end of the file: false, with the failure's code
// and message, and the next() or previous() that follows fails the same.
bool eof(const File& f);
bool bof(const File& f);
void skip(File& f, int n);  // move n records (negative: back) without reading

void get(File& f, Key& key);           // the record whose whole key equals the buffer's; 35 when none
void get(File& f, std::uint32_t ptr);  // by pointer; 0 reads nothing and leaves no current record
std::uint32_t pointer(const File& f);  // the current record; 0 when none

void add(File& f);  // the buffer as a new record; 40 writes nothing
// Adding many records at once, inside a transaction: from begin_bulk(f) to
// end_bulk(f), add(f) writes each record to the data file only (no key is
// checked or written, and the file is not read along a key meanwhile);
// end_bulk(f) then puts every new record's entries into each key, sorted,
// loading a key that was empty bottom-up. A record that would make a
// no-duplicates key hold an equal entry twice fails end_bulk with 40 and the
// transaction with it (roll it back). commit() ends a bulk left open; roll
// back forgets it.
void begin_bulk(File& f);
void end_bulk(File& f);
void put(File& f);         // rewrite the current record; 40 writes nothing
void erase(File& f);       // delete the current record
bool duplicate(Key& key);  // another record holds the buffer's value of this no-duplicates key

// clear: n = 0 blanks and zeros, 1 highest values, -1 lowest values.
void clear(File& f, int n = 0);

void cache(Key& key, double fraction);
void release(Key& key);

// Transactions, logged under the given name in the current directory.
void begin_transaction(std::string_view log = "TRANSACT");
void commit();
// With an active transaction: undo it. Without: undo a log of that name left
// by an earlier run, if one exists.
void rollback(std::string_view log = "TRANSACT");

// ---------------------------------------------------------------------------
// Settings and checks.

// The owner identifier: exactly 6 printable characters of UTF-8 text (no
// control character, not blanks only). Returns false (and sets an error)
// otherwise. Read from LAWDESK_OWNER by the program at start-up.
bool set_owner(std::string_view owner);

// What is wrong with an owner identifier, without showing it ("it has 8
// characters"); empty when it will do.
std::string owner_fault(std::string_view owner);
inline constexpr std::string_view kDefaultOwner = "LAWDSK";

// The memory, in bytes, that the pages of all open files share in the cache
// (whole 4 KiB pages; the least recently used go first). Returns false (and
// sets an error) outside kMinCacheBytes..kMaxCacheBytes. Read from
// LAWDESK_CACHE by the program at start-up.
inline constexpr std::uint64_t kMinCacheBytes = std::uint64_t{1} << 20;       // 1 MiB
inline constexpr std::uint64_t kDefaultCacheBytes = std::uint64_t{16} << 20;  // 16 MiB
inline constexpr std::uint64_t kMaxCacheBytes = std::uint64_t{64} << 30;      // 64 GiB
bool set_cache_bytes(std::uint64_t bytes);

// The key derivation (Argon2id passes and memory) for files created from now
// on; files keep theirs. The default is 2 passes over 16 MiB. Tests and
// benchmarks set cheaper parameters; the program never calls this.
void set_key_derivation(std::uint64_t passes, std::uint64_t memory_bytes);

// Reads every page of an open file and of its key files from the disk and
// compares what it finds with what their headers record (the digest of the
// pages, the count of records and of entries): false, with 36 or 38 and a
// message that the files are inconsistent, for a page replaced by an older
// image of itself, a page added or taken away, or a count that differs. For
// every operation that goes through whole files (export, import).
bool verify(File& f);

// Whether every file of an open data file (the data file and its key files)
// may be written: false, with 5 and the system's reason ("MEMBERS.DAT
// cannot be written: Permission denied"), when one may not. A file that may
// only be read opens, for the runs that only read; the program asks this at
// start-up of the files its forms write.
bool writable(File& f);

// Integrity check of the three files in the current directory; appends a
// readable report and returns true when all is sound.
bool check_files(std::string& report);

}  // namespace store
