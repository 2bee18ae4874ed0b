/*
 * Tests preferredLanguagesFromEnvironment against a table of environments, then fromEnvironment
 * and standardUserDefaults through the AppleLanguages key. The table covers the order: LANGUAGE
 * first, then the first non-empty of LC_ALL, LC_MESSAGES and LANG. It also covers removal of
 * charset and modifier, the skipping of C, POSIX and empty entries, the Chinese script forms in
 * any letter case, and the listing of a repeated language once. The last test changes the real
 * process environment with setenv and unsetenv and does not restore it.
 */
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::Environment;
using Languages = std::vector<std::string>;

// Each row carries its own description in `what`, which the failure message prints so that a
// failing row can be found.
TEST(PreferredLanguages, FromTheLocaleEnvironment) {
  struct Case {
    const char* what;
    Environment env;
    Languages expected;
  };
  const Case cases[] = {
      {"nothing set", {}, {}},
      {"LANGUAGE list first, then LANG", {{"LANGUAGE", "fi:sv"}, {"LANG", "de_CH.UTF-8"}}, {"fi", "sv", "de-CH"}},
      {"charset and modifier dropped", {{"LANG", "de_CH.UTF-8@euro"}}, {"de-CH"}},
      {"LC_ALL wins over LC_MESSAGES and LANG",
       {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "it_IT"}, {"LANG", "es_ES"}}, {"fr-FR"}},
      {"LC_MESSAGES wins over LANG", {{"LC_MESSAGES", "it_IT"}, {"LANG", "es_ES"}}, {"it-IT"}},
      {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "pt_BR.UTF-8"}}, {"pt-BR"}},
      {"C and POSIX skipped", {{"LANGUAGE", "C:POSIX:C.UTF-8"}, {"LANG", "C.UTF-8"}}, {}},
      {"C in LC_ALL still decides (no fall-through to LANG)", {{"LC_ALL", "C"}, {"LANG", "de_DE"}}, {}},
      {"empty list entries skipped", {{"LANGUAGE", "fi::sv:"}}, {"fi", "sv"}},
      {"simplified Chinese regions", {{"LANGUAGE", "zh_CN:zh_SG"}}, {"zh-Hans-CN", "zh-Hans-SG"}},
      {"traditional Chinese regions", {{"LANGUAGE", "zh_TW:zh_HK:zh_MO.UTF-8"}},
       {"zh-Hant-TW", "zh-Hant-HK", "zh-Hant-MO"}},
      {"the Chinese language in any case", {{"LANGUAGE", "ZH_TW:Zh_HK:zH_mo:ZH_CN.UTF-8:ZH_sg@x"}},
       {"zh-Hant-TW", "zh-Hant-HK", "zh-Hant-MO", "zh-Hans-CN", "zh-Hans-SG"}},
      {"upper-case Chinese from LANG", {{"LANG", "ZH_TW"}}, {"zh-Hant-TW"}},
      {"upper-case Chinese from LC_ALL", {{"LC_ALL", "ZH_CN.UTF-8"}}, {"zh-Hans-CN"}},
      {"Chinese without a region stays zh", {{"LANG", "zh"}}, {"zh"}},
      {"Chinese of another region keeps it", {{"LANG", "zh_MY"}}, {"zh-MY"}},
      {"a repeated language is listed once", {{"LANGUAGE", "de:de"}, {"LANG", "de"}}, {"de"}},
      {"plain codes kept as given", {{"LANGUAGE", "sv:EN"}}, {"sv", "EN"}},
  };
  // EXPECT rather than ASSERT, so every row is still checked after one fails.
  for (const auto& c : cases)
    EXPECT_EQ(platform::preferredLanguagesFromEnvironment(c.env), c.expected) << c.what;
}

TEST(UserDefaults, AppleLanguagesIsAnArrayOfStringsOrAbsent) {
  // The environment is a literal map here, so the process's own variables play no part.
  auto defaults = platform::UserDefaults::fromEnvironment({{"LANGUAGE", "fi:sv"}});
  const platform::Array* languages = defaults.arrayForKey("AppleLanguages");
  ASSERT_NE(languages, nullptr);
  ASSERT_EQ(languages->size(), 2u);
  EXPECT_EQ(*(*languages)[0].asString(), "fi");
  EXPECT_EQ(*(*languages)[1].asString(), "sv");

  // No value at all, rather than an empty array, when nothing is set.
  auto none = platform::UserDefaults::fromEnvironment({{"LANG", "C"}});
  // LANG=C maps to no language; a null objectForKey shows the key is absent rather than holding an
  // empty array.
  EXPECT_EQ(none.objectForKey("AppleLanguages"), nullptr);
  EXPECT_EQ(none.arrayForKey("AppleLanguages"), nullptr);
}

TEST(UserDefaults, ArrayForKeyRejectsOtherKinds) {
  // A string stored under AppleLanguages is found by objectForKey but refused by arrayForKey,
  // exactly like a missing key.
  platform::UserDefaults defaults(platform::Dictionary{{"AppleLanguages", platform::Value("de")}});
  EXPECT_NE(defaults.objectForKey("AppleLanguages"), nullptr);
  EXPECT_EQ(defaults.arrayForKey("AppleLanguages"), nullptr);
  EXPECT_EQ(defaults.arrayForKey("Missing"), nullptr);
}

TEST(UserDefaults, StandardDefaultsFollowTheProcessEnvironment) {
  // Clears the three variables so LANGUAGE alone decides; their earlier values are lost for the
  // rest of the process.
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(v);
  setenv("LANGUAGE", "nl:pl", 1);
  auto first = platform::UserDefaults::standardUserDefaults();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->arrayForKey("AppleLanguages"), nullptr);
  // at(0) throws instead of reading past the end if the array came back empty.
  EXPECT_EQ(*first->arrayForKey("AppleLanguages")->at(0).asString(), "nl");

  // Each call reads the environment anew.
  setenv("LANGUAGE", "tr", 1);
  // A different result after setenv shows that nothing was cached by the first call.
  auto second = platform::UserDefaults::standardUserDefaults();
  EXPECT_EQ(*second->arrayForKey("AppleLanguages")->at(0).asString(), "tr");
  unsetenv("LANGUAGE");
  // With LANGUAGE gone and the others already cleared, no locale name is left, so the key is
  // absent.
  EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages"), nullptr);
}

}  // namespace
