#include <cstdio>

#include "app/version.h"

int main() {
  std::printf("%s %s\n", app::kProgramName, app::kVersion);
  return 0;
}
