// The sender's API core: the one process-wide sender instance, its configuration and buffers,
// the request dispatcher, the configuration reply writer and the animation datagram cutter.
// No threads and no locks: everything happens inside the simulation's calls.
#include <cstdint>
#include <cstring>

#include "ktni/ktni_api.h"
#include "ktni/ktni_platform.h"
#include "ktni/ktni_wire.h"

namespace {

// Wire indices are 16-bit: larger lists cannot be described.
constexpr int kMaxListEntries = 32767;
constexpr int kConfigHeaderSize = KTNI_CONFIG_HEADER_SIZE_V4;
constexpr int kAnimationHeaderSize = KTNI_ANIMATION_HEADER_SIZE_V4;
// A reply needs the header and room for one type byte plus the one byte the writer keeps free.
constexpr int kMinCtrlOutSize = kConfigHeaderSize + 2;
// One float step and one 8-byte value after the header.
constexpr int kMinAnimationOutSize = kAnimationHeaderSize + KTNI_INSTRUMENT_SLOT_SIZE;

// The copy of the body list: names holds the entries separated by '|', owned here and freed by
// ClearBodies. position and index move together, so that index is the number of entries already
// handed out and position the start of the next one.
struct BodyState {
  char* names = nullptr;
  int length = 0;
  int count = 0;
  int position = 0;  // iterator: read offset in names
  int index = 0;     // iterator: entries returned
};

// Names and units are owned '|'-separated copies, types an owned array with one code per
// instrument. Names, units and types are walked independently, since a reply may be cut in any of
// the three sections.
struct InstrumentState {
  char* names = nullptr;
  int namesLength = 0;
  char* units = nullptr;
  int unitsLength = 0;
  int* types = nullptr;
  int count = 0;
  // Name lookup built at setup: an open-addressing hash table of instrument indices (-1 empty,
  // tableSize a power of two) and each instrument's name as offset and length in names.
  int* lookup = nullptr;  // one block: table, then nameStart, then nameLength
  // nameStart and nameLength point into the lookup block, so ClearInstruments frees lookup alone.
  int tableSize = 0;
  int* nameStart = nullptr;
  int* nameLength = nullptr;
  int namePosition = 0;
  int nameIndex = 0;
  int unitPosition = 0;
  int unitIndex = 0;
  int typeIndex = 0;
};

bool s_bSocketInterfaceInitialized = false;
bool s_bInstanceRunning = false;
bool s_bLimitPackets = false;
int s_iAnimationSendInterval = 0;
int s_b32ManeuverSupported = 0;
int s_b32TrackSafe = 0;
BodyState s_bodies;
InstrumentState s_instruments;
KTNIBuffer s_ctrlOutBuffer = {nullptr, 0};
KTNIBuffer s_ctrlInBuffer = {nullptr, 0};
KTNIBuffer s_animationOutBuffer = {nullptr, 0};
// One 8-byte slot per instrument, in instrument order. KTNISetInstrumentData writes the slots and
// the datagram cutter reads them, so a value that is not set again is repeated in the next frame.
KTNIBuffer s_instrumentOutBuffer = {nullptr, 0};

int GetSizeFromType(int typeCode) { return KTNIWireTypeSize(typeCode); }

// ---- Buffers and copies

void ClearKTNIInOutBuffer(KTNIBuffer& b) {
  if (b.buffer != nullptr) Free(b.buffer);
  b.buffer = nullptr;
  b.size = 0;
}

// Keeps a buffer of unchanged size (with its contents); otherwise allocates a zeroed one.
bool ResizeBuffer(KTNIBuffer& b, int size) {
  if (b.buffer != nullptr && b.size == size) return true;
  ClearKTNIInOutBuffer(b);
  // Size 0 is a success without a buffer. This is the case of a setup without instruments, and the
  // users of the instrument buffer therefore test for null.
  if (size <= 0) return true;
  b.buffer = Malloc(size);
  if (b.buffer == nullptr) return false;
  Memset(b.buffer, 0, size);
  b.size = size;
  return true;
}

void FreeText(char*& text) {
  if (text != nullptr) Free(text);
  text = nullptr;
}

void ClearBodies() {
  FreeText(s_bodies.names);
  // Assigning a fresh state also resets the count and the iterator, so no index can outlast the
  // text it refers to.
  s_bodies = BodyState{};
}

void ClearInstruments() {
  FreeText(s_instruments.names);
  FreeText(s_instruments.units);
  if (s_instruments.types != nullptr) Free(s_instruments.types);
  if (s_instruments.lookup != nullptr) Free(s_instruments.lookup);
  s_instruments = InstrumentState{};
}

void ResetBuffers() {
  ClearBodies();
  ClearInstruments();
  ClearKTNIInOutBuffer(s_ctrlOutBuffer);
  ClearKTNIInOutBuffer(s_ctrlInBuffer);
  ClearKTNIInOutBuffer(s_animationOutBuffer);
  ClearKTNIInOutBuffer(s_instrumentOutBuffer);
}

void CloseSockets() {
  // The sockets go first and the interface they depend on last. SetupSockets also comes here after
  // a partial open, so the close calls are made for sockets that were never opened too.
  AnimationSocketClose();
  CtrlSocketCloseSender();
  CtrlSocketCloseReceiver();
  if (s_bSocketInterfaceInitialized) SocketCloseInterface();
  s_bSocketInterfaceInitialized = false;
}

// A copy of a list text; an absent text is kept as an empty one.
bool CopyText(const char* text, char*& copy, int& length) {
  length = 0;
  // The copy detaches the lists from the caller's memory, which need not outlive KTNISetup. With
  // an empty text the iterators still deliver count entries, all of them empty.
  copy = StrDuplicate(text != nullptr ? text : "", &length);
  return copy != nullptr;
}

bool ValidSetup(const KTNISetupParameters& p) {
  // With at most 32767 entries, the last index 32766 and the count itself both fit the signed
  // 16-bit header fields.
  if (p.numBodies < 0 || p.numBodies > kMaxListEntries) return false;
  if (p.numInstruments < 0 || p.numInstruments > kMaxListEntries) return false;
  if (p.ctrlOutBufferSize < kMinCtrlOutSize) return false;
  if (p.ctrlInBufferSize < KTNI_REQUEST_SIZE) return false;
  if (p.animationOutBufferSize < kMinAnimationOutSize) return false;
  if (p.numInstruments > 0) {
    if (p.instrumentTypes == nullptr) return false;
    for (int i = 0; i < p.numInstruments; ++i) {
      // A code outside 1..13 has size 0: the instrument would be announced in the configuration
      // but take no bytes in the frames.
      if (!KTNIIsValidWireType(p.instrumentTypes[i])) return false;
    }
  }
  return true;
}

int SetupSockets(const KTNISetupParameters& p) {
  // The opens run in order and stop at the first negative result. The instance counts as running
  // only when all three succeeded; until then received data is ignored and the API calls that need
  // a connection refuse.
  if (AnimationSocketOpen(p.animationPort, p.localIp, p.remoteIp) >= 0 &&
      CtrlSocketOpenSender(p.ctrlSendPort, p.localIp, p.remoteIp) >= 0 &&
      CtrlSocketOpenReceiver(p.ctrlReceivePort, p.localIp) >= 0) {
    s_bInstanceRunning = true;
    s_b32ManeuverSupported = p.maneuverSupported;
    return KTNI_SETUP_OK;
  }
  CloseSockets();
  return KTNI_SETUP_FAILED;
}

// ---- List iterators over the setup copies

// Copies the next '|'-separated entry of text (and a 0x00) to dst when it fits into room.
// A text with fewer entries than count yields empty entries for the missing ones.
int GetNextEntry(const char* text, int textLength, int count, int& position, int& index, char* dst,
                 int& room, int& last) {
  // A return of 0 means either that the list is exhausted or that the entry does not fit. In both
  // cases position, index and room are untouched, so the caller can flush and ask for the same
  // entry again.
  if (index >= count) return 0;
  int start = position < textLength ? position : textLength;
  int end = start;
  while (end < textLength && text[end] != '|') ++end;
  const int length = end - start;
  if (length + 1 > room) return 0;
  if (length > 0) MemCpy(dst, text + start, length);
  dst[length] = '\0';
  room -= length + 1;
  // Steps over the separator. For "ab|c" the first call copies "ab", returns 3 and moves position
  // to 3; the second copies "c" and leaves position at the end of the text, 4.
  position = end < textLength ? end + 1 : textLength;
  ++index;
  last = index == count ? 1 : 0;
  return length + 1;
}

// Length of the next entry without consuming it.
int PeekNextEntryLength(const char* text, int textLength, int position) {
  int start = position < textLength ? position : textLength;
  int end = start;
  while (end < textLength && text[end] != '|') ++end;
  return end - start;
}

void BodyIteratorInit() {
  s_bodies.position = 0;
  s_bodies.index = 0;
}
void InstrumentNameIteratorInit() {
  s_instruments.namePosition = 0;
  s_instruments.nameIndex = 0;
}
void InstrumentUnitIteratorInit() {
  s_instruments.unitPosition = 0;
  s_instruments.unitIndex = 0;
}
void InstrumentTypesIteratorInit() { s_instruments.typeIndex = 0; }

int GetNextBody(char* dst, int& room, int& last) {
  return GetNextEntry(s_bodies.names, s_bodies.length, s_bodies.count, s_bodies.position,
                      s_bodies.index, dst, room, last);
}
int GetNextInstrumentName(char* dst, int& room, int& last) {
  return GetNextEntry(s_instruments.names, s_instruments.namesLength, s_instruments.count,
                      s_instruments.namePosition, s_instruments.nameIndex, dst, room, last);
}
int GetNextInstrumentUnit(char* dst, int& room, int& last) {
  return GetNextEntry(s_instruments.units, s_instruments.unitsLength, s_instruments.count,
                      s_instruments.unitPosition, s_instruments.unitIndex, dst, room, last);
}
int GetNextInstrumentType(char* dst, int& room, int& last) {
  // Asking for 2 bytes of room while using 1 keeps the last byte of the datagram free. As in
  // GetNextEntry, a return of 0 consumes nothing.
  if (s_instruments.typeIndex >= s_instruments.count || room < 2) return 0;
  *dst = static_cast<char>(s_instruments.types[s_instruments.typeIndex] & 0xFF);
  room -= 1;
  ++s_instruments.typeIndex;
  last = s_instruments.typeIndex == s_instruments.count ? 1 : 0;
  return 1;
}

// ---- Configuration replies

void CreateConfigHeader(std::uint32_t replyId, int firstBody, int lastBody, int firstName,
                        int lastName, int firstUnit, int lastUnit, int firstType, int lastType) {
  // Only these two replies carry this header; the stop reply is written by StopAnimationNotiy.
  if (replyId != KTNI_REPLY_CONFIG_DATA && replyId != KTNI_REPLY_START_ANIMATION) return;
  KTNIConfigHeader h{};
  h.replyId = replyId;
  h.totalBodies = s_bodies.count;
  h.firstBody = static_cast<std::int16_t>(firstBody);
  h.lastBody = static_cast<std::int16_t>(lastBody);
  h.maneuverSupported = s_b32ManeuverSupported;
  h.trackSafe = PlatformTrackSafeFlag(s_b32TrackSafe);
  h.totalInstruments = s_instruments.count;
  h.firstName = static_cast<std::int16_t>(firstName);
  h.lastName = static_cast<std::int16_t>(lastName);
  h.firstUnit = static_cast<std::int16_t>(firstUnit);
  h.lastUnit = static_cast<std::int16_t>(lastUnit);
  h.firstType = static_cast<std::int16_t>(firstType);
  h.lastType = static_cast<std::int16_t>(lastType);
  // The header goes to the front of the shared buffer after the payload has been written behind
  // it, because the ranges are known only once the datagram is full or the lists are done.
  KTNIStore(s_ctrlOutBuffer.buffer, h);
}

// Writes one '|'-separated string section into the reply, flushing datagrams as they fill.
// Returns false when an entry can never fit a datagram: the reply ends there.
class ConfigWriter {
 public:
  // The writer works directly in the shared control buffer, whose presence and minimum size
  // SendConfigPackets has checked beforehand.
  explicit ConfigWriter(std::uint32_t id) : id_(id) {
    buffer_ = static_cast<char*>(s_ctrlOutBuffer.buffer);
    size_ = s_ctrlOutBuffer.size;
    StartDatagram();
  }

