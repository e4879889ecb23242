// Every committed seed of one fuzz target, fed to the target's entry point as libFuzzer would:
// the targets whose inputs are read by the component's scene libraries run this way in the
// sanitizer build of the tests (the fuzzing build of CI leaves those libraries out).
// KT_FUZZ_SUITE names the test suite, KT_FUZZ_CORPUS the target's corpus folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(KT_FUZZ_SUITE, EveryCommittedSeedIsReadWithoutAFault) {
  namespace fs = std::filesystem;
  // As libFuzzer hands an input over: a copy of exactly its size (a read past the end is a
  // fault), never a null pointer, also for the empty input.
  const auto run = [](const std::vector<char>& bytes) {
    auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  };
  std::vector<fs::path> seeds;
  for (const fs::directory_entry& entry : fs::directory_iterator(KT_FUZZ_CORPUS)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << KT_FUZZ_CORPUS;
  for (const fs::path& seed : seeds) {
    SCOPED_TRACE(seed.string());
    std::ifstream in(seed, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << seed;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    EXPECT_EQ(0, run(bytes));
  }
  // The empty input, which every run of libFuzzer tries first.
  EXPECT_EQ(0, run({}));
}
