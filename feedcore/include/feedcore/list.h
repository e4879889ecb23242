// Lists with positions, in the manner of the typed pointer lists that the data path is built on.
//
// VhCList<T> owns its elements by value. They live in blocks that never move, so the address of an
// element stays valid until that element is removed, and adding or removing at either end never
// touches the others. A position (VhTPosition) designates one element and stays valid for it
// while elements are added or removed at the ends; it is null past either end. Walking:
//
//   for (VhTPosition pos = list.GetHeadPosition(); pos;) { T& item = list.GetNext(pos); ... }
//
// VhCOwningPtrList<T> owns heap objects (std::unique_ptr<T>) and hands out plain T*.
// VhCPtrList<T> holds pointers it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace SimulationDataPoints {

// A place in a list; null (false) when it designates nothing.
class VhTPosition {
 public:
  constexpr VhTPosition() = default;
  constexpr explicit operator bool() const { return value_ != 0; }
  friend constexpr bool operator==(VhTPosition, VhTPosition) = default;

 private:
  template <class>
  friend class VhCList;
  constexpr explicit VhTPosition(std::int64_t value) : value_(value) {}
  std::int64_t value_ = 0;
};

template <class T>
class VhCList {
 public:
  // Elements per storage block; a block is allocated when the list grows past one.
  static constexpr std::size_t kDefaultBlockSize = 16;

  explicit VhCList(std::size_t block_size = kDefaultBlockSize) { SetBlockSize(block_size); }
  ~VhCList() { FreeAll(); }

  VhCList(const VhCList& other) {
    SetBlockSize(other.block_size_);
    Reserve(other.count_);
    for (const T& item : other) AddTail(item);
  }
  VhCList& operator=(const VhCList& other) {
    if (this != &other) {
      RemoveAll();
      Reserve(other.count_);
      for (const T& item : other) AddTail(item);
    }
    return *this;
  }
  VhCList(VhCList&& other) noexcept { Swap(other); }
  VhCList& operator=(VhCList&& other) noexcept {
    if (this != &other) {
      FreeAll();
      Swap(other);
    }
    return *this;
  }

  // Number of elements.
  std::size_t GetCount() const { return count_; }
  std::size_t GetSize() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

  // Makes room for n elements in one block when the list holds no storage yet (or only an empty
  // spare block); otherwise it only sets the size of blocks allocated from now on.
  void Reserve(std::size_t n) {
    if (n == 0) return;
    if (count_ == 0 && !blocks_.empty() && block_size_ < n) FreeAll();
    if (blocks_.empty()) SetBlockSize(n);
  }

  // This list := the elements of source, without copying them: both lists then share source's
  // storage (kept alive while either holds it) until one of them adds or removes an element;
  // that list first takes the elements into storage of its own. The elements of a list that
  // shares its storage must not be changed in place (Unshare() first): the other list sees
  // them. Sharing a list with itself changes nothing.
  void ShareStorageOf(VhCList& source) {
    static_assert(std::is_copy_constructible_v<T>, "a list shares only elements it can copy");
    if (this == &source) return;
    FreeAll();
    if (source.count_ == 0) return;
    if (!source.shared_) {
      source.shared_ = std::make_shared<SharedStorage>(source.blocks_, source.block_size_,
                                                       source.head_, source.count_);
    }
    shared_ = source.shared_;
    blocks_ = source.blocks_;
    block_size_ = source.block_size_;
    block_shift_ = source.block_shift_;
    head_ = source.head_;
    count_ = source.count_;
  }
  // Whether the elements live in storage shared with another list.
  bool SharesStorage() const { return shared_ != nullptr; }
  // The two lists exchange their elements with their storage; nothing is copied or moved, so
  // the elements keep their addresses (in the other list now). Positions taken before the swap
  // must not be used after it.
  void SwapElements(VhCList& other) noexcept { Swap(other); }
  // Gives the list storage of its own: elements it shares are copied into one block.
  void Unshare() {
    if (!shared_) return;
    if constexpr (std::is_copy_constructible_v<T>) {  // only such lists can share
      std::vector<T*> slots;
      slots.reserve(count_);
      for (std::size_t i = 0; i < count_; ++i) slots.push_back(Slot(i));
      const std::shared_ptr<SharedStorage> keep = std::move(shared_);  // alive while copying
      ReleaseShared();
      SetBlockSize(slots.size());
      for (T* slot : slots) EmplaceTailPos(*slot);
    }
  }