  // Writes bodies, names, units and types one after the other into a stream of datagrams. A
  // section starts right behind the previous one, so one datagram can hold the end of one list and
  // the start of the next. The iterators are rewound first because every reply describes the full
  // configuration.
  int Send() {
    BodyIteratorInit();
    InstrumentNameIteratorInit();
    InstrumentUnitIteratorInit();
    InstrumentTypesIteratorInit();
    if (s_bodies.count <= 0 && s_instruments.count <= 0) return 0;

    // A false result means an entry is larger than an empty datagram can hold. Datagrams flushed
    // before that point have already gone out, but the final one is not sent.
    if (s_bodies.count > 0 && !WriteBodies()) return 0;
    if (s_instruments.count > 0) {
      if (!WriteNames() || !WriteUnits()) return 0;
      // Types cannot fail like the strings: a type needs 2 bytes of room, and the minimum buffer
      // size guarantees them in an empty datagram.
      WriteTypes();
    }
    // Final datagram: offset 30 holds the number of units in this datagram.
    CreateConfigHeader(id_, fb_, lb_, fn_, ln_, fu_, lu_ - fu_ + 1, ft_, lt_);
    // pos_ and room_ always add up to size_, so size_ - room_ is header plus payload: with a
    // buffer of 1472 and 1400 bytes left, 72 bytes are sent.
    return CtrlSocketSend(buffer_, size_ - room_, 0);
  }

