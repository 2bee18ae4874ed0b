/*
 * Builds the user defaults from the process's locale environment. standardUserDefaults copies
 * environ into an Environment map and hands it to fromEnvironment. That calls
 * preferredLanguagesFromEnvironment, which gathers the names in LANGUAGE and then the first set
 * one of LC_ALL, LC_MESSAGES and LANG. Each name becomes a language tag, and blanks and repeats
 * are dropped. The tags are stored as an array under AppleLanguages, only when there is at least
 * one; the lookups then answer from that stored dictionary. Nothing is cached, so every call to
 * standardUserDefaults reads the environment anew.
 */
#include "platform/user_defaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

// The process environment: an array of "NAME=value" strings ended by a null pointer.
extern char** environ;

namespace platform {
namespace {

// ll_CC.charset@modifier → ll-CC, with the Chinese regions given their script
// the way the Mac lists them. Empty for C, POSIX and empty names.
std::string languageFromLocaleName(const std::string& name) {
  // Cuts at the first '.' or '@', so "de_CH.UTF-8@euro" becomes "de_CH"; a name with neither is
  // kept whole.
  std::string base = name.substr(0, name.find_first_of(".@"));
  // "C.UTF-8" is cut down to "C" above, so it is skipped here as well.
  if (base.empty() || base == "C" || base == "POSIX") return {};
  std::string lang = base;
  std::string region;
  // Only the first '_' or '-' splits the name; any later underscores stay in the region and become
  // hyphens below.
  if (auto sep = base.find_first_of("_-"); sep != std::string::npos) {
    lang = base.substr(0, sep);
    region = base.substr(sep + 1);
  }
  // A name that begins with the separator, such as "_CH", has no language and is dropped.
  if (lang.empty()) return {};
  // Locale names are written in any case (ZH_TW, Zh_HK): the language is
  // recognised whatever its case, and the script form is the platform's.
  const auto upper = [](std::string t) {
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  // Only a two-letter region is mapped, so "zh" alone and "zh_MY" fall through to the general form
  // ("zh", "zh-MY"). For "Zh_hk", the upper-cased language is "ZH" and r is "HK", giving
  // "zh-Hant-HK".
  if (upper(lang) == "ZH" && region.size() == 2) {
    const std::string r = upper(region);
    if (r == "CN" || r == "SG") return "zh-Hans-" + r;
    if (r == "TW" || r == "HK" || r == "MO") return "zh-Hant-" + r;
  }
  // Outside the Chinese cases the letter case is kept as given: "sv_fi" becomes "sv-fi".
  std::replace(region.begin(), region.end(), '_', '-');
  return region.empty() ? lang : lang + "-" + region;
}

// An empty value counts as unset, so LC_ALL="" lets LC_MESSAGES or LANG decide.
const std::string* lookup(const Environment& env, const char* key) {
  auto it = env.find(key);
  return it == env.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

std::vector<std::string> preferredLanguagesFromEnvironment(const Environment& env) {
  std::vector<std::string> names;
  if (const std::string* list = lookup(env, "LANGUAGE")) {
    std::size_t start = 0;
    // The <= makes a trailing colon yield a final empty entry: "fi::sv:" gives "fi", "", "sv", "".
    // The empty ones are dropped later by languageFromLocaleName.
    while (start <= list->size()) {
      std::size_t end = list->find(':', start);
      if (end == std::string::npos) end = list->size();
      names.push_back(list->substr(start, end - start));
      start = end + 1;
    }
  }
  // The first non-empty variable ends the search even when its name maps to no language, so
  // LC_ALL=C hides LANG.
  for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const std::string* v = lookup(env, key)) {
      names.push_back(*v);
      break;
    }
  }

  std::vector<std::string> languages;
  for (const auto& name : names) {
    std::string lang = languageFromLocaleName(name);
    // Keeps each tag's first position, so LANGUAGE entries rank above the one from LC_ALL,
    // LC_MESSAGES or LANG.
    if (!lang.empty() && std::find(languages.begin(), languages.end(), lang) == languages.end())
      languages.push_back(std::move(lang));
  }
  return languages;
}

UserDefaults UserDefaults::fromEnvironment(const Environment& env) {
  Dictionary values;
  std::vector<std::string> languages = preferredLanguagesFromEnvironment(env);
  // With no languages the key is left out entirely rather than given an empty array.
  if (!languages.empty()) {
    Array array;
    for (auto& l : languages) array.emplace_back(std::move(l));
    values.emplace("AppleLanguages", Value(std::move(array)));
  }
  return UserDefaults(std::move(values));
}

std::shared_ptr<const UserDefaults> UserDefaults::standardUserDefaults() {
  Environment env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Entries without '=' are skipped, and emplace keeps the first of two entries with the same
    // name.
    if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return std::make_shared<const UserDefaults>(fromEnvironment(env));
}

const Value* UserDefaults::objectForKey(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

const Array* UserDefaults::arrayForKey(const std::string& key) const {
  const Value* v = objectForKey(key);
  // A missing key and a value of another kind both come back as null.
  return v ? v->asArray() : nullptr;
}

}  // namespace platform
