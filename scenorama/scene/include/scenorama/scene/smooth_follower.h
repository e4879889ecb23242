// The damping of the observer behaviour "Follow_Driver_Smooth": every frame the camera's
// orientation is pulled a small step towards the orientation the followed body had a delay
// earlier. The history is a ring of time-stamped samples, stamped with the clock's millisecond
// tick count (kt::GetClock()).
#pragma once

#include <cstdint>
#include <memory>
#include <osg/Quat>
#include <osg/Vec3f>

// The part of a follow record that is copied: position, then orientation.
struct VhTFollowSample {
  osg::Vec3f position;
  osg::Quat orientation;
};

class VhCFollowData {
 public:
  std::int32_t tick = -1;  // -1 until the entry is written
  VhTFollowSample sample;
};

class VhCTimedRingBuffer {
 public:
  // The ring's size. It is written once per rendered frame; the follower asks for a sample a
  // delay old, so the ring covers that delay only below a frame rate of kEntries / delay. Where
  // the ring is too short, older samples are kept at a coarser spacing (SetMinimumSpacing; the
  // follower sets delay / 150): the ring then spans more than the delay at any frame rate.
  static constexpr std::int32_t kEntries = 200;

  // Writes the sample with the current tick at the write index.
  void Push(const VhTFollowSample& sample);
  // The newest stored sample at least `delay` ms old; only its orientation is copied. False
  // (out unchanged) when none is old enough.
  bool GetDelayed(VhTFollowSample& out, std::int32_t delay) const;
  // Frees the entries; write index and wrap counter 0.
  void Clear();
  // For index <= 199: age += previous tick - the entry's tick, previous = the entry's tick.
  bool AddAge(std::int32_t& age, std::int32_t& previous_tick, std::int32_t index) const;

  // While the newest entry is closer than this spacing to the one before it, a new sample
  // replaces it instead of taking a slot (0: every sample takes a slot).
  void SetMinimumSpacing(std::int32_t milliseconds) { m_minimumSpacing = milliseconds; }
  std::int32_t GetWriteIndex() const { return m_writeIndex; }
  std::int32_t GetWrapCount() const { return m_wraps; }
  bool HasEntries() const { return m_entries != nullptr; }
  const VhCFollowData* GetEntry(std::int32_t index) const;

 private:
  std::int32_t m_writeIndex = 0;
  std::int32_t m_wraps = 0;
  std::int32_t m_minimumSpacing = 0;
  std::unique_ptr<VhCFollowData[]> m_entries;
};

class VhCSmoothFollower {
 public:
  static constexpr std::int32_t kDefaultDelay = 2500;
  VhCSmoothFollower() { SetDelay(kDefaultDelay); }

  void SetDelay(std::int32_t milliseconds);
  std::int32_t GetDelay() const { return m_delay; }
  // Stores the current sample and sets out's orientation to slerp(0.07, current, delayed),
  // delayed being the identity while no sample is old enough.
  void Update(const VhTFollowSample& current, VhTFollowSample& out);
  void Clear() { m_ring.Clear(); }
  const VhCTimedRingBuffer& GetRing() const { return m_ring; }

 private:
  VhCTimedRingBuffer m_ring;
  std::int32_t m_delay = kDefaultDelay;
};
