// Shared objects carried inside a program's own executable file, loaded only
// when they are needed: the way a program that must start without the window
// system still travels as one file with its GUI part.
//
// The bytes sit in a section of the executable's file that is never mapped
// (no "a" flag: in no segment the loader maps), so they cost a start that does
// not load them nothing. vantor_carry_module (platform/CMakeLists.txt) puts
// a built module there.
#pragma once

#include <string>

namespace platform {

// Reads the section `sectionName` of the running executable's file
// (/proc/self/exe) into an anonymous memory file (never the disk: nothing is
// left behind, and no other user can swap the file between the write and
// the load) and dlopens it with `dlopenFlags`. Returns the loader's handle;
// the module stays loaded for the rest of the process. Returns null when the
// section is missing or larger than 64 MiB, the file's headers do not hold
// together, /proc is not mounted, no memory file can be made, or the loader
// refuses the module (a library it needs is missing); `error`, when given,
// then says which.
void* loadEmbeddedModule(const std::string& sectionName, const std::string& memoryFileName, int dlopenFlags,
                         std::string* error = nullptr);

}  // namespace platform