 private:
  void StartDatagram() {
    pos_ = kConfigHeaderSize;
    room_ = size_ - kConfigHeaderSize;
  }
  void Flush(int fb, int lb, int fn, int ln, int fu, int lu, int ft, int lt) {
    CreateConfigHeader(id_, fb, lb, fn, ln, fu, lu, ft, lt);
    // The last argument is 1 for every datagram cut here and 0 for the final one in Send.
    CtrlSocketSend(buffer_, size_ - room_, 1);
    StartDatagram();
  }
  // An entry that does not fit an empty datagram can never be sent.
  bool Fits(int length) const { return length + 1 <= size_ - kConfigHeaderSize; }
  // Ends the section part of this datagram: its last separator becomes the terminator. Only a
  // separator of the current section, written in this datagram, is ever turned.
  void TerminateSection(bool written) {
    if (written) buffer_[pos_ - 1] = '\0';
  }

  // Runs the string iterator over one section. onFull is called when the next entry does not fit
  // the current datagram; it sets the ranges and flushes.
  template <typename Next, typename Peek, typename OnFull, typename OnLast>
  bool WriteSection(Next next, Peek peek, OnFull onFull, OnLast onLast) {
    bool written = false;  // entries of this section in the current datagram
    for (;;) {
      int last = 0;
      // The iterator lowers room_ itself, through the reference; only pos_ has to be advanced
      // here.
      const int n = next(buffer_ + pos_, room_, last);
      if (n > 0) {
        pos_ += n;
        written = true;
        if (last) {
          onLast();
          return true;
        }
        // Each entry arrives with a terminating zero, which becomes the separator as soon as it is
        // clear that the list goes on. "A" and "B" give first A and 0x00, then A|, then A|B and
        // 0x00; the zero of the last entry stays and ends the section.
        buffer_[pos_ - 1] = '|';
        continue;
      }
      // This check keeps the loop finite: an entry that passes it is certain to fit after the
      // flush, so no second empty round can follow.
      if (!Fits(peek())) return false;
      TerminateSection(written);
      onFull();
      written = false;
    }
  }

