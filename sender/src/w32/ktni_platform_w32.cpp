// The socket platform layer: three UDP sockets (animation sender, control sender, control
// receiver) opened on every setup and closed by KTNIClose, and frame pacing by the clock.
#include "ktni/ktni_platform_w32.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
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
// The card the control receiver listens on: its address (INADDR_ANY: every card), interface
// index and directed broadcast address (network order; 0 when unknown).
in_addr_t s_ctrlCardAddress = 0;
unsigned s_ctrlCardIndex = 0;
in_addr_t s_ctrlCardBroadcast = 0;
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

// Finds the interface that carries a local address: the one holding it exactly, else the one
// whose subnet holds it (127.0.0.2 lives on the loopback interface with 127.0.0.1/8).
void FindCard(in_addr_t address, unsigned& index, in_addr_t& broadcast) {
  index = 0;
  broadcast = 0;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  for (int pass = 0; pass < 2 && index == 0; ++pass) {
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      const in_addr_t own = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
      const in_addr_t mask =
          a->ifa_netmask != nullptr
              ? reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr
              : htonl(0xFFFFFFFFu);
      const bool match = pass == 0 ? own == address : (own & mask) == (address & mask);
      if (!match) continue;
      index = ::if_nametoindex(a->ifa_name);
      // The subnet's directed broadcast (the interface may not have one configured).
      if ((a->ifa_flags & IFF_BROADCAST) != 0 && mask != htonl(0xFFFFFFFFu))
        broadcast = (own & mask) | ~mask;
      break;
    }
  }
  ::freeifaddrs(list);
}

// Whether an address belongs to this computer (it can be bound).
bool IsLocalAddress(in_addr_t address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in probe = {};
  probe.sin_family = AF_INET;
  probe.sin_addr.s_addr = address;
  const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&probe), sizeof(probe)) == 0;
  ::close(fd);
  return ok;
}

// A request is for this simulation when it was sent to the card's address, or broadcast (to
// 255.255.255.255 or the card's subnet) and arrived on that card. Without a card address every
// request counts.
bool AcceptedDestination(const in_pktinfo* info) {
  if (s_ctrlCardAddress == htonl(INADDR_ANY) || info == nullptr) return true;
  const in_addr_t to = info->ipi_addr.s_addr;
  if (to == s_ctrlCardAddress) return true;
  const bool broadcast = to == htonl(INADDR_BROADCAST) || (s_ctrlCardBroadcast != 0 && to == s_ctrlCardBroadcast);
  return broadcast && s_ctrlCardIndex != 0 &&
         static_cast<unsigned>(info->ipi_ifindex) == s_ctrlCardIndex;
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
  // The first request of a visualisation is a broadcast, and on Linux a socket bound to a unicast
  // address never receives broadcasts. So the receiver binds to every card and checks each
  // request's destination (IP_PKTINFO): the card's own address, or a broadcast arriving on that
  // card. An address that is not this computer's still fails the setup.
  if (local != htonl(INADDR_ANY) && !IsLocalAddress(local)) return -1;
  CloseSocket(s_ctrlReceiveSocket);
  s_ctrlReceiveSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s_ctrlReceiveSocket < 0) return -1;
  const int on = 1;
  if (::setsockopt(s_ctrlReceiveSocket, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0) {
    CloseSocket(s_ctrlReceiveSocket);
    return -1;
  }
  s_ctrlReceiveAddress = {};
  s_ctrlReceiveAddress.sin_family = AF_INET;
  s_ctrlReceiveAddress.sin_port = htons(static_cast<std::uint16_t>(port));
  s_ctrlReceiveAddress.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(s_ctrlReceiveSocket, reinterpret_cast<const sockaddr*>(&s_ctrlReceiveAddress),
             sizeof(s_ctrlReceiveAddress)) != 0) {
    CloseSocket(s_ctrlReceiveSocket);
    return -1;
  }
  s_ctrlCardAddress = local;
  FindCard(local, s_ctrlCardIndex, s_ctrlCardBroadcast);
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
    iovec io = {s_ctrlIn->buffer, static_cast<size_t>(s_ctrlIn->size)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message = {};
    message.msg_name = &source;
    message.msg_namelen = sizeof(source);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = ::recvmsg(s_ctrlReceiveSocket, &message, MSG_DONTWAIT);
    // A receive error (or an empty datagram) is not a request.
    if (received <= 0) return 0;
    in_pktinfo info = {};
    bool hasInfo = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        std::memcpy(&info, CMSG_DATA(c), sizeof(info));
        hasInfo = true;
      }
    }
    if (!AcceptedDestination(hasInfo ? &info : nullptr) || !AcceptedSource(source)) continue;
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
