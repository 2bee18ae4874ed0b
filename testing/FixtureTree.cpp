/*
 * Builds fixture trees on the host: framework and app bundles, relative symlinks and XML property
 * lists. The anonymous helpers do the filesystem work, and each reports failure as
 * std::runtime_error carrying the path and the system message. writeDict and writeValue recurse
 * over a platform::Dictionary to emit tab-indented plist XML. installFramework and makeAppBundle
 * first clear their target, then create folders, copy executables and lay links, then merge caller
 * keys over the default Info.plist keys and write the plist last. installFramework places an app
 * bundle inside the framework by calling makeAppBundle.
 */
#include "FixtureTree.h"
#include "support/Files.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace harness {

namespace {

// Creates every missing folder above path; a bare file name has an empty parent, so nothing is
// created.
void ensureParent(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw std::runtime_error("cannot create " + parent.string() + ": " + ec.message());
}

// remove_all deletes a file, a link (not its target) or a whole folder, and a path that does not
// exist is not an error, so callers can clear a target without checking first.
void removeAnything(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) throw std::runtime_error("cannot remove " + path + ": " + ec.message());
}

// create_symlink fails when the link name already exists, so any old entry is removed first. The
// target is stored as given, and a relative one resolves against the link's own folder: "1.0"
// stored at Versions/Current points to Versions/1.0.
void makeLink(const std::string& target, const std::string& link) {
  removeAnything(link);
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  if (ec) throw std::runtime_error("cannot link " + link + ": " + ec.message());
}

// Escapes only the three characters that matter in element text; quotes pass through unchanged,
// which the test's round trip of "c" and 'd' relies on.
std::string escapeXml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Standard base64: each 3 bytes become 4 characters, and a last 1 or 2 bytes are padded with "=="
// or "=". For the test's 5 bytes, the loop encodes bytes 0-2 and stops at i = 3; then i + 2 == 5
// takes the second branch, adding 3 characters and one '=', 8 in all.
std::string base64(const platform::Data& data) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i + 1 == data.size()) {
    const unsigned v = data[i] << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

void writeValue(std::ostringstream& o, const platform::Value& v, int depth);

void writeDict(std::ostringstream& o, const platform::Dictionary& d, int depth) {
  // Keys sit one tab deeper than the dict tags, and values are written at depth + 1 to match them.
  const std::string pad(static_cast<std::size_t>(depth), '\t');
  // An empty dictionary becomes the self-closing <dict/>, which libplist reads back as a
  // dictionary of size 0.
  if (d.empty()) {
    o << pad << "<dict/>\n";
    return;
  }
  o << pad << "<dict>\n";
  for (const auto& [k, v] : d) {
    o << pad << "\t<key>" << escapeXml(k) << "</key>\n";
    writeValue(o, v, depth + 1);
  }
  o << pad << "</dict>\n";
}

// Each accessor is tried in turn, and the first that returns non-null decides the element written.
void writeValue(std::ostringstream& o, const platform::Value& v, int depth) {
  const std::string pad(static_cast<std::size_t>(depth), '\t');
  if (const bool* b = v.asBool()) {
    o << pad << (*b ? "<true/>" : "<false/>") << "\n";
  } else if (const std::int64_t* i = v.asInteger()) {
    o << pad << "<integer>" << *i << "</integer>\n";
  } else if (const double* r = v.asReal()) {
    char buf[64];
    // %.17g prints enough significant digits for any double to read back as the same value; 2.5
    // prints as 2.5.
    std::snprintf(buf, sizeof buf, "%.17g", *r);
    o << pad << "<real>" << buf << "</real>\n";
  } else if (const std::string* s = v.asString()) {
    o << pad << "<string>" << escapeXml(*s) << "</string>\n";
  } else if (const platform::Data* d = v.asData()) {
    o << pad << "<data>" << base64(*d) << "</data>\n";
  } else if (const platform::Array* a = v.asArray()) {
    if (a->empty()) {
      o << pad << "<array/>\n";
      return;
    }
    o << pad << "<array>\n";
    for (const auto& e : *a) writeValue(o, e, depth + 1);
    o << pad << "</array>\n";
  } else if (const platform::Dictionary* d = v.asDictionary()) {
    // The nested dictionary keeps this depth because the caller already added a level for it.
    writeDict(o, *d, depth);
  } else {
    // A property list has no null; an empty string is the nearest thing.
    o << pad << "<string></string>\n";
  }
}

}  // namespace

// Parent folders are made and any old entry at to is removed, since fs::copy fails on an existing
// file. copy_symlinks copies links as links instead of following them, and recursive brings a
// folder's whole contents.
void copyPath(const std::string& from, const std::string& to) {
  ensureParent(to);
  removeAnything(to);
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) throw std::runtime_error("cannot copy " + from + " to " + to + ": " + ec.message());
}

std::string plistXml(const platform::Dictionary& dict) {
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
       "<plist version=\"1.0\">\n";
  writeDict(o, dict, 0);
  o << "</plist>\n";
  return o.str();
}

void writePlist(const std::string& path, const platform::Dictionary& dict) {
  vantortest::writeFile(path, plistXml(dict));
}

