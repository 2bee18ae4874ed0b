// The launcher's GUI part (see MissingRuntimeAlert.h) carried inside the
// launcher's own executable, so that a launcher installed as a single file
// still shows a real alert window.
#pragma once

// Loads the embedded GUI part from memory (an anonymous memory file, never
// the disk) with RTLD_NOW | RTLD_LOCAL and returns the loader's handle, or
// null when it cannot be loaded (no memory file, /proc not mounted, a
// library the window system needs is missing). The module stays loaded for
// the rest of the process. The bytes sit in a section of the executable's
// file that is never mapped, so they cost a start that shows no alert
// nothing; they are read from /proc/self/exe only when this is called.
void* loadEmbeddedAlertModule();