  bool WriteBodies() {
    return WriteSection(
        GetNextBody,
        [] { return PeekNextEntryLength(s_bodies.names, s_bodies.length, s_bodies.position); },
        [this] {
          // index counts the entries handed out, so index - 1 is the last one in this datagram. If
          // bodies 0 to 4 were written, index is 5, lb_ becomes 4 and the next datagram starts
          // with fb_ 5.
          lb_ = s_bodies.index - 1;
          Flush(fb_, lb_, 0, 0, 0, 0, 0, 0);
          fb_ = lb_ + 1;
        },
        [this] { lb_ = s_bodies.index - 1; });
  }

  bool WriteNames() {
    return WriteSection(
        GetNextInstrumentName,
        [] {
          return PeekNextEntryLength(s_instruments.names, s_instruments.namesLength,
                                     s_instruments.namePosition);
        },
        [this] {
          // When not even the first name fitted behind the bodies, nameIndex is still 0 and ln_
          // becomes -1, which gives the empty range 0..-1.
          ln_ = s_instruments.nameIndex - 1;
          Flush(fb_, lb_, fn_, ln_, 0, 0, 0, 0);
          // All bodies are out by now, so this makes their range empty in the following datagrams:
          // after 3 bodies lb_ stays 2 and fb_ becomes 3.
          fb_ = lb_ + 1;
          fn_ = ln_ + 1;
        },
        [this] { ln_ = s_instruments.nameIndex - 1; });
  }

  bool WriteUnits() {
    return WriteSection(
        GetNextInstrumentUnit,
        [] {
          return PeekNextEntryLength(s_instruments.units, s_instruments.unitsLength,
                                     s_instruments.unitPosition);
        },
        [this] {
          // Here the order matters: lu_ is set before Flush uses it for both the range and the
          // count. Units 10 to 14 in a datagram give fu_ 10, lu_ 14 and a count of 5.
          lu_ = s_instruments.unitIndex - 1;
          // Offset 26 carries the number of units in this datagram.
          Flush(fb_, lb_, fn_, lu_ - fu_ + 1, fu_, lu_, 0, 0);
          fb_ = lb_ + 1;
          fn_ = ln_ + 1;
          fu_ = lu_ + 1;
        },
        [this] { lu_ = s_instruments.unitIndex - 1; });
  }

