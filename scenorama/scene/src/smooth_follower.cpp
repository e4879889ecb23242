#include "scenorama/scene/smooth_follower.h"

#include <new>

#include "kt/base/clock.h"

namespace {

// The tick count as signed 32-bit milliseconds; differences absorb the wrap-around.
std::int32_t Now() { return static_cast<std::int32_t>(kt::GetClock().TickCount()); }

std::int32_t Elapsed(std::int32_t now, std::int32_t then) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                   static_cast<std::uint32_t>(then));
}

// Of the ring's slots this many keep their spacing; the rest is the headroom that lets the
// stored span exceed the delay.
constexpr std::int32_t kSpacedSlots = 150;

}  // namespace

const VhCFollowData* VhCTimedRingBuffer::GetEntry(std::int32_t index) const {
  if (!m_entries || index < 0 || index >= kEntries) return nullptr;
  return &m_entries[static_cast<std::size_t>(index)];
}

void VhCTimedRingBuffer::Push(const VhTFollowSample& sample) {
  if (!m_entries) {
    m_entries.reset(new (std::nothrow) VhCFollowData[kEntries]);
    if (!m_entries) return;
  }
  const std::int32_t now = Now();
  if (m_minimumSpacing > 0) {
    // While the newest entry is closer to the one before it than the spacing, it is replaced
    // instead of taking a slot: the entries before the newest keep the spacing, so the ring
    // spans the delay at any frame rate.
    const std::int32_t newest = (m_writeIndex + kEntries - 1) % kEntries;
    const std::int32_t before = (m_writeIndex + kEntries - 2) % kEntries;
    const bool have_two = m_wraps > 0 || m_writeIndex >= 2;
    if (have_two && Elapsed(m_entries[static_cast<std::size_t>(newest)].tick,
                            m_entries[static_cast<std::size_t>(before)].tick) < m_minimumSpacing) {
      VhCFollowData& entry = m_entries[static_cast<std::size_t>(newest)];
      entry.tick = now;
      entry.sample = sample;
      return;
    }
  }
  VhCFollowData& entry = m_entries[static_cast<std::size_t>(m_writeIndex)];
  entry.tick = now;
  entry.sample = sample;
  const std::int32_t next = (m_writeIndex + 1) % kEntries;
  if (next < m_writeIndex) ++m_wraps;
  m_writeIndex = next;
}

bool VhCTimedRingBuffer::AddAge(std::int32_t& age, std::int32_t& previous_tick,
                                std::int32_t index) const {
  if (index < 0 || index >= kEntries || !m_entries) return false;
  const std::int32_t tick = m_entries[static_cast<std::size_t>(index)].tick;
  age += Elapsed(previous_tick, tick);
  previous_tick = tick;
  return true;
}

bool VhCTimedRingBuffer::GetDelayed(VhTFollowSample& out, std::int32_t delay) const {
  std::int32_t age = 1;
  const std::int32_t now = Now();
  std::int32_t previous = now;
  if (!m_entries) return false;
  for (std::int32_t b = m_writeIndex - 1; b >= 0 && age < delay; --b) {
    AddAge(age, previous, b);
    if (age >= delay) {
      out.orientation = m_entries[static_cast<std::size_t>(b)].sample.orientation;
      return true;
    }
  }
  if (m_wraps > 0) {
    // The slot at the write index is the oldest and the next to be overwritten: never used.
    for (std::int32_t b = kEntries - 1; b > m_writeIndex && age < delay; --b) {
      AddAge(age, previous, b);
      if (age >= delay) {
        out.orientation = m_entries[static_cast<std::size_t>(b)].sample.orientation;
        return true;
      }
    }
  }
  return false;
}

void VhCTimedRingBuffer::Clear() {
  m_entries.reset();
  m_writeIndex = 0;
  m_wraps = 0;
}

void VhCSmoothFollower::SetDelay(std::int32_t milliseconds) {
  m_delay = milliseconds;
  m_ring.SetMinimumSpacing(milliseconds > 0 ? milliseconds / kSpacedSlots : 0);
}

void VhCSmoothFollower::Update(const VhTFollowSample& current, VhTFollowSample& out) {
  m_ring.Push(current);
  VhTFollowSample delayed;
  delayed.orientation = osg::Quat();
  m_ring.GetDelayed(delayed, m_delay);
  out.orientation.slerp(0.07, current.orientation, delayed.orientation);
}