std::string installFramework(const std::string& libraryDir, const std::string& bundleVersion,
                             const FrameworkOptions& options) {
  const std::string fw = libraryDir + "/Frameworks/" + kFrameworkName;
  // An earlier framework, whether file or folder, is deleted first so that variants can replace
  // one another.
  removeAnything(fw);
  if (options.plainFile) {
    vantortest::writeFile(fw, "not a bundle\n");
    return fw;
  }
  const std::string versionDir = fw + "/Versions/1.0";
  std::string resources;
  // Versioned: the real Resources lives under Versions/1.0 and is reached through two relative
  // links, made after the folders exist. Flat: Versions/1.0 is still created, because the
  // executable and the installer bundle go there.
  if (options.layout == FrameworkOptions::Layout::Versioned) {
    resources = versionDir + "/Resources";
    fs::create_directories(resources);
    makeLink("1.0", fw + "/Versions/Current");
    makeLink("Versions/Current/Resources", fw + "/Resources");
  } else {
    resources = fw + "/Resources";
    fs::create_directories(resources);
    fs::create_directories(versionDir);
  }

  platform::Dictionary info = {
      {"CFBundleIdentifier", "com.brenmoor.vantor"},
      {"CFBundleName", "Brenmoor Vantor"},
      {"CFBundlePackageType", "FMWK"},
      {"CFBundleInfoDictionaryVersion", "6.0"},
  };
  if (options.bundleVersionKey) info["CFBundleVersion"] = bundleVersion;

  if (!options.runtimeExecutable.empty()) {
    copyPath(options.runtimeExecutable, versionDir + "/" + kRuntimeExecutableName);
    info["CFBundleExecutable"] = kRuntimeExecutableName;
    // Only the versioned layout gets a top-level link to the executable through Versions/Current.
    if (options.layout == FrameworkOptions::Layout::Versioned)
      makeLink(std::string("Versions/Current/") + kRuntimeExecutableName,
               fw + "/" + kRuntimeExecutableName);
  }
  if (!options.appInstaller.empty()) {
    AppBundleOptions app;
    app.executableName = kAppInstallerExecutableName;
    app.info["CFBundleIdentifier"] = "com.brenmoor.vantor.appinstaller";
    app.info["CFBundleVersion"] = bundleVersion;
    makeAppBundle(versionDir, kAppInstallerBundleName, options.appInstaller, app);
  }
  // Applied last, so caller keys override every default, CFBundleVersion included.
  for (const auto& [k, v] : options.extraInfo) info[k] = v;
  if (options.infoPlist) writePlist(resources + "/Info.plist", info);
  return fw;
}

std::string installSampleFramework(const std::string& libraryDir, const std::string& sampleFramework,
                                   const std::string& bundleVersion) {
  const std::string fw = libraryDir + "/Frameworks/" + kFrameworkName;
  copyPath(sampleFramework, fw);
  // Replaces the sample's Info.plist with these keys alone. The path assumes the sample uses the
  // versioned layout.
  writePlist(fw + "/Versions/1.0/Resources/Info.plist",
             {{"CFBundleExecutable", kRuntimeExecutableName},
              {"CFBundleIdentifier", "com.brenmoor.vantor.framework"},
              {"CFBundleName", "Brenmoor Vantor"},
              {"CFBundlePackageType", "FMWK"},
              {"CFBundleVersion", bundleVersion}});
  return fw;
}

void removeFramework(const std::string& libraryDir) {
  removeAnything(libraryDir + "/Frameworks/" + kFrameworkName);
}

std::string makeAppBundle(const std::string& parentDir, const std::string& bundleName,
                          const std::string& executable, const AppBundleOptions& options) {
  const std::string bundle = parentDir + "/" + bundleName;
  removeAnything(bundle);
  std::string name = bundleName;
  // Strips a trailing .app only when something remains: "Install Demo.app" gives "Install Demo",
  // while a bundle named just ".app" keeps its name.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
  const std::string exeName = options.executableName.empty() ? name : options.executableName;

  fs::create_directories(bundle + "/Contents/MacOS");
  fs::create_directories(bundle + "/Contents/Resources");
  copyPath(executable, bundle + "/Contents/MacOS/" + exeName);

  std::string identifier = "test.vantor.";
  // Every character other than a letter or digit becomes '-', so "Install Demo" gives
  // test.vantor.Install-Demo.
  for (char c : name) identifier += (std::isalnum(static_cast<unsigned char>(c)) ? c : '-');
  platform::Dictionary info = {
      {"CFBundleExecutable", exeName},
      {"CFBundleName", name},
      {"CFBundleIdentifier", identifier},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleVersion", "1.0"},
      {"CFBundleInfoDictionaryVersion", "6.0"},
  };
  for (const auto& [k, v] : options.info) info[k] = v;
  if (options.infoPlist) writePlist(bundle + "/Contents/Info.plist", info);
  // A resource may be a file or a folder; folders are copied with everything in them.
  for (const auto& [resName, source] : options.resources)
    copyPath(source, bundle + "/Contents/Resources/" + resName);
  return bundle;
}

}  // namespace harness