  void WriteTypes() {
    for (;;) {
      int last = 0;
      if (GetNextInstrumentType(buffer_ + pos_, room_, last) > 0) {
        pos_ += 1;
        if (last) {
          lt_ = s_instruments.typeIndex - 1;
          return;
        }
        continue;
      }
      // The next type did not fit, so the one before it closes the range. Afterwards every first
      // index moves past its last one, which leaves the finished sections empty in the next
      // datagram.
      lt_ = s_instruments.typeIndex - 1;
      // Offset 30 carries the number of units in this datagram.
      Flush(fb_, lb_, fn_, ln_, fu_, lu_ - fu_ + 1, ft_, lt_);
      fb_ = lb_ + 1;
      fn_ = ln_ + 1;
      fu_ = lu_ + 1;
      ft_ = lt_ + 1;
    }
  }

  std::uint32_t id_;
  char* buffer_;
  int size_;
  int pos_ = 0;
  int room_ = 0;
  int fb_ = 0, lb_ = 0, fn_ = 0, ln_ = 0, fu_ = 0, lu_ = 0, ft_ = 0, lt_ = 0;
};

int SendConfigPackets(std::uint32_t replyId, int /*headerSize*/) {
  if (s_ctrlOutBuffer.buffer == nullptr || s_ctrlOutBuffer.size < kMinCtrlOutSize) return 0;
  return ConfigWriter(replyId).Send();
}

int ConfigDataNotify() { return SendConfigPackets(KTNI_REPLY_CONFIG_DATA, kConfigHeaderSize); }
int StartAnimationNotify() {
  return SendConfigPackets(KTNI_REPLY_START_ANIMATION, kConfigHeaderSize);
}

int StopAnimationNotiy() {
  // The id and the padding up to the header size are all that is sent, so the two extra bytes
  // required for list data are not needed here.
  if (s_ctrlOutBuffer.buffer == nullptr || s_ctrlOutBuffer.size < kConfigHeaderSize) return 0;
  KTNIStore(s_ctrlOutBuffer.buffer, KTNI_REPLY_STOP_ANIMATION);
  return CtrlSocketSend(s_ctrlOutBuffer.buffer, kConfigHeaderSize, 0);
}

std::uint32_t ConvertInPacket(const void* data, int length) {
  // 0 is not a request id, so Parse drops short or absent data in its default branch. Bytes after
  // the first four are ignored.
  if (data == nullptr || length <= 3) return 0;
  return KTNILoad<std::uint32_t>(data);
}

// For each request the simulation's callback runs first and the reply is sent after it returns.
void Parse(const void* data, int length) {
  switch (ConvertInPacket(data, length)) {
    case KTNI_REQUEST_CONFIG_DATA:
      KTNIDebug("configuration requested");
      KTNIOnConfigDataReq();
      ConfigDataNotify();
      break;
    case KTNI_REQUEST_START_ANIMATION:
      KTNIDebug("start of animation requested");
      KTNIOnStartAnimationReq();
      StartAnimationNotify();
      break;
    case KTNI_REQUEST_STOP_ANIMATION:
      KTNIDebug("stop of animation requested");
      KTNIOnStopAnimationReq();
      StopAnimationNotiy();
      break;
    default:
      break;
  }
}

std::uint32_t HashName(const char* text, int length) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (int i = 0; i < length; ++i) {
    // The cast keeps characters from 0x80 up from being sign-extended, so the hash does not depend
    // on whether char is signed.
    h ^= static_cast<unsigned char>(text[i]);
    h *= 16777619u;
  }
  return h;
}

