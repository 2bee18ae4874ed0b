// The fixture helpers: property lists that libplist reads back value for
// value, and framework and app bundles with the layout and links the system
// expects.
#include "FixtureTree.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder. scratch is declared before dir, so it is constructed
// first and dir can copy its path.
class FixtureTreeTest : public ::testing::Test {
 protected:
  // The dictionary of an XML plist as libplist reads it.
  plist_t readPlist(const std::string& path) {
    // Returns null when libplist cannot parse the text. A non-null result belongs to the caller,
    // who frees it with plist_free.
    const std::string xml = vantortest::readFile(path);
    plist_t p = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &p);
    return p;
  }
  std::string stringOf(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return "<none>";
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string out = s;
    // libplist hands back a malloc'd copy, which is released once the std::string holds its own.
    free(s);
    return out;
  }

  vantortest::ScratchFolder scratch;
  const std::string dir = scratch.path();
};

TEST_F(FixtureTreeTest, PlistXmlReadsBackThroughLibplist) {
  platform::Dictionary nested = {{"inner", "value"}};
  // Covers every value kind writeValue handles. It also covers characters escapeXml must escape,
  // quotes it leaves alone, non-ASCII UTF-8 bytes, an empty array and an empty dictionary.
  const platform::Dictionary d = {
      {"string", "a <b> & \"c\" 'd' \xc3\xa9"},
      {"empty", ""},
      {"yes", true},
      {"no", false},
      {"int", std::int64_t{-1234567890123}},
      {"real", 2.5},
      {"data", platform::Data{0x00, 0xff, 0x10, 0x20, 0x7f}},
      {"array", platform::Array{"one", 2, platform::Array{}}},
      {"dict", nested},
      {"emptyDict", platform::Dictionary{}},
  };
  harness::writePlist(dir + "/x.plist", d);
  plist_t p = readPlist(dir + "/x.plist");
  // On a parse failure the message prints the written XML.
  ASSERT_NE(p, nullptr) << vantortest::readFile(dir + "/x.plist");
  ASSERT_EQ(plist_get_node_type(p), PLIST_DICT);
  // Equal sizes show that no key was lost in the round trip.
  EXPECT_EQ(plist_dict_get_size(p), d.size());
  EXPECT_EQ(stringOf(p, "string"), "a <b> & \"c\" 'd' \xc3\xa9");
  EXPECT_EQ(stringOf(p, "empty"), "");
  uint8_t b = 0;
  plist_get_bool_val(plist_dict_get_item(p, "yes"), &b);
  EXPECT_EQ(b, 1);
  plist_get_bool_val(plist_dict_get_item(p, "no"), &b);
  EXPECT_EQ(b, 0);
  uint64_t i = 0;
  // The integer is read as unsigned and cast back; its two's-complement bits give the negative
  // value again.
  plist_get_uint_val(plist_dict_get_item(p, "int"), &i);
  EXPECT_EQ(static_cast<std::int64_t>(i), -1234567890123);
  double r = 0;
  plist_get_real_val(plist_dict_get_item(p, "real"), &r);
  EXPECT_EQ(r, 2.5);
  char* data = nullptr;
  uint64_t len = 0;
  plist_get_data_val(plist_dict_get_item(p, "data"), &data, &len);
  ASSERT_EQ(len, 5u);
  // Compared with an explicit length, because the data contains a zero byte.
  EXPECT_EQ(std::string(data, len), std::string("\x00\xff\x10\x20\x7f", 5));
  free(data);
  plist_t array = plist_dict_get_item(p, "array");
  ASSERT_EQ(plist_array_get_size(array), 3u);
  // The third element, an empty array written as <array/>, must still read back as an array.
  EXPECT_EQ(plist_get_node_type(plist_array_get_item(array, 2)), PLIST_ARRAY);
  EXPECT_EQ(stringOf(plist_dict_get_item(p, "dict"), "inner"), "value");
  EXPECT_EQ(plist_dict_get_size(plist_dict_get_item(p, "emptyDict")), 0u);
  plist_free(p);
}

TEST_F(FixtureTreeTest, VersionedFrameworkHasRelativeLinksAndItsPrograms) {
  // Mode 0755 makes the installer executable, so the copy can be checked for the execute bit.
  vantortest::writeFile(dir + "/installer", "#!/bin/sh\nexit 0\n", 0755);
  vantortest::writeFile(dir + "/runtime.so", "not really a library", 0644);
  harness::FrameworkOptions o;
  o.appInstaller = dir + "/installer";
  o.runtimeExecutable = dir + "/runtime.so";
  const std::string fw = harness::installFramework(dir + "/Library", "3.1.0.488", o);
  EXPECT_EQ(fw, dir + "/Library/Frameworks/Brenmoor Vantor.framework");

  // read_symlink returns the stored target, which shows that the links are relative and not
  // absolute host paths.
  EXPECT_EQ(fs::read_symlink(fw + "/Versions/Current"), "1.0");
  EXPECT_EQ(fs::read_symlink(fw + "/Resources"), "Versions/Current/Resources");
  // Read through the Resources link, which works only if both links resolve.
  plist_t info = readPlist(fw + "/Resources/Info.plist");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(stringOf(info, "CFBundleVersion"), "3.1.0.488");
  EXPECT_EQ(stringOf(info, "CFBundleExecutable"), "Brenmoor Vantor_64");
  plist_free(info);
  EXPECT_EQ(vantortest::readFile(fw + "/Versions/1.0/Brenmoor Vantor_64"), "not really a library");

  const std::string app = fw + "/Versions/1.0/Brenmoor Vantor Application Installer.app";
  const std::string exe = app + "/Contents/MacOS/Brenmoor Vantor Application Installer";
  // The installer must be a real file, not a link to the host file.
  EXPECT_FALSE(fs::is_symlink(exe));
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
  plist_t appInfo = readPlist(app + "/Contents/Info.plist");
  ASSERT_NE(appInfo, nullptr);
  EXPECT_EQ(stringOf(appInfo, "CFBundleExecutable"), "Brenmoor Vantor Application Installer");
  plist_free(appInfo);
}

