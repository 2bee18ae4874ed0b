// Property lists written and read through libplist, XML and binary, and the
// files that must be refused.
#include "platform/value.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <sys/stat.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <unistd.h>

#include "HostilePlists.h"
#include "support/ScratchFolder.h"
#include "support/Files.h"

namespace platform {
namespace {


// One value of every kind. The integers include INT64_MIN, stored by libplist as unsigned bits.
// The text mixes multi-byte characters with characters XML must escape. The data starts with a
// zero byte, and the list nests an empty array and a dictionary.
const Dictionary kEveryKind{
    {"yes", true},
    {"no", false},
    {"zero", 0},
    {"negative", -42},
    {"big", std::int64_t{1} << 40},
    {"lowest", std::int64_t{INT64_MIN}},
    {"real", 2.5},
    {"text", "Brenmoor Vantor \xc3\xa9\xe2\x82\xac <&> \"quoted\""},
    {"empty", ""},
    {"data", Data{0x00, 0xff, 0x10, 0x80}},
    {"list", Array{Value("a"), Value(1), Value(Array{}), Value(Dictionary{{"k", "v"}})}},
    {"nested", Dictionary{{"inner", Dictionary{{"deep", true}}}}},
};

// Every kind must come back as the same kind and value after being written as XML and read back.
TEST(PropertyList, XmlRoundTripOfEveryKind) {
  vantortest::ScratchFolder dir;
  const std::string path = dir / "all.plist";
  ASSERT_TRUE(writePropertyListXml(kEveryKind, path));
  const std::string text = vantortest::readFile(path);
  // rfind with position 0 only matches at the start, so this checks the file opens with the XML
  // declaration.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
  EXPECT_NE(text.find("<key>negative</key>"), std::string::npos);
  // The negative integer must be printed signed, not as its unsigned 64-bit form.
  EXPECT_NE(text.find("<integer>-42</integer>"), std::string::npos);
  const auto back = readPropertyListDictionary(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, kEveryKind);
}

TEST(PropertyList, WritingReplacesTheFile) {
  vantortest::ScratchFolder dir;
  // The file is pre-filled with 10000 bytes, so a write that failed to truncate would leave
  // trailing 'x' bytes and the read would fail.
  const std::string path = dir.write("p.plist", std::string(10000, 'x'));
  ASSERT_TRUE(writePropertyListXml({{"a", "b"}}, path));
  EXPECT_EQ(readPropertyListDictionary(path), (Dictionary{{"a", "b"}}));
  // The writer creates no folders: a missing parent makes the stream fail and the call return
  // false.
  EXPECT_FALSE(writePropertyListXml({{"a", "b"}}, dir / "no/such/folder/p.plist"));
}

TEST(PropertyList, ReadsHandWrittenXmlAsToolsWriteIt) {
  vantortest::ScratchFolder dir;
  // Written in the layout such files carry, with the DOCTYPE line and tab indentation.
  const std::string path = dir.write("SystemVersion.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>ProductName</key>
	<string>Mac OS X</string>
	<key>ProductVersion</key>
	<string>10.6.8</string>
	<key>Flag</key>
	<true/>
	<key>Count</key>
	<integer>3</integer>
</dict>
</plist>
)");
  EXPECT_EQ(readPropertyListDictionary(path),
            (Dictionary{{"ProductName", "Mac OS X"}, {"ProductVersion", "10.6.8"}, {"Flag", true},
                        {"Count", 3}}));
}

// The file is built by libplist directly, because writePropertyListXml only writes XML; this
// exercises the reader's binary path on its own.
TEST(PropertyList, ReadsBinary) {
  vantortest::ScratchFolder dir;
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleVersion", plist_new_string("3.1.0.488"));
  plist_dict_set_item(root, "Enabled", plist_new_bool(1));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_uint(7));
  plist_dict_set_item(root, "List", list);
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  plist_free(root);
  ASSERT_NE(bin, nullptr);
  const std::string path = dir / "bin.plist";
  std::ofstream(path, std::ios::binary).write(bin, length);
  plist_to_bin_free(bin);
  // Confirms the bplist00 header, so the binary reader, not the XML one, is tested.
  ASSERT_EQ(vantortest::readFile(path).rfind("bplist00", 0), 0u);