// Builds the name lookup of the instruments (the names text split at '|'; entries beyond the
// instrument count are not instruments). A name that occurs twice finds its first instrument.
bool BuildInstrumentLookup() {
  const int count = s_instruments.count;
  if (count <= 0) return true;
  // The smallest power of two that is at least twice the count: 3 instruments give 8, and the
  // block then holds 8 + 2 * 3 = 14 ints. At least half of the table stays empty, so every probe
  // sequence ends at a -1.
  int tableSize = 1;
  while (tableSize < 2 * count) tableSize *= 2;
  const int ints = tableSize + 2 * count;
  s_instruments.lookup = static_cast<int*>(Malloc(ints * static_cast<int>(sizeof(int))));
  if (s_instruments.lookup == nullptr) return false;
  s_instruments.tableSize = tableSize;
  s_instruments.nameStart = s_instruments.lookup + tableSize;
  s_instruments.nameLength = s_instruments.nameStart + count;
  for (int i = 0; i < tableSize; ++i) s_instruments.lookup[i] = -1;
  // Instruments for which the text has no entry keep -1 here and never enter the table, so they
  // cannot be found by name.
  for (int i = 0; i < count; ++i) s_instruments.nameStart[i] = s_instruments.nameLength[i] = -1;
  const char* text = s_instruments.names;
  int index = 0;
  int start = 0;
  // i runs up to and including namesLength, so the end of the text closes the last entry just as a
  // separator does. An empty text therefore yields one empty name.
  for (int i = 0; i <= s_instruments.namesLength && index < count; ++i) {
    if (i < s_instruments.namesLength && text[i] != '|') continue;
    const int length = i - start;
    s_instruments.nameStart[index] = start;
    s_instruments.nameLength[index] = length;
    std::uint32_t slot = HashName(text + start, length) & static_cast<std::uint32_t>(tableSize - 1);
    while (true) {
      const int other = s_instruments.lookup[slot];
      if (other < 0) {
        s_instruments.lookup[slot] = index;
        break;
      }
      if (s_instruments.nameLength[other] == length &&
          std::memcmp(text + s_instruments.nameStart[other], text + start, length) == 0) {
        break;  // the first instrument of that name keeps it
      }
      // On a collision the next slot is tried, wrapping at the end of the table.
      // FindInstrumentIndex must step in the same way, or it would miss displaced names.
      slot = (slot + 1) & static_cast<std::uint32_t>(tableSize - 1);
    }
    ++index;
    start = i + 1;
  }
  return true;
}

// Index of the instrument called exactly name, or -1.
int FindInstrumentIndex(const char* name) {
  // Without instruments there is no table, and the mask below would be meaningless.
  if (s_instruments.lookup == nullptr || name == nullptr) return -1;
  const int length = static_cast<int>(std::strlen(name));
  const std::uint32_t mask = static_cast<std::uint32_t>(s_instruments.tableSize - 1);
  for (std::uint32_t slot = HashName(name, length) & mask;; slot = (slot + 1) & mask) {
    const int index = s_instruments.lookup[slot];
    // Entries are never removed one by one, so an empty slot proves that the name is not in the
    // table.
    if (index < 0) return -1;
    if (s_instruments.nameLength[index] == length &&
        std::memcmp(s_instruments.names + s_instruments.nameStart[index], name, length) == 0) {
      return index;
    }
  }
}

// Packs instruments from start while they fit into room; returns the index after the last one
// packed and the bytes written.
int PackInstruments(int start, int room, char* destination, int& bytes) {
  // The caller must pass a valid start, since the first type is read before any check. Packing
  // stops at the first value that does not fit, even if a later, smaller one would, because the
  // receiver relies on consecutive instruments. With room for 10 bytes and sizes 8, 4, 1 only the
  // first is packed.
  int i = start;
  bytes = 0;
  do {
    const int size = GetSizeFromType(s_instruments.types[i]);
    room -= size;
    if (room >= 0) {
      bytes += CopyInstrumentDataToAnimationBuffer(i, destination + bytes);
      ++i;
    }
  } while (i < s_instruments.count && room > 0);
  return i;
}

void CreateAnimationDataHeader(int frameNo, int first, int last, int firstInstrumentField,
                               int instrumentCount, double timeStamp, double timeBase) {
  KTNIAnimationHeader h{};
  h.frameNumber = frameNo;
  h.firstFloat = static_cast<std::int16_t>(first);
  h.lastFloat = static_cast<std::int16_t>(last);
  h.timeStamp = timeStamp;
  h.timeBase = timeBase;
  h.instrumentOffset = static_cast<std::int16_t>(firstInstrumentField);
  h.instrumentCount = static_cast<std::int16_t>(instrumentCount);
  h.reserved = 0;
  KTNIStore(s_animationOutBuffer.buffer, h);
}

}  // namespace

// ---- Called by the platform layer

KTNIBuffer* KTNIGetCtrlReceiveBuffer() { return &s_ctrlInBuffer; }

void KTNIOnDataReceived(const void* data, int length) {
  // Requests that arrive before setup has finished or after closing are dropped, as there is no
  // configuration to answer with.
  if (!s_bInstanceRunning) return;
  Parse(data, length);
}

