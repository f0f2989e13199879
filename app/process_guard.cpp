#include "app/process_guard.h"

#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace app {
namespace {

bool g_taken = false;
char* g_owner = nullptr;  // in locked memory; nullptr when not set

}  // namespace

void guard_process() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);

  g_taken = true;
  char* value = std::getenv("LAWDESK_OWNER");
  if (value == nullptr) return;
  const std::size_t n = std::strlen(value);
  if (sodium_init() >= 0) g_owner = static_cast<char*>(sodium_malloc(n + 1));
  if (g_owner == nullptr) {  // no locked memory to be had: the environment's copy serves
    g_owner = value;
    return;
  }
  std::memcpy(g_owner, value, n + 1);
  std::atexit([] { sodium_free(g_owner); });  // wiped as it is given back
  // The environment's copy is wiped where it lies, so that what the system
  // shows of the process's environment holds it no more.
  sodium_memzero(value, n);
  ::unsetenv("LAWDESK_OWNER");
}

const char* owner_setting() { return g_taken ? g_owner : std::getenv("LAWDESK_OWNER"); }

}  // namespace app
