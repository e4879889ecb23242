/*
 * Exercises replacing and copying files on a real file system. A write goes through a scratch file
 * beside the target, so the tests look for the new content, for the old file intact after a
 * failure, and for no scratch file left behind. The fixture gives each test an empty folder of its
 * own, and Names() lists it to show leftovers. Links, names near the length limit, a check before
 * the replace, special files and a full file system are the hard cases.
 */
#include "kt/base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "kt/base/private_network.h"

namespace fs = std::filesystem;

namespace kt {
namespace {

constexpr const char* kInNamespace = "KT_FILES_TEST_IN_NAMESPACE";

// A file that cannot be opened reads as an empty string, just like an empty file, so comparisons
// need content that is not empty.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep simultaneous runs from sharing a folder. The removal
    // below clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() /
            ("kt_files_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code form does not throw when the removal fails, so cleaning up cannot fail a test
    // that passed.
    fs::remove_all(root_, ignored);
  }
  // The names in the folder (a scratch file left behind shows here).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root_;
};

TEST_F(FilesTest, AWriteReplacesTheFileWholeAndKeepsItsPermissions) {
  const fs::path file = root_ / "scene.xml";
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(file, "first", &error)) << error;
  EXPECT_EQ(Read(file), "first");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(WriteFileReplacing(file, "second, longer", &error)) << error;
  EXPECT_EQ(Read(file), "second, longer");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so it shows that
  // the old permissions were taken over. The mask drops the file type bits.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"scene.xml"});
}

// Names up to the file system's limit are written, also those that the scratch file's suffix
// would take past it; the scratch names of two long names that begin alike differ and fit.
TEST_F(FilesTest, NamesUpToTheLimitAreWrittenThroughAScratchNameThatFits) {
  const std::string umlaut = "\xC3\xA4";  // two bytes: a cut must not split it
  // The suffix has 8 bytes and Linux file systems commonly allow 255 in a name: 247 is the longest
  // name that takes it uncut, 248 the first that has to be shortened.
  for (const std::size_t length : {240u, 247u, 248u, 251u, 255u}) {
    SCOPED_TRACE(length);
    // The ending takes 4 bytes and the umlaut 2, so a length of 248 needs 242 times n.
    std::string name(length - 4 - umlaut.size(), 'n');
    name += umlaut + ".xml";
    ASSERT_EQ(name.size(), length);
    const fs::path file = root_ / name;
    const fs::path scratch = ScratchPathFor(file);
    EXPECT_EQ(scratch.parent_path(), root_);
    EXPECT_LE(scratch.filename().string().size(), kMaxFileNameBytes);
    EXPECT_NE(scratch, file);
    const std::string scratch_name = scratch.filename().string();
    EXPECT_EQ(scratch_name.substr(scratch_name.size() - 8), kSavingSuffix);
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(file, "content", &error)) << error;
    EXPECT_EQ(Read(file), "content");
    ASSERT_TRUE(WriteFileReplacing(file, "again", &error)) << error;
    EXPECT_EQ(Read(file), "again");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
    // Cleared for the next length, whose Names() check expects a single entry.
    fs::remove(file);
  }
  EXPECT_EQ(ScratchPathFor(root_ / "scene.xml"), root_ / "scene.xml.saving~");
  // Both names have 255 bytes and differ at byte 251. With 8 bytes for the suffix at most 247
  // remain for the name, so a plain cut would give both the same scratch file.
  EXPECT_NE(ScratchPathFor(root_ / (std::string(250, 'a') + "1.xml")),
            ScratchPathFor(root_ / (std::string(250, 'a') + "2.xml")));
}