int CopyInstrumentDataToAnimationBuffer(int index, void* destination) {
  if (index < 0 || index >= s_instruments.count || s_instrumentOutBuffer.buffer == nullptr) {
    return 0;
  }
  const int size = GetSizeFromType(s_instruments.types[index]);
  // The slot position is fixed at index * 8, so instrument 3 starts at byte 24, but only the bytes
  // of its type are copied. Values thus lie without gaps in the datagram.
  MemCpy(destination,
         static_cast<const char*>(s_instrumentOutBuffer.buffer) + index * KTNI_INSTRUMENT_SLOT_SIZE,
         size);
  return size;
}

// The destination must have room for the sizes of all instruments together; nothing is checked
// here.
int CopyAllInstrumentsDataToAnimationBuffer(void* destination) {
  int bytes = 0;
  for (int i = 0; i < s_instruments.count; ++i) {
    bytes += CopyInstrumentDataToAnimationBuffer(i, static_cast<char*>(destination) + bytes);
  }
  return bytes;
}

// ---- The API

extern "C" {

int KTNISetup(const KTNISetupParameters* p) {
  // Must come before any change: a second setup leaves the running instance and its buffers as
  // they are until KTNIClose.
  if (s_bInstanceRunning) return KTNI_SETUP_ALREADY_RUNNING;
  s_b32ManeuverSupported = 0;
  if (p == nullptr) {
    ResetBuffers();
    return KTNI_SETUP_FAILED;
  }
  s_b32TrackSafe = p->trackSafe;
  s_iAnimationSendInterval = 0;
  s_bLimitPackets = p->limitPackets != 0;

  // From here on ok carries the first failure, and each later step is skipped once it is false. A
  // failure ends in ResetBuffers, so no half-built configuration remains.
  bool ok = ValidSetup(*p);
  ok = ok && ResizeBuffer(s_ctrlOutBuffer, p->ctrlOutBufferSize) &&
       ResizeBuffer(s_ctrlInBuffer, p->ctrlInBufferSize) &&
       ResizeBuffer(s_animationOutBuffer, p->animationOutBufferSize);
  if (ok) {
    ClearBodies();
    s_bodies.count = p->numBodies;
    ok = CopyText(p->bodyNames, s_bodies.names, s_bodies.length);
  }
  if (ok) {
    ClearInstruments();
    s_instruments.count = p->numInstruments;
    ok = CopyText(p->instrumentNames, s_instruments.names, s_instruments.namesLength) &&
         CopyText(p->instrumentUnits, s_instruments.units, s_instruments.unitsLength);
    if (ok && p->numInstruments > 0) {
      const int bytes = p->numInstruments * static_cast<int>(sizeof(int));
      s_instruments.types = static_cast<int*>(Malloc(bytes));
      ok = s_instruments.types != nullptr;
      if (ok) MemCpy(s_instruments.types, p->instrumentTypes, bytes);
    }
    ok = ok && BuildInstrumentLookup();
  }
  if (ok) {
    // ResizeBuffer would keep a buffer of equal size with its old contents. Clearing it first
    // makes every instrument start at zero.
    ClearKTNIInOutBuffer(s_instrumentOutBuffer);
    ok = ResizeBuffer(s_instrumentOutBuffer, p->numInstruments * KTNI_INSTRUMENT_SLOT_SIZE);
  }
  if (ok && !s_bSocketInterfaceInitialized) {
    ok = SocketInitInterface(p) != 0;
    if (ok) s_bSocketInterfaceInitialized = true;
  }
  if (ok && SetupSockets(*p) == KTNI_SETUP_OK) {
    KTNIDebug("setup done");
    return KTNI_SETUP_OK;
  }
  if (ok) KTNIDebug("setup failed: sockets");
  if (!ok && s_bSocketInterfaceInitialized) CloseSockets();
  ResetBuffers();
  return KTNI_SETUP_FAILED;
}

int KTNISendAnimationData(const float* values, int count, int frameNo, double timeStamp,
                          double timeBase) {
  if (!s_bInstanceRunning || s_animationOutBuffer.buffer == nullptr) return -1;
  // The upper limit keeps the float indices within the 16-bit header fields. A count of 0 is
  // allowed and sends only the instruments.
  if (count < 0 || count > kMaxListEntries || (count > 0 && values == nullptr)) return -1;
  // A frame held back by the limit is dropped whole, before the buffer is touched, and reported as
  // 0.
  if (s_bLimitPackets && TimeToSend(timeStamp) == 0) return 0;

  char* out = static_cast<char*>(s_animationOutBuffer.buffer);
  char* payload = out + kAnimationHeaderSize;
  const int capacity = s_animationOutBuffer.size - kAnimationHeaderSize;
  // A buffer of 1472 leaves 1440 bytes of payload, or 360 floats, which is 30 bodies. The minimum
  // buffer size ensures at least 2 floats, so the loop below always advances.
  const int floatsPerDatagram = capacity / 4;
  const int instruments = s_instruments.count;

  int n = 0;
  int first = 0;
  while (first < count) {
    const int remaining = count - first;
    const int k = remaining < floatsPerDatagram ? remaining : floatsPerDatagram;
    MemCpy(payload, values + first, k * 4);
    const int last = first + k - 1;
    int packed = 0;
    int inDatagram = 0;
    // Only the datagram with the last float takes instruments, in whatever space is left. With 372
    // floats the second datagram holds floats 360 to 371 in 48 bytes and has 1392 bytes left,
    // enough for 174 eight-byte values.
    if (last + 1 == count && instruments > 0) {
      n = PackInstruments(0, capacity - 4 * k, payload + 4 * k, packed);
      inDatagram = n;
    }
    CreateAnimationDataHeader(frameNo, first, last, 0, inDatagram, timeStamp, timeBase);
    AnimationSocketSend(out, kAnimationHeaderSize + 4 * k + packed, 0);
    first += k;
  }

  // First greater than last marks a datagram without floats: 372 floats give 372 and 371, and no
  // floats at all give 1 and 0.
  const int firstFloatField = count > 0 ? count : 1;
  const int lastFloatField = count > 0 ? count - 1 : 0;
  const int inFloatDatagram = n;
  // Sends what did not fit behind the floats. The payload has at least 8 bytes, the largest value
  // size, so each round packs at least one value and the loop ends.
  while (n < instruments) {
    const int start = n;
    int packed = 0;
    n = PackInstruments(start, capacity, payload, packed);
    // The offset counts from the first value outside the float datagram, not from instrument 0. If
    // 174 of 200 values went out with the floats, this datagram has offset 0 and count 26.
    CreateAnimationDataHeader(frameNo, firstFloatField, lastFloatField, start - inFloatDatagram,
                              n - start, timeStamp, timeBase);
    AnimationSocketSend(out, kAnimationHeaderSize + packed, 0);
  }
  return 1;
}

int KTNISetInstrumentData(const void* value, int typeCode, const char* name) {
  if (!s_bInstanceRunning || s_instrumentOutBuffer.buffer == nullptr) return 0;
  if (value == nullptr || name == nullptr) return 0;
  const int index = FindInstrumentIndex(name);
  if (index < 0 || index >= s_instruments.count) return 0;
  const int size = GetSizeFromType(typeCode);
  // A value of another wire size would shift every following value of the frame.
  if (size == 0 || size != GetSizeFromType(s_instruments.types[index])) return 0;
  // The caller's code replaces the one from setup, and later configuration replies announce it. An
  // instrument set up as FLOAT32 can thus become INT32, both 4 bytes, but not FLOAT64.
  s_instruments.types[index] = typeCode;
  char* slot = static_cast<char*>(s_instrumentOutBuffer.buffer) + index * KTNI_INSTRUMENT_SLOT_SIZE;
  MemCpy(slot, value, size);
  return 1;
}

// Sends the start reply without a request from the visualisation; unlike the path through Parse it
// does not call KTNIOnStartAnimationReq.
int KTNIStartAnimationNotify() {
  if (!s_bInstanceRunning) return 0;
  return SendConfigPackets(KTNI_REPLY_START_ANIMATION, kConfigHeaderSize);
}

int KTNIClose() {
  // Sockets are closed before the buffers are freed, since the platform layer gets a pointer to
  // the receive buffer. A call without a previous setup finds nothing to close and still returns
  // 0.
  if (s_bSocketInterfaceInitialized || s_bInstanceRunning) CloseSockets();
  ResetBuffers();
  s_bInstanceRunning = false;
  KTNIDebug("closed");
  return 0;
}

int KTNIUGetIPAdresses(char** list, int max) {
  if (list == nullptr || max <= 0) return 0;
  return UGetIPAdresses(list, max);
}

int KTNIUIsValidIP(const char* text) {
  if (text == nullptr) return 0;
  return UIsValidIP(text);
}

int KTNIGetAnimationSendInterval() { return s_iAnimationSendInterval; }

int KTNIDebug(const char* /*text*/) { return 0; }

}  // extern "C"