  // The elements first .. first + n - 1 as one array when they lie in one block (a list filled
  // after Reserve(n) holds them so), else null. Writers that fill many elements in a row use it
  // instead of indexing each one.
  T* ContiguousRange(std::size_t first, std::size_t n) {
    if (n == 0 || first + n > count_) return nullptr;
    const std::size_t raw = head_ + first;
    const std::size_t last = raw + n - 1;
    const bool one_block = block_shift_ >= 0 ? (raw >> block_shift_) == (last >> block_shift_)
                                             : raw / block_size_ == last / block_size_;
    return one_block ? Slot(first) : nullptr;
  }

  VhTPosition GetHeadPosition() const { return count_ ? Pos(0) : VhTPosition(); }
  VhTPosition GetTailPosition() const { return count_ ? Pos(count_ - 1) : VhTPosition(); }

  // True when pos designates an element of this list.
  bool IsValid(VhTPosition pos) const { return IndexOf(pos) >= 0; }
  // 0-based index of the element at pos; -1 when pos designates none.
  std::int64_t IndexOf(VhTPosition pos) const {
    if (!pos) return -1;
    const std::int64_t index = pos.value_ - first_seq_;
    return (index >= 0 && index < static_cast<std::int64_t>(count_)) ? index : -1;
  }
  // Position of the element with 0-based index i; null when out of range.
  VhTPosition FindIndex(std::int64_t i) const {
    return (i >= 0 && i < static_cast<std::int64_t>(count_)) ? Pos(static_cast<std::size_t>(i))
                                                             : VhTPosition();
  }
  // Position of the first element equal to value (searched from after `start` when given).
  VhTPosition Find(const T& value, VhTPosition start = VhTPosition()) const {
    std::int64_t i = start ? IndexOf(start) + 1 : 0;
    if (start && i == 0) return VhTPosition();
    for (; i < static_cast<std::int64_t>(count_); ++i) {
      if (At(static_cast<std::size_t>(i)) == value) return Pos(static_cast<std::size_t>(i));
    }
    return VhTPosition();
  }

  // Element access. Throws std::out_of_range for an empty list or a position of no element.
  T& GetHead() { return At(CheckedIndex(GetHeadPosition())); }
  const T& GetHead() const { return At(CheckedIndex(GetHeadPosition())); }
  T& GetTail() { return At(CheckedIndex(GetTailPosition())); }
  const T& GetTail() const { return At(CheckedIndex(GetTailPosition())); }
  T& GetAt(VhTPosition pos) { return At(CheckedIndex(pos)); }
  const T& GetAt(VhTPosition pos) const { return At(CheckedIndex(pos)); }
  // The element at pos; pos moves to the next element (null after the tail).
  T& GetNext(VhTPosition& pos) {
    T& item = GetAt(pos);
    pos = Next(pos);
    return item;
  }
  const T& GetNext(VhTPosition& pos) const {
    const T& item = GetAt(pos);
    pos = Next(pos);
    return item;
  }
  // The element at pos; pos moves to the previous element (null before the head).
  T& GetPrev(VhTPosition& pos) {
    T& item = GetAt(pos);
    pos = Prev(pos);
    return item;
  }
  const T& GetPrev(VhTPosition& pos) const {
    const T& item = GetAt(pos);
    pos = Prev(pos);
    return item;
  }
  // Neighbour positions without access; null past the ends or for an invalid position.
  VhTPosition Next(VhTPosition pos) const {
    const std::int64_t i = IndexOf(pos);
    return (i >= 0 && i + 1 < static_cast<std::int64_t>(count_)) ? Pos(i + 1) : VhTPosition();
  }
  VhTPosition Prev(VhTPosition pos) const {
    const std::int64_t i = IndexOf(pos);
    return i > 0 ? Pos(i - 1) : VhTPosition();
  }
  // Element by 0-based index; null when out of range.
  T* GetAtIndex(std::int64_t i) {
    return (i >= 0 && i < static_cast<std::int64_t>(count_)) ? &At(static_cast<std::size_t>(i))
                                                             : nullptr;
  }
  const T* GetAtIndex(std::int64_t i) const {
    return (i >= 0 && i < static_cast<std::int64_t>(count_)) ? &At(static_cast<std::size_t>(i))
                                                             : nullptr;
  }

  void SetAt(VhTPosition pos, const T& value) { GetAt(pos) = value; }
  void SetAt(VhTPosition pos, T&& value) { GetAt(pos) = std::move(value); }

