// The socket platform layer: three UDP sockets (animation sender, control sender, control
// receiver) opened on every setup and closed by KTNIClose, and frame pacing by the clock.
#include "ktni/ktni_platform_w32.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kt/base/clock.h"
#include "ktni/ktni_platform.h"

namespace {

constexpr int kFrameIntervalMs = 20;
constexpr int kPacingSleepMs = 10;
constexpr int kMaxCreditMs = 20;
// Datagrams from other senders that one poll reads and drops at most.
constexpr int kMaxForeignPerPoll = 16;
constexpr const char* kLoopback = "127.0.0.1";

bool s_initialized = false;
int s_animationSocket = -1;
int s_ctrlSendSocket = -1;
int s_ctrlReceiveSocket = -1;
sockaddr_in s_animationDestination = {};
sockaddr_in s_ctrlDestination = {};
sockaddr_in s_ctrlReceiveAddress = {};
KTNIBuffer* s_ctrlIn = nullptr;
int s_trackSafe = 0;
std::uint16_t s_reportedVersion = kKTNISocketsVersion11;

kt::SystemTime s_lastFrameTime = {};  // TimeToSend: 00:00:00.000 at load
kt::SystemTime s_lastWaitTime = {};   // WaitTimeToSend
int s_creditMs = 0;

void CloseSocket(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Parses a dotted address the way inet_addr does; null gives "any" when allowed.
bool ParseAddress(const char* text, bool nullIsAny, in_addr_t& out) {
  if (text == nullptr) {
    out = htonl(INADDR_ANY);
    return nullIsAny;
  }
  out = ::inet_addr(text);
  return out != INADDR_NONE;
}

bool IsLoopback(in_addr_t address) { return (ntohl(address) >> 24) == 127; }

// Requests are answered only for the visualisation the replies go to; any loopback sender when
// that is on loopback, and anyone when no remote address is configured.
bool AcceptedSource(const sockaddr_in& source) {
  if (s_ctrlSendSocket < 0) return true;
  const in_addr_t remote = s_ctrlDestination.sin_addr.s_addr;
  const in_addr_t from = source.sin_addr.s_addr;
  if (remote == htonl(INADDR_ANY) || from == remote) return true;
  return IsLoopback(remote) && IsLoopback(from);
}

int OpenSender(int& fd, sockaddr_in& destination, int port, const char* localIp,
               const char* remoteIp) {
  // A setup on the loopback interface talks to the loopback interface.
  if (localIp != nullptr && std::strcmp(localIp, kLoopback) == 0) remoteIp = kLoopback;
  in_addr_t remote;
  in_addr_t local;
  if (!ParseAddress(remoteIp, false, remote) || !ParseAddress(localIp, true, local)) return -1;
  if (port < 0 || port > 0xFFFF) return -1;
  CloseSocket(fd);
  fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  destination = {};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(static_cast<std::uint16_t>(port));
  destination.sin_addr.s_addr = remote;
  return 0;
}

int SendTo(int fd, const sockaddr_in& destination, const void* data, int length) {
  if (fd < 0 || data == nullptr || length < 0) return -1;
  const ssize_t sent =
      ::sendto(fd, data, static_cast<size_t>(length), 0,
               reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
  return static_cast<int>(sent);
}

kt::SystemTime Now() { return kt::GetClock().UtcTime(); }

}  // namespace

// ---- Start-up shim and pacing helpers

int KTNISocketsStartup(std::uint16_t /*requested*/, std::uint16_t* obtained) {
  if (obtained != nullptr) *obtained = s_reportedVersion;
  return 0;
}

void KTNISocketsCleanup() {}

void KTNISetReportedSocketsVersion(std::uint16_t version) {
  s_reportedVersion = version == 0 ? kKTNISocketsVersion11 : version;
}

void KTNIResetPacing() {
  s_lastFrameTime = kt::SystemTime{};
  s_lastWaitTime = s_lastFrameTime;
  s_creditMs = 0;
}

int KTNIPacingCredit() { return s_creditMs; }

int ElapsedMilliseconds(const kt::SystemTime& now, const kt::SystemTime& then) {
  int ms = now.milliseconds - then.milliseconds;
  int borrow = 0;
  if (ms < 0) {
    ms += 1000;
    borrow = 1;
  }
  int s = now.second - then.second - borrow;
  borrow = 0;
  if (s < 0) {
    s += 60;
    borrow = 1;
  }
  int m = now.minute - then.minute - borrow;
  borrow = 0;
  if (m < 0) {
    m += 60;
    borrow = 1;
  }
  int h = now.hour - then.hour - borrow;
  if (h < 0) h += 24;
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

void WaitTimeToSend() {
  if (s_creditMs >= kFrameIntervalMs) {
    s_creditMs -= kFrameIntervalMs;
  } else {
    int elapsed = 0;
    do {
      kt::GetClock().Sleep(kPacingSleepMs);
      elapsed = ElapsedMilliseconds(Now(), s_lastWaitTime);
    } while (s_creditMs + elapsed < kFrameIntervalMs);
    if (elapsed > kFrameIntervalMs) {
      s_creditMs += elapsed - kFrameIntervalMs;
      if (s_creditMs > kMaxCreditMs) s_creditMs = kMaxCreditMs;
    } else if (elapsed < kFrameIntervalMs) {
      s_creditMs += elapsed - kFrameIntervalMs;
    }
  }
  s_lastWaitTime = Now();
}

// ---- The platform contract

int SocketInitInterface(const KTNISetupParameters* p) {
  std::uint16_t obtained = 0;
  if (KTNISocketsStartup(kKTNISocketsVersion11, &obtained) != 0) return 0;
  if (obtained != kKTNISocketsVersion11) {
    KTNISocketsCleanup();
    return 0;
  }
  s_animationSocket = -1;
  s_ctrlSendSocket = -1;
  s_ctrlReceiveSocket = -1;
  s_ctrlIn = KTNIGetCtrlReceiveBuffer();
  s_trackSafe = p != nullptr ? p->trackSafe : 0;
  s_initialized = true;
  return 1;
}

void SocketCloseInterface() {
  if (s_initialized) KTNISocketsCleanup();
  s_initialized = false;
}

int AnimationSocketOpen(int port, const char* localIp, const char* remoteIp) {
  return OpenSender(s_animationSocket, s_animationDestination, port, localIp, remoteIp);
}

int CtrlSocketOpenSender(int port, const char* localIp, const char* remoteIp) {
  return OpenSender(s_ctrlSendSocket, s_ctrlDestination, port, localIp, remoteIp);
}

int CtrlSocketOpenReceiver(int port, const char* localIp) {
  in_addr_t local;
  if (!ParseAddress(localIp, true, local) || port < 0 || port > 0xFFFF) return -1;
  CloseSocket(s_ctrlReceiveSocket);
  s_ctrlReceiveSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s_ctrlReceiveSocket < 0) return -1;
  s_ctrlReceiveAddress = {};
  s_ctrlReceiveAddress.sin_family = AF_INET;
  s_ctrlReceiveAddress.sin_port = htons(static_cast<std::uint16_t>(port));
  s_ctrlReceiveAddress.sin_addr.s_addr = local;
  if (::bind(s_ctrlReceiveSocket, reinterpret_cast<const sockaddr*>(&s_ctrlReceiveAddress),
             sizeof(s_ctrlReceiveAddress)) != 0) {
    CloseSocket(s_ctrlReceiveSocket);
    return -1;
  }
  return 0;
}

int CtrlSocketSend(const void* data, int length, int /*more*/) {
  return SendTo(s_ctrlSendSocket, s_ctrlDestination, data, length) >= 0 ? 1 : 0;
}

int CtrlSocketReceive() {
  if (s_ctrlReceiveSocket < 0 || s_ctrlIn == nullptr || s_ctrlIn->buffer == nullptr ||
      s_ctrlIn->size <= 0) {
    return 0;
  }
  for (int foreign = 0; foreign < kMaxForeignPerPoll; ++foreign) {
    pollfd pfd = {s_ctrlReceiveSocket, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0) return 0;
    sockaddr_in source = {};
    socklen_t sourceLength = sizeof(source);
    const ssize_t received =
        ::recvfrom(s_ctrlReceiveSocket, s_ctrlIn->buffer, static_cast<size_t>(s_ctrlIn->size),
                   MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source), &sourceLength);
    // A receive error (or an empty datagram) is not a request.
    if (received <= 0) return 0;
    if (!AcceptedSource(source)) continue;
    KTNIOnDataReceived(s_ctrlIn->buffer, static_cast<int>(received));
    return static_cast<int>(received);
  }
  return 0;
}

int AnimationSocketSend(const void* data, int length, int /*reserved*/) {
  if (data == nullptr) return CtrlSocketReceive();
  if (CtrlSocketReceive() != 0) return 0;
  return SendTo(s_animationSocket, s_animationDestination, data, length);
}

void AnimationSocketClose() { CloseSocket(s_animationSocket); }
void CtrlSocketCloseSender() { CloseSocket(s_ctrlSendSocket); }
void CtrlSocketCloseReceiver() { CloseSocket(s_ctrlReceiveSocket); }

int TimeToSend(double /*timeStamp*/) {
  if (s_trackSafe) {
    WaitTimeToSend();
    return 1;
  }
  const kt::SystemTime now = Now();
  if (ElapsedMilliseconds(now, s_lastFrameTime) < kFrameIntervalMs) return 0;
  s_lastFrameTime = now;
  return 1;
}

int PlatformTrackSafeFlag(int setupTrackSafe) { return setupTrackSafe; }

int UGetIPAdresses(char** list, int max) {
  if (list == nullptr || max <= 0) return 0;
  if (!s_initialized) {
    std::uint16_t obtained = 0;
    if (KTNISocketsStartup(kKTNISocketsVersion11, &obtained) != 0) return 0;
  }
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0) return 0;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  int written = 0;
  for (addrinfo* a = found; a != nullptr && written < max; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) == nullptr) continue;
    bool seen = false;
    for (int i = 0; i < written; ++i) seen = seen || std::strcmp(list[i], text) == 0;
    if (seen) continue;
    list[written] = ::strdup(text);
    if (list[written] != nullptr) ++written;
  }
  ::freeaddrinfo(found);
  return written;
}

int UIsValidIP(const char* text) {
  if (text == nullptr) return 0;
  return ::inet_addr(text) != INADDR_NONE ? 1 : 0;
}

void* Malloc(int size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }
void Free(void* memory) { std::free(memory); }
void* MemCpy(void* destination, const void* source, int size) {
  return size > 0 ? std::memcpy(destination, source, static_cast<size_t>(size)) : destination;
}
void* Memset(void* destination, int value, int size) {
  return size > 0 ? std::memset(destination, value, static_cast<size_t>(size)) : destination;
}

char* StrDuplicate(const char* text, int* length) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, n + 1);
  if (length != nullptr) *length = static_cast<int>(n);
  return copy;
}
