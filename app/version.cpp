// The program's name and version, shown by --version and the about page.
namespace app {
extern const char kProgramName[] = "LAWMAKER DESK";
extern const char kVersion[] = "1.1";
}  // namespace app