TEST_F(FilesTest, AWriteGoesThroughSymbolicLinksToTheFileTheyName) {
  fs::create_directories(root_ / "shared");
  const fs::path target = root_ / "shared" / "scene.xml";
  // The temporary stream closes at the end of the statement, so the content is written out before
  // the links are used.
  std::ofstream(target) << "old";
  // A relative link to a relative link.
  fs::create_symlink("shared/scene.xml", root_ / "first.xml");
  fs::create_symlink("first.xml", root_ / "second.xml");
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(root_ / "second.xml", "new", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(root_ / "second.xml"));
  EXPECT_TRUE(fs::is_symlink(root_ / "first.xml"));
  EXPECT_EQ(Read(target), "new");
  // A relative link counts from the folder that holds it, so second.xml leads to first.xml and on
  // to shared/scene.xml under root_, whatever the working directory is.
  EXPECT_EQ(FollowLinks(root_ / "second.xml"), root_ / "shared" / "scene.xml");
  // A link that names nothing yet: the write makes the file it names.
  fs::create_symlink(root_ / "shared" / "later.xml", root_ / "later.xml");
  ASSERT_TRUE(WriteFileReplacing(root_ / "later.xml", "made", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(root_ / "later.xml"));
  EXPECT_EQ(Read(root_ / "shared" / "later.xml"), "made");
}

// The check before the replace sees the file (through links) as it is then; a refusal keeps the
// old file and leaves no scratch file. The fingerprint tells content apart, not the time.
TEST_F(FilesTest, ACheckedWriteReplacesTheFileOnlyWhenTheCheckAgrees) {
  const fs::path file = root_ / "scene.xml";
  std::ofstream(file, std::ios::binary) << "as read";
  fs::create_symlink("scene.xml", root_ / "link.xml");
  const std::optional<FileFingerprint> as_read = ReadFileFingerprint(root_ / "link.xml");
  ASSERT_TRUE(as_read.has_value());
  EXPECT_EQ(*as_read, FingerprintOf("as read"));
  // One byte changed at the same length, then one byte more: both must alter the fingerprint.
  EXPECT_NE(FingerprintOf("as reaD"), FingerprintOf("as read"));
  EXPECT_NE(FingerprintOf("as read "), FingerprintOf("as read"));
  EXPECT_EQ(ReadFileFingerprint(root_ / "missing.xml"), std::nullopt);
  const auto unchanged = [&](const fs::path& target, std::string* error) {
    // The check is handed the file behind the link, not link.xml itself.
    EXPECT_EQ(target, file);
    if (ReadFileFingerprint(target) == as_read) return true;
    *error = "changed by another program";
    return false;
  };
  // The content changes after the fingerprint was taken, so the check refuses. Putting the same
  // bytes back further down makes it agree again, although the file was written anew.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "another program's";
  std::string error;
  EXPECT_FALSE(WriteFileReplacingChecked(root_ / "link.xml", "mine", unchanged, &error));
  EXPECT_EQ(error, "changed by another program");
  EXPECT_EQ(Read(file), "another program's");
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.xml", "scene.xml"}));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "as read";
  ASSERT_TRUE(WriteFileReplacingChecked(root_ / "link.xml", "mine", unchanged, &error)) << error;
  EXPECT_EQ(Read(file), "mine");
  EXPECT_TRUE(fs::is_symlink(root_ / "link.xml"));
}

TEST_F(FilesTest, ALinkLoopIsRefusedWithItsReason) {
  fs::create_symlink(root_ / "b.xml", root_ / "a.xml");
  fs::create_symlink(root_ / "a.xml", root_ / "b.xml");
  std::string error;
  EXPECT_FALSE(FollowLinks(root_ / "a.xml", &error));
  EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileReplacing(root_ / "a.xml", "x", &error));
  // The links have to survive the refusal: replacing a.xml itself would have turned it into a
  // plain file.
  EXPECT_TRUE(fs::is_symlink(root_ / "a.xml"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.xml", "b.xml"}));
}

TEST_F(FilesTest, CopyRefusesAnExistingTargetAndAMissingSource) {
  std::ofstream(root_ / "a.txt") << "a";
  std::ofstream(root_ / "b.txt") << "b";
  std::string error;
  EXPECT_FALSE(CopyFileWhole(root_ / "a.txt", root_ / "b.txt", &error));
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  // The content is checked besides the result, since a target truncated before the refusal would
  // already be empty.
  EXPECT_EQ(Read(root_ / "b.txt"), "b");
  EXPECT_FALSE(CopyFileWhole(root_ / "none.txt", root_ / "c.txt", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(root_ / "c.txt"));
  ASSERT_TRUE(CopyFileWhole(root_ / "a.txt", root_ / "c.txt", &error)) << error;
  EXPECT_EQ(Read(root_ / "c.txt"), "a");
}

// What is no regular file is refused at once, never waited on (a named pipe without a writer
// held the copy for good), and nothing is left at the target.
TEST_F(FilesTest, CopyRefusesWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  fs::create_directory(root_ / "folder");
  std::ofstream(root_ / "a.txt") << "a";
  fs::create_symlink(root_ / "pipe", root_ / "link");
  // The link shows that the type is judged behind it. /dev/zero has no end, so a copy that began
  // reading it would not finish by itself.
  const struct {
    fs::path from;
    const char* says;
  } cases[] = {
      {root_ / "pipe", "is not a regular file"},
      {root_ / "link", "is not a regular file"},
      {root_ / "folder", "is a folder"},
      {"/dev/zero", "is not a regular file"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CopyFileWhole(c.from, root_ / "copy", &error)) << c.from;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.from << ": " << error;
    EXPECT_FALSE(fs::exists(root_ / "copy")) << c.from;
  }
}

// On a file system that fills up: the write and the copy fail with the system's reason, the old
// file stays whole and nothing partial is left.
TEST_F(FilesTest, AFullFileSystemLeavesTheOldFileAndNoPartialFile) {
  const PrivateNetworkRun run =
      RunInPrivateMounts(kInNamespace, "FilesTest.AFullFileSystemLeavesTheOldFileAndNoPartialFile");
  // Outside the private mounts, a skipped run passes on its reason and otherwise the run's status
  // is the verdict. Inside, the test goes on and does the real work.
  if (!run.inside) {
    if (run.skipped) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    return;
  }
  const fs::path small = root_ / "small";
  fs::create_directories(small);
  const std::string problem = MountSmallFileSystem(small.string(), 64);
  if (!problem.empty()) GTEST_SKIP() << problem;
  // Unmounts on leaving the test, also after a failed ASSERT, and so before TearDown, which could
  // not remove a folder that is still a mount point.
  struct Unmount {
    ~Unmount() { ::umount(folder.c_str()); }
    fs::path folder;
  } unmount{small};
  const fs::path file = small / "scene.xml";
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(file, std::string(20000, 'a'), &error)) << error;
  // The first 20000 bytes fit but ten times as many do not, so this write runs out of space and
  // the old content must remain.
  EXPECT_FALSE(WriteFileReplacing(file, std::string(200000, 'b'), &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_NE(error.find("scene.xml"), std::string::npos) << error;
  EXPECT_EQ(Read(file), std::string(20000, 'a'));
  const fs::path big = root_ / "big.bin";
  std::ofstream(big, std::ios::binary) << std::string(200000, 'c');
  EXPECT_FALSE(CopyFileWhole(big, small / "big.bin", &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // Names() looks at root_ alone, so the small file system is listed here; big.bin in the list
  // would be a partial copy.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(small)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"scene.xml"});
}

}  // namespace
}  // namespace kt