  EXPECT_EQ(readPropertyListDictionary(path),
            (Dictionary{{"CFBundleVersion", "3.1.0.488"}, {"Enabled", true}, {"List", Array{7}}}));
}

TEST(PropertyList, RefusesWhatIsNotADictionaryFile) {
  vantortest::ScratchFolder dir;
  // The entries fail at different stages: the empty file before parsing, text and truncated files
  // in the parser, and a valid array or string root at the dictionary check.
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"text", "CFBundleVersion = 3.1.0.488"},
      {"truncatedXml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"},
      {"truncatedBinary", std::string("bplist00\xd1\x01\x02", 11)},
      {"topLevelArray", "<plist version=\"1.0\"><array><string>a</string></array></plist>"},
      {"topLevelString", "<plist version=\"1.0\"><string>a</string></plist>"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readPropertyListDictionary(dir.write(name, bytes)), std::nullopt);
  }
  EXPECT_EQ(readPropertyListDictionary(dir / "missing"), std::nullopt);
  // A folder, like a missing path, is refused by the file read before any parsing.
  EXPECT_EQ(readPropertyListDictionary(dir.path()), std::nullopt);  // a folder
}

// A binary Info.plist (found by fuzzing) with NUL bytes inside a key:
// libplist reads it, then aborts the process with an assertion when the key
// is asked for, so the reader must refuse the file before walking it.
TEST(PropertyList, RefusesKeysHoldingANulCharacter) {
  vantortest::ScratchFolder dir;
  // The length is given explicitly because the literal holds NUL bytes, which would otherwise end
  // the string early.
  const std::string bytes(
      "\x62\x70\x6c\x69\x73\x74\x30\x30\xd7\x01\x03\x05\x07\x09\x0b\x0d"
      "\x02\x04\x06\x08\x0a\x0c\x0e\x5f\x10\x12\x43\x46\x42\x75\x6e\x64"
      "\x6c\x65\x45\x78\x65\x63\x75\x74\x61\x62\x6c\x65\x5c\x62\x6f\x6f"
      "\x74\x73\x74\x72\x61\x70\x70\x65\x72\x5f\x10\x12\x43\x46\x3c\x21"
      "\x2d\x2d\x6c\x65\x49\x64\x65\x6e\x74\x69\x66\x69\x65\x72\x5f\x10"
      "\x22\x63\x6f\x6d\x2e\x62\x72\x05\x00\x6d\x6f\x6f\x72\x2e\x76\x61"
      "\x6e\x74\x6f\x72\x2e\x69\x10\x13\x43\x46\x42\x75\x6e\x64\x6c\x65"
      "\x50\x61\x63\x6b\x61\x67\x65\x54\x79\x70\x65\x54\x41\x50\x50\x4c"
      "\x5f\x10\x0f\x43\x46\x00\x00\x00\x2f\x6c\x65\x56\x65\x72\x73\x69"
      "\x6f\x6e\x57\x32\x2e\x30\x2e\x30\x2e\x31\x5f\x10\x16\x4c\x53\x4d"
      "\x69\x6e\x69\x6d\x75\x6d\x53\x79\x73\x74\x65\x6d\x56\x65\x46\x00"
      "\x00\x00\x2f\x6c\x65\x56\x65\x72\x73\x69\x6f\x6e\x57\x32\x2e\x30"
      "\x2e\x30\x2e\x31\x5f\x10\x16\x4c\x53\x4d\x69\x6e\x69\x6d\x75\x6d"
      "\x53\x79\x73\x74\x65\x6d\x56\x65\x72\x73\x69\x6f\x6e\x54\x31\x30"
      "\x2e\x36\x5f\x10\x10\x43\x46\x42\x75\x6e\x64\x75\x65\x9c\x64\x65"
      "\x6e\x74\x69\x66\x69\x5d\x4e\x53\x41\x70\x70\x6c\x69\x63\x61\x74"
      "\x69\x6f\x6e\x00\x08\x00\x17\x00\x2c\x00\x39\x00\x4e\x00\x73\x00"
      "\x80\x00\x8f\x00\xa5\x00\xaa\x00\xbc\x00\xc4\x00\xdd\x00\xe2\x00"
      "\xf5\x00\x00\x00\x00\x00\x00\x02\x01\x00\x00\x00\x00\x00\x00\x00"
      "\x0f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01"
      "\x03",
      321);
  // Reaching this check at all shows the process was not aborted.
  EXPECT_EQ(readPropertyListDictionary(dir.write("Info.plist", bytes)), std::nullopt);
}

// ---- Bounds ------------------------------------------------------------------

using namespace hostileplist;

// {"a": [[[ ... "x" ... ]]]} as a value, `levels` deep.
Value deepValue(std::size_t levels) {
  Value v("x");
  // levels counts the dictionary and the innermost string too, so levels - 2 arrays are wrapped.
  // For 5 that gives dict, three arrays and "x".
  for (std::size_t i = 0; i + 2 < levels; ++i) v = Value(Array{v});
  return v;
}

