// File systems of a test's own for the tests that run kinetra as a process: a small one that
// fills up, one made read-only, mounted in a private mount namespace (`unshare -rm`, a user and
// mount namespace: no privileges needed where the kernel permits one). The test runs its own
// binary again in the namespace for its own name (KT_IN_PRIVATE_MOUNTS) and is skipped, with the
// reason, where the system does not permit one.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "kt/base/private_network.h"

namespace kinetra_testing {

// Set in the run inside the namespace.
inline constexpr const char* kInPrivateMounts = "KT_IN_PRIVATE_MOUNTS";

// The Google Test filter that names the running test alone.
inline std::string RunningTestFilter() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "." + test->name();
}

// A small file system of its own on the folder for the test (in the private mount namespace).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& folder, int kilobytes) : folder_(folder) {
    std::filesystem::create_directories(folder);
    problem_ = kt::MountSmallFileSystem(folder.string(), kilobytes);
  }
  ~SmallFileSystem() {
    if (problem_.empty()) ::umount(folder_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  // Empty when it is mounted, else why not.
  const std::string& Problem() const { return problem_; }

  // Takes all the room left but `keep` bytes: a file as large as still fits, written before the
  // room that stays is given back.
  void Fill(std::size_t keep = 0) {
    const std::filesystem::path reserve = folder_ / "reserve";
    if (keep > 0) std::ofstream(reserve, std::ios::binary) << std::string(keep, 'r');
    std::FILE* filler = std::fopen((folder_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    if (keep > 0) std::filesystem::remove(reserve);
  }
  void Empty() { std::filesystem::remove(folder_ / "filler"); }

  // Mounts it again read-only (writes fail with "Read-only file system", root's as well); the
  // system's reason when it cannot.
  std::string MakeReadOnly() {
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return "cannot make " + folder_.string() + " read-only: " + std::strerror(errno);
    }
    return {};
  }

 private:
  std::filesystem::path folder_;
  std::string problem_;
};

}  // namespace kinetra_testing

// Runs the test in a private mount namespace: outside, the test runs itself again there and
// reports what that run found (skipped where namespaces are not permitted); inside, it goes on.
#define KT_IN_PRIVATE_MOUNTS()                                                    \
  do {                                                                            \
    const kt::PrivateNetworkRun run_in_namespace = kt::RunInPrivateMounts(        \
        kinetra_testing::kInPrivateMounts, kinetra_testing::RunningTestFilter()); \
    if (!run_in_namespace.inside) {                                               \
      if (run_in_namespace.skipped) GTEST_SKIP() << run_in_namespace.output;      \
      EXPECT_EQ(run_in_namespace.status, 0) << run_in_namespace.output;           \
      return;                                                                     \
    }                                                                             \
  } while (false)