TEST_F(FixtureTreeTest, FrameworkVariantsReplaceWhatWasThere) {
  const std::string lib = dir + "/Library";
  const std::string fw = lib + "/Frameworks/Brenmoor Vantor.framework";
  harness::FrameworkOptions o;

  o.plainFile = true;
  harness::installFramework(lib, "3.1.0.488", o);
  EXPECT_TRUE(fs::is_regular_file(fw));

  // Resets every option to its default. The install also replaces the previous one, here turning
  // the plain file into a folder.
  o = {};
  o.layout = harness::FrameworkOptions::Layout::Flat;
  o.extraInfo["CFBundleVersion"] = "9.9.9.9";  // extra keys win
  harness::installFramework(lib, "3.1.0.488", o);
  EXPECT_FALSE(fs::is_symlink(fw + "/Resources"));
  plist_t info = readPlist(fw + "/Resources/Info.plist");
  EXPECT_EQ(stringOf(info, "CFBundleVersion"), "9.9.9.9");
  plist_free(info);

  o = {};
  o.bundleVersionKey = false;
  harness::installFramework(lib, "3.1.0.488", o);
  info = readPlist(fw + "/Resources/Info.plist");
  ASSERT_NE(info, nullptr);
  // The key is absent rather than empty, while the other defaults are still written.
  EXPECT_EQ(stringOf(info, "CFBundleVersion"), "<none>");
  EXPECT_EQ(stringOf(info, "CFBundleName"), "Brenmoor Vantor");
  plist_free(info);

  o = {};
  o.infoPlist = false;
  harness::installFramework(lib, "3.1.0.488", o);
  // Resources exists even though no Info.plist was written.
  EXPECT_TRUE(fs::is_directory(fw + "/Resources"));
  EXPECT_FALSE(fs::exists(fw + "/Resources/Info.plist"));

  harness::removeFramework(lib);
  EXPECT_FALSE(fs::exists(fw));
}

TEST_F(FixtureTreeTest, AppBundleCopiesExecutableAndResources) {
  // The uncommon mode 0750 makes the permission check after the copy meaningful.
  vantortest::writeFile(dir + "/prog", "#!/bin/sh\n", 0750);
  vantortest::writeFile(dir + "/package/app.bin", "payload");
  vantortest::writeFile(dir + "/package/sub/more", "more");
  vantortest::writeFile(dir + "/Config.plist", harness::plistXml({}));
  harness::AppBundleOptions o;
  // One folder resource with a nested file, and one file resource.
  o.resources = {{"package", dir + "/package"}, {"Config.plist", dir + "/Config.plist"}};
  o.info["CFBundleVersion"] = "32.0.0.89";
  const std::string app = harness::makeAppBundle(dir + "/Applications", "Install Demo.app",
                                                 dir + "/prog", o);
  EXPECT_EQ(app, dir + "/Applications/Install Demo.app");
  const std::string exe = app + "/Contents/MacOS/Install Demo";
  EXPECT_FALSE(fs::is_symlink(exe));
  struct stat st;
  ASSERT_EQ(stat(exe.c_str(), &st), 0);
  // The copy kept the source's permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_EQ(vantortest::readFile(app + "/Contents/Resources/package/sub/more"), "more");
  EXPECT_TRUE(fs::exists(app + "/Contents/Resources/Config.plist"));

  plist_t info = readPlist(app + "/Contents/Info.plist");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(stringOf(info, "CFBundleExecutable"), "Install Demo");
  EXPECT_EQ(stringOf(info, "CFBundleName"), "Install Demo");
  EXPECT_EQ(stringOf(info, "CFBundlePackageType"), "APPL");
  EXPECT_EQ(stringOf(info, "CFBundleVersion"), "32.0.0.89");
  plist_free(info);

  harness::AppBundleOptions named;
  named.executableName = "launcher";
  named.infoPlist = false;
  // An explicit executable name replaces the one derived from the bundle name, and no Info.plist
  // is written.
  harness::makeAppBundle(dir + "/Applications", "Demo.app", dir + "/prog", named);
  EXPECT_TRUE(fs::exists(dir + "/Applications/Demo.app/Contents/MacOS/launcher"));
  EXPECT_TRUE(fs::is_directory(dir + "/Applications/Demo.app/Contents/Resources"));
  EXPECT_FALSE(fs::exists(dir + "/Applications/Demo.app/Contents/Info.plist"));
}

}  // namespace
