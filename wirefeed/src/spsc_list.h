// A list of nodes handed from one producer thread to one consumer thread without a lock: neither
// thread ever waits for the other, so a thread that is preempted while it pushes or pops holds
// nothing up (on a busy machine the UI thread can be off its core for seconds; the animation
// socket's reader thread must go on meanwhile).
#pragma once

#include <atomic>

namespace Wirefeed {

// Node: any type with a member `std::atomic<Node*> next`. The list always holds one node (the
// one read last, or a first empty one); it owns the nodes it holds and deletes them when it goes.
template <class Node>
class VhCSpscList {
 public:
  VhCSpscList() : head_(new Node), tail_(head_) {}
  ~VhCSpscList() {
    for (Node* n = head_; n != nullptr;) {
      Node* next = n->next.load(std::memory_order_relaxed);
      delete n;
      n = next;
    }
  }
  VhCSpscList(const VhCSpscList&) = delete;
  VhCSpscList& operator=(const VhCSpscList&) = delete;

  // Producer: appends node (the list's from now on).
  void Push(Node* node) {
    node->next.store(nullptr, std::memory_order_relaxed);
    tail_->next.store(node, std::memory_order_release);
    tail_ = node;
  }
  // Consumer: the oldest node pushed (*front, to read until the next Pop; it stays the list's)
  // and the node it takes the place of (*freed, the caller's now: read before, free to reuse).
  // False when nothing was pushed since the last Pop.
  bool Pop(Node** front, Node** freed) {
    Node* next = head_->next.load(std::memory_order_acquire);
    if (next == nullptr) return false;
    *freed = head_;
    head_ = next;
    *front = next;
    return true;
  }

 private:
  Node* head_;  // the consumer's
  Node* tail_;  // the producer's
};

}  // namespace Wirefeed