  // Adding at the ends; the new element's position is returned.
  VhTPosition AddHead(const T& value) { return EmplaceHeadPos(value); }
  VhTPosition AddHead(T&& value) { return EmplaceHeadPos(std::move(value)); }
  VhTPosition AddTail(const T& value) { return EmplaceTailPos(value); }
  VhTPosition AddTail(T&& value) { return EmplaceTailPos(std::move(value)); }
  template <class... Args>
  T& EmplaceHead(Args&&... args) {
    return GetAt(EmplaceHeadPos(std::forward<Args>(args)...));
  }
  template <class... Args>
  T& EmplaceTail(Args&&... args) {
    return GetAt(EmplaceTailPos(std::forward<Args>(args)...));
  }

  // Removing at the ends; the removed element is returned. Throws std::out_of_range when empty.
  T RemoveHead() {
    T& slot = GetHead();
    T value(std::move(slot));
    DestroyHead();
    return value;
  }
  T RemoveTail() {
    T& slot = GetTail();
    T value(std::move(slot));
    DestroyTail();
    return value;
  }
  // The same without handing the element back.
  void DeleteHead() {
    CheckedIndex(GetHeadPosition());
    DestroyHead();
  }
  void DeleteTail() {
    CheckedIndex(GetTailPosition());
    DestroyTail();
  }
  // Removes every element (tail first). One storage block is kept for reuse (none when the
  // list shared its storage: that stays with the other list).
  void RemoveAll() {
    if (shared_) {
      ReleaseShared();
      return;
    }
    while (count_) DestroyTail();
  }
  // Releases all storage as well.
  void FreeExtra() {
    if (count_ == 0) FreeAll();
  }

