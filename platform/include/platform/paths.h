// Search paths, home and temporary directories, and path-string operations.
// The domains map to the literal macOS folders: user ~/Library, local
// /Library, network /Network/Library, system /System/Library.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class SearchPathDirectory : unsigned {
  Library = 5,              // <domain>/Library
  CoreServices = 10,        // /System/Library/CoreServices (system domain only)
  ApplicationSupport = 14,  // <domain>/Library/Application Support
};

enum SearchPathDomainMask : unsigned {
  UserDomainMask = 1,
  LocalDomainMask = 2,
  NetworkDomainMask = 4,
  SystemDomainMask = 8,
  AllDomainsMask = 0x0ffff,
};

// The folders of `directory` in the domains of `mask`, in the order user,
// local, network, system (only the domains in the mask; a domain where the
// directory does not exist, such as CoreServices outside the system domain,
// gives nothing). With `expandTilde` false user paths keep a leading "~".
// The folders need not exist on disk.
std::vector<std::string> searchPathsForDirectoriesInDomains(SearchPathDirectory directory,
                                                            unsigned mask, bool expandTilde);

// The user's home: HOME when set and not empty, else the password database
// entry of the real user id; "/" when neither gives one.
std::string homeDirectory();

// The user's private temporary directory, with a trailing "/": TMPDIR when set
// and a directory; otherwise /tmp/vantor-<uid>/ created with mode 0700 and
// checked to be a real directory (not a link) owned by the user with no
// access for others. Returns the empty string when no such directory can be
// had (callers then fall back to the home directory).
std::string temporaryDirectory();

// A new folder that only the user can use, for the files of one run (the
// downloads): made by mkdtemp (mode 0700, name "<prefix>.XXXXXX") and checked
// to be a real directory owned by the user, in the first place that works of
//   1. TMPDIR, when set and safe: the folder and every folder above it owned
//      by the user or root and writable by nobody else unless sticky (in a
//      folder others may write, they could rename the run's folder away and
//      put one of their own under its name);
//   2. the private per-user folder /tmp/vantor-<uid> (see temporaryDirectory;
//      refused when another user made it first);
//   3. the home's Library/Caches (Library and Caches made 0700 when missing).
// Never TMPDIR or the home themselves. Returns the path with a trailing "/",
// or "" when none of them can be had. Remove it with
// removePrivateRunDirectory.
std::string makePrivateRunDirectory(const std::string& prefix);

// Removes the folder `dir` made by makePrivateRunDirectory with the entries
// directly in it (a link is removed, never followed; subfolders are left and
// then so is `dir`). True when `dir` is gone.
bool removePrivateRunDirectory(const std::string& dir);

// Path strings, with the rules of the platform's path operations:
// appendPathComponent("a", "b") is "a/b", "a/" + "b" is "a/b", "" + "b" is "b",
// and a component with several parts ("x/y") is appended as it is.
std::string appendPathComponent(const std::string& base, const std::string& component);
// "/a/b.c" gives "b.c"; "/a/b/" gives "b"; "/" gives "/".
std::string lastPathComponent(const std::string& path);
// "/a/b" gives "/a"; "a" gives ""; "/a" gives "/".
std::string deletingLastPathComponent(const std::string& path);
// The path with every symbolic link in it resolved, when it exists; the path
// unchanged when it cannot be resolved.
std::string resolvingSymlinksInPath(const std::string& path);

}  // namespace platform
