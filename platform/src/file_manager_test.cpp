/*
 * Tests the file-manager calls on items made in a scratch folder. Existence and kind are checked
 * through links. Permissions are read from the item itself but set on what a link points to.
 * Removal deletes files, links and whole trees while leaving untouched whatever a link inside them
 * points to, even outside the tree.
 */
#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/ScratchFolder.h"
#include "support/Files.h"

namespace platform {
namespace {


TEST(FileExists, FilesFoldersAndLinks) {
  vantortest::ScratchFolder dir;
  const std::string file = dir.write("file", "x");
  const std::string folder = dir.mkdirs("folder");
  const std::string linkToFolder = dir.symlink("folder", "linkToFolder");
  const std::string linkToFile = dir.symlink(file, "linkToFile");
  const std::string dangling = dir.symlink("nowhere", "dangling");
  const std::string chain = dir.symlink("linkToFolder", "chain");

  // `file + "/below"` fails because a file cannot hold entries. `chain` is a link to a link and
  // still counts as a folder, since stat follows every link in turn.
  struct {
    std::string path;
    bool exists;
    bool isDirectory;
  } cases[] = {
      {file, true, false},        {folder, true, true},      {linkToFolder, true, true},
      {linkToFile, true, false},  {dangling, false, false},  {chain, true, true},
      {dir / "missing", false, false}, {"", false, false}, {file + "/below", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Starting from the opposite of the expected kind proves that the call wrote the flag. It is
    // checked only when the item exists, because on failure the flag is left as it was.
    bool isDirectory = !c.isDirectory;
    EXPECT_EQ(fileExistsAtPath(c.path, &isDirectory), c.exists);
    if (c.exists) {
      EXPECT_EQ(isDirectory, c.isDirectory);
    }
    // The form without the out pointer must give the same answer.
    EXPECT_EQ(fileExistsAtPath(c.path), c.exists);
  }
}

TEST(Permissions, OfTheItemItselfAndSetThroughLinks) {
  vantortest::ScratchFolder dir;
  const std::string readable = dir.write("readable", "x", 0644);
  const std::string secret = dir.write("secret", "x", 0600);
  const std::string tool = dir.write("tool", "x", 0755);
  const std::string link = dir.symlink("secret", "link");
  ::chmod(tool.c_str(), 04755);

  EXPECT_EQ(posixPermissionsOfItemAtPath(readable), 0644u);
  EXPECT_EQ(posixPermissionsOfItemAtPath(secret), 0600u);
  EXPECT_EQ(posixPermissionsOfItemAtPath(tool), 04755u);  // special bits are kept
  // The link's own bits, not its target's.
  EXPECT_EQ(posixPermissionsOfItemAtPath(link), 0777u);
  EXPECT_EQ(posixPermissionsOfItemAtPath(dir / "missing"), std::nullopt);
  // lstat reads the dangling link's own bits, so it has permissions even though fileExistsAtPath
  // reports it missing.
  EXPECT_EQ(posixPermissionsOfItemAtPath(dir.symlink("nowhere", "dangling")), 0777u);

  // Setting goes through the link to the target.
  EXPECT_TRUE(setPosixPermissionsOfItemAtPath(0755, link));
  EXPECT_EQ(posixPermissionsOfItemAtPath(secret), 0755u);
  EXPECT_TRUE(setPosixPermissionsOfItemAtPath(0700, readable));
  EXPECT_EQ(posixPermissionsOfItemAtPath(readable), 0700u);
  EXPECT_FALSE(setPosixPermissionsOfItemAtPath(0755, dir / "missing"));
  EXPECT_FALSE(setPosixPermissionsOfItemAtPath(0755, ""));
}

TEST(Remove, FilesLinksAndTreesButNeverLinkTargets) {
  vantortest::ScratchFolder dir;
  vantortest::ScratchFolder outside;
  const std::string keep = outside.write("keep", "precious");
  const std::string keepDir = outside.mkdirs("keepdir");
  outside.write("keepdir/inside", "precious");

  // A tree with nested folders and links that lead out of it.
  dir.write("tree/a/b/c.txt", "x");
  // A read-only file is still removed, because unlink depends on the folder's permissions, not on
  // the file's.
  dir.write("tree/top.txt", "x", 0400);
  dir.mkdirs("tree/empty");
  dir.symlink(keep, "tree/a/linkToFile");
  dir.symlink(keepDir, "tree/linkToDir");
  // The tree holds links to a file and a folder outside it. Those are unlinked rather than
  // followed, so both targets must keep their contents.
  EXPECT_TRUE(removeItemAtPath(dir / "tree"));
  EXPECT_FALSE(fileExistsAtPath(dir / "tree"));
  EXPECT_EQ(vantortest::readFile(keep), "precious");
  EXPECT_TRUE(fileExistsAtPath(keepDir + "/inside"));

  // A link on its own: the link goes, the target stays.
  const std::string link = dir.symlink(keep, "link");
  EXPECT_TRUE(removeItemAtPath(link));
  // Checked with lstat here, because fileExistsAtPath would follow a leftover link to `keep` and
  // report true.
  EXPECT_EQ(posixPermissionsOfItemAtPath(link), std::nullopt);
  EXPECT_TRUE(fileExistsAtPath(keep));
  EXPECT_TRUE(removeItemAtPath(dir.symlink("nowhere", "dangling")));

  EXPECT_TRUE(removeItemAtPath(dir.write("plain", "x")));
  EXPECT_FALSE(fileExistsAtPath(dir / "plain"));
  // A second removal fails because lstat finds nothing.
  EXPECT_FALSE(removeItemAtPath(dir / "plain"));
  EXPECT_FALSE(removeItemAtPath(""));
}

}  // namespace
}  // namespace platform