TEST(PropertyList, BoundsOfDepthNodesAndExpansion) {
  vantortest::ScratchFolder dir;
  // The bounds are the reader's own constants, so the cases follow any change to them.
  const std::size_t depth = kPropertyListMaxDepth;
  const std::size_t nodes = static_cast<std::size_t>(kPropertyListMaxNodes);
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"XML at the depth bound", deepXml(depth), true},
      {"XML one level deeper", deepXml(depth + 1), false},
      {"XML 50,000 levels", deepXml(50000), false},
      {"binary at the depth bound", deepBinary(depth), true},
      {"binary one level deeper", deepBinary(depth + 1), false},
      {"binary 100,000 levels", deepBinary(100000), false},
      {"XML at the node bound", wideXml(nodes), true},
      {"XML one node more", wideXml(nodes + 1), false},
      {"XML dictionary at the node bound", wideDictXml((nodes - 1) / 2), true},
      {"binary at the node bound, one object referenced throughout", wideBinary(nodes), true},
      {"binary one node more", wideBinary(nodes + 1), false},
      {"binary doubling references, 10 levels", doublingBinary(10), true},
      {"binary doubling references, 22 levels (229 bytes, 8 million nodes)", doublingBinary(22), false},
      {"binary doubling references, 60 levels", doublingBinary(60), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dict = readPropertyListDictionary(dir.write("Info.plist", c.bytes));
    EXPECT_EQ(dict.has_value(), c.accepted);
  }
  // What is accepted is read whole.
  EXPECT_EQ(readPropertyListDictionary(dir.write("deep.plist", deepBinary(depth))),
            (Dictionary{{"a", deepValue(depth)}}));
  EXPECT_EQ(readPropertyListDictionary(dir.write("deep.plist", deepXml(depth))),
            (Dictionary{{"a", deepValue(depth)}}));
  Value doubled("x");
  // Ten doublings give an array tree with 1024 copies of "x" at its leaves; the binary file stores
  // the shared objects once and the reader must expand them all.
  for (int i = 0; i < 10; ++i) doubled = Value(Array{doubled, doubled});
  EXPECT_EQ(readPropertyListDictionary(dir.write("doubled.plist", doublingBinary(10))),
            (Dictionary{{"a", doubled}}));
}

// Tags in comments, CDATA sections and the document type nest nothing: a
// file at the depth bound full of them is read, and what they hold is text.
TEST(PropertyList, TagsThatAreTextDoNotCountTowardsTheDepth) {
  vantortest::ScratchFolder dir;
  std::string noise = "<!-- ";
  // Five hundred <array> tags inside one comment: counted as nesting, they would push a file
  // already at the depth bound over it.
  for (int i = 0; i < 500; ++i) noise += "<array>";
  noise += " -->";
  std::string xml = deepXml(kPropertyListMaxDepth);
  // The DOCTYPE and noise go before <plist, in the prolog; a second copy goes inside the
  // dictionary.
  xml.insert(xml.find("<plist"), "<!DOCTYPE plist [ <!ELEMENT array (array)*> ]>" + noise);
  // The CDATA text must come back verbatim as the string under "c", tags included.
  xml.insert(xml.find("<key>a</key>"), noise + "<key>c</key><string><![CDATA[<array><array></dict>]]></string>");
  EXPECT_EQ(readPropertyListDictionary(dir.write("noisy.plist", xml)),
            (Dictionary{{"a", deepValue(kPropertyListMaxDepth)}, {"c", "<array><array></dict>"}}));
}

TEST(PropertyList, BoundOfTheExpandedStringsOfABinaryFile) {
  vantortest::ScratchFolder dir;
  // One string of a fifth of the bound, referenced 5 and then 6 times.
  const std::string big(static_cast<std::size_t>(kPropertyListMaxExpandedBytes / 5), 's');
  // Stored once in the file, the string is counted once per reference; six references exceed the
  // bound by a fifth.
  for (const std::size_t copies : {5, 6}) {
    SCOPED_TRACE(copies);
    BinaryPlist b;
    const std::uint32_t s = b.string(big);
    const std::uint32_t list = b.array(std::vector<std::uint32_t>(copies, s));
    // The BinaryPlist helpers return object indices, and file() writes the complete binary with
    // the given root.
    const auto dict = readPropertyListDictionary(dir.write("Info.plist", b.file(b.dict({{b.string("a"), list}}))));
    ASSERT_EQ(dict.has_value(), copies == 5);
    if (dict) {
      EXPECT_EQ(dict->at("a").asArray()->size(), copies);
    }
  }
}

