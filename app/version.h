/*
 * Shares the name and version strings; their unknown length here rules out sizeof.
 */
#pragma once

namespace app {
extern const char kProgramName[];
extern const char kVersion[];
}  // namespace app
