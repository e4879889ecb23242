/*
 * Checks the block-based lists: element order, stable positions and addresses, ownership, and
 * storage shared between copies. Small block sizes are chosen so that a handful of elements
 * already crosses block borders. Walk, WalkBack and Values turn a list into a vector for
 * comparison, while Counted and Tally reveal leaks and hidden copies by counting live objects. A
 * randomized test finally runs the list against std::deque as a model.
 */
#include "feedcore/list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace SimulationDataPoints {
namespace {

template <class L>
std::vector<int> Walk(const L& list) {
  std::vector<int> out;
  // GetNext returns the current element and moves pos on; past the last element pos tests false,
  // which ends the loop. An empty list starts with such a position.
  for (VhTPosition pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

template <class L>
std::vector<int> WalkBack(const L& list) {
  std::vector<int> out;
  for (VhTPosition pos = list.GetTailPosition(); pos;) out.push_back(list.GetPrev(pos));
  return out;
}

TEST(VhCListTest, ContiguousRangeOnlyWithinOneBlock) {
  VhCList<int> one_block;
  // Reserving before the first element puts all five into a single block, so the whole range is
  // expected to be contiguous.
  one_block.Reserve(5);
  for (int i = 0; i < 5; ++i) one_block.AddTail(i);
  int* all = one_block.ContiguousRange(0, 5);
  ASSERT_NE(all, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all + i, one_block.GetAtIndex(i));
  EXPECT_EQ(one_block.ContiguousRange(2, 3), one_block.GetAtIndex(2));
  EXPECT_EQ(one_block.ContiguousRange(0, 6), nullptr);  // past the end
  EXPECT_EQ(one_block.ContiguousRange(0, 0), nullptr);

  VhCList<int> blocks;
  blocks.Reserve(2);  // blocks of two
  for (int i = 0; i < 5; ++i) blocks.AddTail(i);
  EXPECT_EQ(blocks.ContiguousRange(0, 5), nullptr);
  EXPECT_EQ(blocks.ContiguousRange(0, 2), blocks.GetAtIndex(0));
  // With blocks of two, indices 1 and 2 lie on either side of a border, although the range is no
  // longer than the one accepted above.
  EXPECT_EQ(blocks.ContiguousRange(1, 2), nullptr);  // spans two blocks
}

TEST(VhCListTest, AddAndRemoveAtBothEndsAcrossBlocks) {
  // Block size 3 makes every operation cross block boundaries.
  VhCList<int> list(3);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.GetHeadPosition());
  for (int i = 1; i <= 5; ++i) list.AddTail(i);
  // Adds 0 down to -4 in front, so the ten values read in ascending order from -4 to 5.
  for (int i = 0; i >= -4; --i) list.AddHead(i);
  EXPECT_EQ(list.GetCount(), 10u);
  EXPECT_EQ(Walk(list), (std::vector<int>{-4, -3, -2, -1, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(WalkBack(list), (std::vector<int>{5, 4, 3, 2, 1, 0, -1, -2, -3, -4}));
  EXPECT_EQ(list.RemoveHead(), -4);
  EXPECT_EQ(list.RemoveTail(), 5);
  EXPECT_EQ(list.RemoveHead(), -3);
  EXPECT_EQ(Walk(list), (std::vector<int>{-2, -1, 0, 1, 2, 3, 4}));
  EXPECT_EQ(list.GetHead(), -2);
  EXPECT_EQ(list.GetTail(), 4);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_THROW(list.GetHead(), std::out_of_range);
  EXPECT_THROW(list.RemoveTail(), std::out_of_range);
  // A list emptied by RemoveAll must accept elements again.
  list.AddHead(7);
  EXPECT_EQ(Walk(list), std::vector<int>{7});
}

TEST(VhCListTest, PositionsAndAddressesStayWithTheirElements) {
  VhCList<std::string> list(2);
  const VhTPosition b = list.AddTail("b");
  // The address is taken before the list grows, so a block that moved its elements would be
  // noticed.
  std::string* b_address = &list.GetAt(b);
  for (int i = 0; i < 20; ++i) {
    list.AddTail("t" + std::to_string(i));
    list.AddHead("h" + std::to_string(i));
  }
  EXPECT_EQ(&list.GetAt(b), b_address);
  EXPECT_EQ(list.GetAt(b), "b");
  // Twenty elements were added in front of "b", which makes its index 20 while its position value
  // stays the same.
  EXPECT_EQ(list.IndexOf(b), 20);
  for (int i = 0; i < 20; ++i) list.RemoveHead();
  EXPECT_EQ(list.IndexOf(b), 0);
  EXPECT_EQ(list.GetAt(b), "b");
  // Removes "b" itself. Its old position must now be recognised as stale and not reach another
  // element.
  list.RemoveHead();
  EXPECT_FALSE(list.IsValid(b));
  EXPECT_THROW(list.GetAt(b), std::out_of_range);
}

TEST(VhCListTest, IndexAccessFindAndSetAt) {
  VhCList<int> list(4);
  for (int i = 0; i < 10; ++i) list.AddTail(i * 10);
  EXPECT_EQ(*list.GetAtIndex(7), 70);
  EXPECT_EQ(list.GetAtIndex(10), nullptr);
  EXPECT_EQ(list.GetAtIndex(-1), nullptr);
  EXPECT_FALSE(list.FindIndex(10));
  const VhTPosition p = list.Find(40);
  EXPECT_EQ(list.IndexOf(p), 4);
  list.SetAt(p, 41);
  EXPECT_EQ(*list.GetAtIndex(4), 41);
  EXPECT_FALSE(list.Find(40));
  EXPECT_EQ(list.Next(list.GetTailPosition()), VhTPosition());
  EXPECT_EQ(list.Prev(list.GetHeadPosition()), VhTPosition());
  int sum = 0;
  for (int v : list) sum += v;
  // The values 0 to 90 add up to 450, and replacing 40 by 41 makes 451.
  EXPECT_EQ(sum, 451);
}

TEST(VhCListTest, CopyAndMove) {
  VhCList<int> a(3);
  for (int i = 0; i < 7; ++i) a.AddHead(i);
  VhCList<int> b(a);
  EXPECT_EQ(Walk(b), Walk(a));
  // Assigning a list to itself must not clear the source before copying it.
  b = b;  // self-assignment keeps the contents
  EXPECT_EQ(Walk(b), Walk(a));
  VhCList<int> c(std::move(b));
  EXPECT_EQ(Walk(c), Walk(a));
  EXPECT_TRUE(b.IsEmpty());  // NOLINT(bugprone-use-after-move)
}

// Counts through a pointer to the test's own variable, so the total can still be read after the
// list is gone. Copies would not be counted; the tests create it only through make_unique.
struct Counted {
  explicit Counted(int* live) : live_(live) { ++*live_; }
  ~Counted() { --*live_; }
  int* live_;
};

TEST(VhCOwningPtrListTest, OwnsAndDeletesItsObjects) {
  int live = 0;
  {
    VhCOwningPtrList<Counted> list(2);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    // On an empty owning list this does nothing, whereas the value list above throws.
    list.RemoveTail();  // nothing to remove
    for (int i = 0; i < 5; ++i) list.AddTail(std::make_unique<Counted>(&live));
    Counted* head = list.GetHead();
    list.AddHead(std::make_unique<Counted>(&live));
    EXPECT_EQ(live, 6);
    // The old head moved to index 1 when another object was put before it.
    EXPECT_EQ(list.IndexOf(list.Find(head)), 1);
    EXPECT_FALSE(list.Find(nullptr));
    list.RemoveHead();
    EXPECT_EQ(live, 5);
    std::unique_ptr<Counted> detached = list.DetachTail();
    // Detaching takes the object out of the list without deleting it: five are alive but only four
    // are listed. The count falls to 4 once the caller lets go.
    EXPECT_EQ(live, 5);
    EXPECT_EQ(list.GetCount(), 4u);
    detached.reset();
    EXPECT_EQ(live, 4);
    int n = 0;
    for (Counted* c : list) n += c != nullptr;
    EXPECT_EQ(n, 4);
  }
  // Read after the inner scope, when the list's destructor must have deleted the remaining four.
  EXPECT_EQ(live, 0);
}

TEST(VhCPtrListTest, HoldsPointersWithoutOwning) {
  int a = 1, b = 2;
  VhCPtrList<int> list;
  list.AddTail(&a);
  list.AddHead(&b);
  EXPECT_EQ(list.GetHead(), &b);
  // Replaces the pointer, not the number behind it, so both entries now point to a and b keeps its
  // 2.
  list.SetAt(list.GetHeadPosition(), &a);
  EXPECT_EQ(*list.GetHead(), 1);
  list.RemoveAll();
  EXPECT_EQ(a + b, 3);
}

// Random operations at both ends against std::deque; a fixed seed by default, more rounds with
// KT_SOAK=1.
TEST(VhCListTest, RandomOperationsMatchADeque) {
  const int rounds = std::getenv("KT_SOAK") ? 200000 : 20000;
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{16}}) {
    // Seeded again for each block size, so the same operations run against every layout and a
    // failure can be repeated.
    std::mt19937 random(42);
    VhCList<int> list(block);
    std::deque<int> model;
    std::deque<VhTPosition> positions;  // the position of every element, as handed out
    for (int i = 0; i < rounds; ++i) {
      // About six in ten steps add and four remove, so the lists tend to grow. A removal drawn on
      // an empty model does nothing.
      const int op = static_cast<int>(random() % 10);
      if (op < 3) {
        positions.push_back(list.AddTail(i));
        model.push_back(i);
      } else if (op < 6) {
        positions.push_front(list.AddHead(i));
        model.push_front(i);
      } else if (op < 8 && !model.empty()) {
        ASSERT_EQ(list.RemoveTail(), model.back());
        model.pop_back();
        positions.pop_back();
      } else if (op < 10 && !model.empty()) {
        ASSERT_EQ(list.RemoveHead(), model.front());
        model.pop_front();
        positions.pop_front();
      }
      // An occasional RemoveAll keeps the lists from growing throughout and tests reuse after
      // clearing. Model and positions must be cleared along with it.
      if (random() % 500 == 0) {
        list.RemoveAll();
        model.clear();
        positions.clear();
      }
      ASSERT_EQ(list.GetCount(), model.size());
      if (!model.empty()) {
        // One random element per step is checked by position, index and reverse lookup; checking
        // them all would make the cost grow with the list.
        const std::size_t k = random() % model.size();
        ASSERT_EQ(list.GetAt(positions[k]), model[k]);
        ASSERT_EQ(*list.GetAtIndex(static_cast<std::int64_t>(k)), model[k]);
        ASSERT_EQ(list.IndexOf(positions[k]), static_cast<std::int64_t>(k));
      }
    }
    std::vector<int> walked(list.begin(), list.end());
    EXPECT_EQ(walked, std::vector<int>(model.begin(), model.end()));
  }
}

// An element that counts how many of its kind are alive.
struct Tally {
  explicit Tally(int v) : value(v) { ++alive; }
  Tally(const Tally& other) : value(other.value) { ++alive; }
  Tally& operator=(const Tally&) = default;
  ~Tally() { --alive; }
  int value;
  static int alive;
};
int Tally::alive = 0;

std::vector<int> Values(const VhCList<Tally>& list) {
  std::vector<int> values;
  for (const Tally& c : list) values.push_back(c.value);
  return values;
}

TEST(VhCListSharing, ListsShareElementsUntilOneChanges) {
  {
    VhCList<Tally> source(4);
    for (int i = 0; i < 6; ++i) source.EmplaceTail(i);  // two blocks
    source.DeleteHead();                                // the head in the middle of a block
    VhCList<Tally> a;
    a.ShareStorageOf(source);
    VhCList<Tally> b;
    b.ShareStorageOf(a);
    EXPECT_EQ(Tally::alive, 5) << "nothing copied";
    EXPECT_TRUE(a.SharesStorage());
    // Equal addresses prove that both lists see the same object, not merely equal values.
    EXPECT_EQ(a.GetAtIndex(2), source.GetAtIndex(2));
    EXPECT_EQ(Values(b), (std::vector<int>{1, 2, 3, 4, 5}));
    // The source goes: the others keep the elements.
    source.RemoveAll();
    EXPECT_EQ(source.GetCount(), 0u);
    // The elements outlive the source because a and b still hold the storage.
    EXPECT_EQ(Tally::alive, 5);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 5}));
    // A change takes the elements into storage of the list's own; the other keeps its.
    a.EmplaceTail(6);
    EXPECT_FALSE(a.SharesStorage());
    // b keeps the five shared elements, while a now has five copies and the new one.
    EXPECT_EQ(Tally::alive, 5 + 6);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    b.RemoveHead();
    EXPECT_EQ(Values(b), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(Tally::alive, 6 + 4) << "the shared storage went with its last list";
    VhCList<Tally> c;
    c.ShareStorageOf(b);
    c.Unshare();
    // After Unshare the values are equal but the addresses differ.
    EXPECT_NE(c.GetAtIndex(0), b.GetAtIndex(0));
    c.ShareStorageOf(c);  // with itself: nothing happens
    EXPECT_EQ(Values(c), (std::vector<int>{2, 3, 4, 5}));
    // Moving a sharing list moves its share.
    VhCList<Tally> d(std::move(b));
    // Still true although c has left for storage of its own, so this result does not prove that a
    // second list holds the elements.
    EXPECT_TRUE(d.SharesStorage());
    EXPECT_EQ(Values(d), (std::vector<int>{2, 3, 4, 5}));
    // An empty list shares nothing.
    VhCList<Tally> empty;
    // Sharing with an empty list also drops what d held before.
    d.ShareStorageOf(empty);
    EXPECT_EQ(d.GetCount(), 0u);
    EXPECT_FALSE(d.SharesStorage());
  }
  // The scope above has destroyed every list, so a remaining count would be a leak.
  EXPECT_EQ(Tally::alive, 0);
}

}  // namespace
}  // namespace SimulationDataPoints
