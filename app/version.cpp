// The program's name and version, shown by --version and the about page.
// The build gives the version the project is declared with.
#ifndef LAWDESK_VERSION
#define LAWDESK_VERSION "0.0.0"
#endif

namespace app {
extern const char kProgramName[] = "LAWMAKER DESK";
extern const char kVersion[] = LAWDESK_VERSION;
}  // namespace app