TEST(PropertyList, BoundOfTheFileSize) {
  vantortest::ScratchFolder dir;
  const std::string head = "<plist version=\"1.0\"><dict><key>a</key><string>";
  const std::string tail = "</string></dict></plist>";
  // Chosen so the file is exactly kPropertyListMaxFileBytes long; the second file is one byte
  // longer.
  const std::size_t fill = kPropertyListMaxFileBytes - head.size() - tail.size();
  const auto atBound = readPropertyListDictionary(dir.write("at.plist", head + std::string(fill, 'v') + tail));
  ASSERT_TRUE(atBound.has_value());
  EXPECT_EQ(atBound->at("a").asString()->size(), fill);
  EXPECT_EQ(readPropertyListDictionary(dir.write("over.plist", head + std::string(fill + 1, 'v') + tail)),
            std::nullopt);
}

TEST(PropertyList, RefusesBrokenBinaryStructure) {
  vantortest::ScratchFolder dir;
  const std::string sound = deepBinary(3);
  // The unedited file must be accepted first, so each refusal below comes from its edit alone.
  ASSERT_TRUE(readPropertyListDictionary(dir.write("sound", sound)).has_value());

  // An array that holds itself, and two arrays that hold each other.
  BinaryPlist self;
  const std::uint32_t loop = self.array({0});
  // An object's index is known only once it is added, so the array is created with a placeholder
  // reference and then pointed at itself.
  self.replace(loop, BinaryPlist::arrayOf({loop}));
  const std::string selfLoop = self.file(self.dict({{self.string("a"), loop}}));
  BinaryPlist pair;
  const std::uint32_t first = pair.array({0});
  const std::uint32_t second = pair.array({first});
  pair.replace(first, BinaryPlist::arrayOf({second}));
  const std::string pairLoop = pair.file(pair.dict({{pair.string("a"), first}}));
  // A reference past the last object.
  BinaryPlist past;
  const std::string pastEnd = past.file(past.dict({{past.string("a"), 7}}));

  std::string badRefSize = sound;
  // The last 32 bytes of a binary property list are its trailer. Counting from the end, byte 25 is
  // the object reference size, byte 9 the lowest byte of the big-endian root index, and byte 2 the
  // second-lowest byte of the offset table's position.
  badRefSize[badRefSize.size() - 25] = '\x09';
  std::string rootOutside = sound;
  rootOutside[rootOutside.size() - 9] = '\x7f';
  std::string tableOutside = sound;
  tableOutside[tableOutside.size() - 2] = '\x7f';
  const std::pair<const char*, std::string> files[] = {
      {"an array holding itself", selfLoop},
      {"two arrays holding each other", pairLoop},
      {"a reference past the last object", pastEnd},
      {"a reference size of 9 bytes", badRefSize},
      {"the root past the last object", rootOutside},
      {"the offset table past the end", tableOutside},
      {"the trailer cut off", sound.substr(0, sound.size() - 1)},
      {"only the header", "bplist00"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readPropertyListDictionary(dir.write("broken", bytes)), std::nullopt);
  }
}

// Special files in place of a property list: each is refused at once. A
// reader that opened the FIFO waiting for a writer would never come back, so
// the read runs aside and a stuck one is released by opening the other end.
TEST(PropertyList, RefusesSpecialFilesWithoutBlocking) {
  vantortest::ScratchFolder dir;
  const std::string fifo = dir / "fifo.plist";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  dir.symlink(fifo, "link-to-fifo.plist");
  dir.mkdirs("folder.plist");
  for (const char* name : {"fifo.plist", "link-to-fifo.plist", "folder.plist"}) {
    SCOPED_TRACE(name);
    // The read runs on another thread so the test can notice a blocking one; the lambda captures
    // by reference and is always waited for before the loop moves on.
    auto read = std::async(std::launch::async, [&] { return readPropertyListDictionary(dir / name); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Opening the write end without blocking releases a reader stuck in open on this FIFO;
      // read.wait() then lets its thread finish before `name` changes.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      read.wait();
      if (writer >= 0) close(writer);
      ADD_FAILURE() << "the read blocked";
      continue;
    }
    EXPECT_EQ(read.get(), std::nullopt);
  }
  // /dev/zero is a character device whose reads never end, so it must be refused by its kind, not
  // by reading it.
  EXPECT_EQ(readPropertyListDictionary("/dev/zero"), std::nullopt);
}

TEST(Value, AccessorsAnswerOnlyForTheirKind) {
  const Value s("text");
  EXPECT_NE(s.asString(), nullptr);
  EXPECT_EQ(s.asInteger(), nullptr);
  EXPECT_EQ(s.asBool(), nullptr);
  const Value none;
  EXPECT_TRUE(none.isNone());
  EXPECT_EQ(none.asString(), nullptr);
  // Integers and booleans stay apart, also in comparisons.
  EXPECT_FALSE(Value(1) == Value(true));
  EXPECT_EQ(*Value(std::int64_t{5}).asInteger(), 5);
}

}  // namespace
}  // namespace platform
