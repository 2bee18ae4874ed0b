// The launcher's own exit codes. After a successful hand-over the process ends
// with whatever the runtime's entry method returns (any value); these are the
// codes the launcher decides itself, and the values LocateAndLoadRuntime
// reports to its caller.
#pragma once

namespace launcher {

enum ExitCode : int {
  // The runtime was found and loaded and its entry object made (only
  // LocateAndLoadRuntime returns it; the process then ends with the runtime's
  // status).
  RuntimeLoaded = 0,
  // No runtime framework was found (LocateAndLoadRuntime; the launcher shows
  // the missing-runtime alert and ends with RuntimeUnavailable).
  RuntimeNotFound = 3,
  // The runtime cannot be used: its executable did not load, registered no
  // EntryPoints class, init gave no object, or the entry method raised the
  // platform's exception. The missing-runtime alert was shown.
  RuntimeUnavailable = 4,
};

}  // namespace launcher