  // Range-for support, head to tail.
  template <bool kConst>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using Owner = std::conditional_t<kConst, const VhCList, VhCList>;
    using reference = std::conditional_t<kConst, const T&, T&>;
    using pointer = std::conditional_t<kConst, const T*, T*>;
    Iterator() = default;
    Iterator(Owner* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return list_->At(index_); }
    pointer operator->() const { return &list_->At(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    Owner* list_ = nullptr;
    std::size_t index_ = 0;
  };
  Iterator<false> begin() { return {this, 0}; }
  Iterator<false> end() { return {this, count_}; }
  Iterator<true> begin() const { return {this, 0}; }
  Iterator<true> end() const { return {this, count_}; }

 private:
  // Sequence numbers start far from 0, so that adding at the head never reaches the null value.
  static constexpr std::int64_t kFirstSeq = std::int64_t{1} << 40;

  template <class I>
  VhTPosition Pos(I index) const {
    return VhTPosition(first_seq_ + static_cast<std::int64_t>(index));
  }
  std::size_t CheckedIndex(VhTPosition pos) const {
    const std::int64_t i = IndexOf(pos);
    if (i < 0) throw std::out_of_range("list position designates no element");
    return static_cast<std::size_t>(i);
  }
  T* Slot(std::size_t index) const {
    const std::size_t raw = head_ + index;
    if (block_shift_ >= 0) return blocks_[raw >> block_shift_] + (raw & (block_size_ - 1));
    return blocks_[raw / block_size_] + raw % block_size_;
  }
  // Blocks of a power-of-two size are addressed by shifting instead of dividing.
  void SetBlockSize(std::size_t n) {
    block_size_ = n == 0 ? 1 : n;
    block_shift_ = -1;
    if ((block_size_ & (block_size_ - 1)) == 0) {
      block_shift_ = 0;
      while ((std::size_t{1} << block_shift_) < block_size_) ++block_shift_;
    }
  }
  T& At(std::size_t index) { return *Slot(index); }
  const T& At(std::size_t index) const { return *Slot(index); }

  T* NewBlock() { return std::allocator<T>().allocate(block_size_); }
  void DeleteBlock(T* block) { std::allocator<T>().deallocate(block, block_size_); }

  // Storage that several lists share: its blocks, and the slots that hold elements.
  struct SharedStorage {
    // One block (the common case: a list filled after Reserve) is kept without a vector.
    SharedStorage(const std::vector<T*>& b, std::size_t size, std::size_t h, std::size_t n)
        : single(b.size() == 1 ? b[0] : nullptr),
          blocks(b.size() == 1 ? std::vector<T*>() : b),
          block_size(size),
          head(h),
          count(n) {}
    SharedStorage(const SharedStorage&) = delete;
    SharedStorage& operator=(const SharedStorage&) = delete;
    ~SharedStorage() {
      T* const* table = single != nullptr ? &single : blocks.data();
      const std::size_t n = single != nullptr ? 1 : blocks.size();
      for (std::size_t i = head; i < head + count; ++i)
        std::destroy_at(table[i / block_size] + i % block_size);
      for (std::size_t b = 0; b < n; ++b) std::allocator<T>().deallocate(table[b], block_size);
    }
    T* single;
    std::vector<T*> blocks;
    std::size_t block_size;
    std::size_t head;
    std::size_t count;
  };
  // Lets go of shared storage (the elements stay with it): the list is empty, without blocks.
  void ReleaseShared() {
    shared_.reset();
    blocks_.clear();
    head_ = 0;
    count_ = 0;
    first_seq_ = kFirstSeq;
  }

  template <class... Args>
  VhTPosition EmplaceTailPos(Args&&... args) {
    if (shared_) Unshare();
    const std::size_t raw = head_ + count_;
    if (raw == blocks_.size() * block_size_) {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(NewBlock());
    }
    // A block left unused by a throwing constructor stays as spare storage at the tail.
    T* slot = blocks_[raw / block_size_] + raw % block_size_;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++count_;
    return Pos(count_ - 1);
  }
  template <class... Args>
  VhTPosition EmplaceHeadPos(Args&&... args) {
    if (shared_) Unshare();
    if (blocks_.empty()) {
      blocks_.push_back(NewBlock());
      head_ = block_size_;  // the first element goes into the last slot of the new block
    } else if (count_ == 0 && blocks_.size() == 1) {
      head_ = block_size_;  // the spare block takes it
    } else if (head_ == 0) {
      blocks_.reserve(blocks_.size() + 1);
      T* block = NewBlock();
      blocks_.insert(blocks_.begin(), block);
      head_ = block_size_;
    }
    T* slot = blocks_[(head_ - 1) / block_size_] + (head_ - 1) % block_size_;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    --head_;
    ++count_;
    --first_seq_;
    return Pos(0);
  }
  void DestroyHead() {
    if (shared_) Unshare();
    std::destroy_at(Slot(0));
    ++head_;
    --count_;
    ++first_seq_;
    if (count_ == 0) {
      KeepOneBlock();
    } else {
      while (head_ >= block_size_) {
        DeleteBlock(blocks_.front());
        blocks_.erase(blocks_.begin());
        head_ -= block_size_;
      }
    }
  }
  void DestroyTail() {
    if (shared_) Unshare();
    std::destroy_at(Slot(count_ - 1));
    --count_;
    if (count_ == 0) {
      KeepOneBlock();
    } else {
      const std::size_t used_blocks = (head_ + count_ + block_size_ - 1) / block_size_;
      while (blocks_.size() > used_blocks) {
        DeleteBlock(blocks_.back());
        blocks_.pop_back();
      }
    }
  }
  // The list is empty: keep the first block as spare storage, free the rest.
  void KeepOneBlock() {
    while (blocks_.size() > 1) {
      DeleteBlock(blocks_.back());
      blocks_.pop_back();
    }
    head_ = 0;
    first_seq_ = kFirstSeq;
  }
  void FreeAll() {
    if (shared_) {
      ReleaseShared();
      return;
    }
    RemoveAll();
    for (T* block : blocks_) DeleteBlock(block);
    blocks_.clear();
    head_ = 0;
  }
  void Swap(VhCList& other) noexcept {
    std::swap(blocks_, other.blocks_);
    std::swap(block_size_, other.block_size_);
    std::swap(block_shift_, other.block_shift_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
    std::swap(first_seq_, other.first_seq_);
    std::swap(shared_, other.shared_);
  }

  std::vector<T*> blocks_;
  std::size_t block_size_ = kDefaultBlockSize;
  int block_shift_ = 4;   // log2 of block_size_, or -1 when it is no power of two
  std::size_t head_ = 0;  // slot of the head element in blocks_[0]
  std::size_t count_ = 0;
  std::int64_t first_seq_ = kFirstSeq;  // sequence number (position value) of the head element
  // Set while the elements live in storage shared with another list (ShareStorageOf); blocks_
  // then names that storage's blocks, which this list neither changes nor frees.
  std::shared_ptr<SharedStorage> shared_;
};

// A list of pointers that it does not own (the frames of the current frame list, for example).
template <class T>
using VhCPtrList = VhCList<T*>;

// A list that owns heap objects: removing an element deletes it (the Detach operations hand it
// back instead). Access hands out plain pointers; an empty list's head and tail are null.
template <class T>
class VhCOwningPtrList {
 public:
  explicit VhCOwningPtrList(std::size_t block_size = 64) : list_(block_size) {}
  VhCOwningPtrList(const VhCOwningPtrList&) = delete;
  VhCOwningPtrList& operator=(const VhCOwningPtrList&) = delete;
  VhCOwningPtrList(VhCOwningPtrList&&) noexcept = default;
  VhCOwningPtrList& operator=(VhCOwningPtrList&&) noexcept = default;
  ~VhCOwningPtrList() { RemoveAll(); }

  std::size_t GetCount() const { return list_.GetCount(); }
  bool IsEmpty() const { return list_.IsEmpty(); }

  VhTPosition GetHeadPosition() const { return list_.GetHeadPosition(); }
  VhTPosition GetTailPosition() const { return list_.GetTailPosition(); }
  bool IsValid(VhTPosition pos) const { return list_.IsValid(pos); }
  std::int64_t IndexOf(VhTPosition pos) const { return list_.IndexOf(pos); }
  VhTPosition FindIndex(std::int64_t i) const { return list_.FindIndex(i); }
  VhTPosition Next(VhTPosition pos) const { return list_.Next(pos); }
  VhTPosition Prev(VhTPosition pos) const { return list_.Prev(pos); }
  // Position of the element that is the object p; null when the list does not hold it.
  VhTPosition Find(const T* p) const {
    if (p == nullptr) return VhTPosition();
    for (VhTPosition pos = GetHeadPosition(); pos; pos = Next(pos)) {
      if (list_.GetAt(pos).get() == p) return pos;
    }
    return VhTPosition();
  }

  // Access; null for an empty list or a position of no element.
  T* GetHead() const { return IsEmpty() ? nullptr : list_.GetHead().get(); }
  T* GetTail() const { return IsEmpty() ? nullptr : list_.GetTail().get(); }
  T* GetAt(VhTPosition pos) const { return GetAtIndex(list_.IndexOf(pos)); }
  T* GetAtIndex(std::int64_t i) const {
    const std::unique_ptr<T>* slot = list_.GetAtIndex(i);
    return slot ? slot->get() : nullptr;
  }
  T* GetNext(VhTPosition& pos) const {
    T* item = GetAt(pos);
    pos = Next(pos);
    return item;
  }
  T* GetPrev(VhTPosition& pos) const {
    T* item = GetAt(pos);
    pos = Prev(pos);
    return item;
  }

  // Adding takes ownership; the position of the new element is returned.
  VhTPosition AddHead(std::unique_ptr<T> item) { return list_.AddHead(std::move(item)); }
  VhTPosition AddTail(std::unique_ptr<T> item) { return list_.AddTail(std::move(item)); }
  // Replaces (and deletes) the object at pos.
  void SetAt(VhTPosition pos, std::unique_ptr<T> item) { list_.SetAt(pos, std::move(item)); }

  // Removing deletes the object; Detach hands it to the caller. Nothing happens when empty.
  void RemoveHead() {
    if (!IsEmpty()) list_.DeleteHead();
  }
  void RemoveTail() {
    if (!IsEmpty()) list_.DeleteTail();
  }
  std::unique_ptr<T> DetachHead() { return IsEmpty() ? nullptr : list_.RemoveHead(); }
  std::unique_ptr<T> DetachTail() { return IsEmpty() ? nullptr : list_.RemoveTail(); }
  // Deletes every object, the newest first.
  void RemoveAll() { list_.RemoveAll(); }

  // Range-for support yields T*.
  class Iterator {
   public:
    using Inner = typename VhCList<std::unique_ptr<T>>::template Iterator<true>;
    explicit Iterator(Inner inner) : inner_(inner) {}
    T* operator*() const { return inner_->get(); }
    Iterator& operator++() {
      ++inner_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.inner_ == b.inner_; }

   private:
    Inner inner_;
  };
  Iterator begin() const { return Iterator(list_.begin()); }
  Iterator end() const { return Iterator(list_.end()); }

 private:
  VhCList<std::unique_ptr<T>> list_;
};

}  // namespace SimulationDataPoints
