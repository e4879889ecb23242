// The board platform layer: module sockets of the ETB7720 Ethernet board, opened on the first
// setup that needs them. The module has no close message, so a socket stays open for the life of
// the application; a later setup reuses it when its local address and port are unchanged and
// opens a new one otherwise.
#include "ktni/ktni_platform_etb7720.h"

#include <cstdint>
#include <cstring>

#include "etb7720/etb7720_eth.h"
#include "kt/rtlib/rtlib.h"
#include "ktni/ktni_platform.h"

namespace {

constexpr std::uint32_t kEthernetBoardId = 0xED040000u;
constexpr float kOpenTimeoutSeconds = 1.0f;
constexpr float kSendTimeoutSeconds = 20.0f;
constexpr float kReceiveTimeoutSeconds = 0.0f;
constexpr int kDebugMessageNumber = 2047;

std::uint32_t s_base_addr = 0;
double s_dAnimationSendInterval = 0.0;
KTNIEthSocket s_ctrl_send_sock = {};
KTNIEthSocket s_ctrl_recv_sock = {};
KTNIEthSocket s_animation_sock = {};
bool s_b_ctrl_send_initialized = false;
bool s_b_ctrl_recv_initialized = false;
bool s_b_animation_initialized = false;
double s_dPreviousTimeStamp = 0.0;
const unsigned char s_ip_addr_recv_all[4] = {0, 0, 0, 0};

// Opens the record's socket unless the open one already serves this local address and port;
// a new remote address is simply taken over.
int OpenOnce(KTNIEthSocket& record, bool& initialized, int port, const char* localIp,
             const char* remoteIp) {
  unsigned char local[4];
  unsigned char remote[4];
  if (!Inet_addr(localIp, local) || !Inet_addr(remoteIp, remote)) return -1;
  if (initialized && record.port == port && std::memcmp(record.localIp, local, 4) == 0) {
    std::memcpy(record.remoteIp, remote, 4);
    return 1;
  }
  initialized = false;
  if (OpenSocket(&record, port, localIp, remoteIp) < 0) return -1;
  initialized = true;
  return 1;
}

int SendOn(const KTNIEthSocket& record, const void* data, int length) {
  if (data == nullptr || length < 0) return 0;
  const int result = etb7720_eth_block_put_message_snd_all(
      s_base_addr, static_cast<std::uint8_t>(record.handle & 0xFF), record.remoteIp,
      static_cast<std::uint16_t>(record.port & 0xFFFF), data, static_cast<std::uint32_t>(length),
      kSendTimeoutSeconds);
  return (result & 0xFFFF) == 0 ? length : 0;
}

}  // namespace

// ---- Helpers

int Inet_addr(const char* text, unsigned char out[4]) {
  if (text == nullptr) return 0;
  unsigned char bytes[4];
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    int digits = 0;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
      if (++digits > 3) return 0;
      value = value * 10 + (*p - '0');
      ++p;
    }
    if (digits == 0 || value > 255) return 0;
    bytes[3 - part] = static_cast<unsigned char>(value);
    if (part < 3) {
      if (*p != '.') return 0;
      ++p;
    }
  }
  if (*p != '\0') return 0;
  std::memcpy(out, bytes, 4);
  return 1;
}

int Atoi(const char* text) {
  if (text == nullptr) return 0;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  }
  return static_cast<int>(negative ? 0u - value : value);
}

int OpenSocket(KTNIEthSocket* record, int port, const char* localIp, const char* remoteIp) {
  if (record == nullptr) return -1;
  unsigned char local[4];
  unsigned char remote[4];
  if (!Inet_addr(localIp, local) || !Inet_addr(remoteIp, remote)) return -1;
  std::memcpy(record->localIp, local, 4);
  std::memcpy(record->remoteIp, remote, 4);
  record->port = port;
  record->handle = 0;
  // The driver writes the module's one-byte handle into the first byte of the int.
  std::uint8_t handle = 0;
  const int result = etb7720_eth_socket_open_get(s_base_addr, record->localIp,
                                                 static_cast<std::uint16_t>(port & 0xFFFF), &handle,
                                                 kOpenTimeoutSeconds);
  if (result != 0) return -1;
  record->handle = handle;
  return 1;
}

void PlatformDebug(const char* text) {
  msg_info_printf(0, kDebugMessageNumber, "%s", text != nullptr ? text : "");
}

void KTNIPlatformEtb7720Reset() {
  s_base_addr = 0;
  s_dAnimationSendInterval = 0.0;
  s_ctrl_send_sock = {};
  s_ctrl_recv_sock = {};
  s_animation_sock = {};
  s_b_ctrl_send_initialized = false;
  s_b_ctrl_recv_initialized = false;
  s_b_animation_initialized = false;
  s_dPreviousTimeStamp = 0.0;
}

// ---- The platform contract

int SocketInitInterface(const KTNISetupParameters* p) {
  if (p == nullptr) return 0;
  s_base_addr = get_peripheral_addr(kEthernetBoardId, static_cast<std::uint8_t>(p->boardIndex));
  unsigned char local[4];
  if (!Inet_addr(p->localIp, local)) return 0;
  s_dAnimationSendInterval = KTNIGetAnimationSendInterval() * 0.001;
  // With the run-time library's "avoid exit" set, a board that cannot be set up (no board at
  // the index, an invalid base) returns its error instead of ending the application: the setup
  // stops here, before any socket is opened on a board that is not there.
  if (etb7720_eth_ip_init_all(s_base_addr, local) != 0) return 0;
  return 1;
}

void SocketCloseInterface() {}

int AnimationSocketOpen(int port, const char* localIp, const char* remoteIp) {
  return OpenOnce(s_animation_sock, s_b_animation_initialized, port, localIp, remoteIp);
}

int CtrlSocketOpenSender(int port, const char* localIp, const char* remoteIp) {
  return OpenOnce(s_ctrl_send_sock, s_b_ctrl_send_initialized, port, localIp, remoteIp);
}

int CtrlSocketOpenReceiver(int port, const char* localIp) {
  return OpenOnce(s_ctrl_recv_sock, s_b_ctrl_recv_initialized, port, localIp, "0.0.0.0");
}

int CtrlSocketSend(const void* data, int length, int /*more*/) {
  if (!s_b_ctrl_send_initialized) return 0;
  return SendOn(s_ctrl_send_sock, data, length);
}

int CtrlSocketReceive() {
  if (!s_b_ctrl_recv_initialized) return 0;
  KTNIBuffer* in = KTNIGetCtrlReceiveBuffer();
  if (in == nullptr || in->buffer == nullptr || in->size <= 0) return 0;
  // Requests are taken only from the visualisation the replies go to (any sender when no
  // remote address is configured).
  const unsigned char* source =
      s_b_ctrl_send_initialized ? s_ctrl_send_sock.remoteIp : s_ip_addr_recv_all;
  const int result = etb7720_udp_receive_from(
      s_base_addr, static_cast<std::uint8_t>(s_ctrl_recv_sock.handle & 0xFF), in->buffer,
      static_cast<std::uint32_t>(in->size), source, kReceiveTimeoutSeconds);
  if (result <= 0) return 0;  // nothing, or a driver error: not a request
  KTNIOnDataReceived(in->buffer, result);
  return result;
}

int AnimationSocketSend(const void* data, int length, int /*reserved*/) {
  const int polled = CtrlSocketReceive();
  if (polled > 0) return polled;
  if (data == nullptr || !s_b_animation_initialized) return 0;
  return SendOn(s_animation_sock, data, length);
}

void AnimationSocketClose() {}
void CtrlSocketCloseSender() {}
void CtrlSocketCloseReceiver() {}

int TimeToSend(double timeStamp) {
  s_dPreviousTimeStamp = timeStamp;
  return 1;
}

int PlatformTrackSafeFlag(int /*setupTrackSafe*/) { return 1; }

int UGetIPAdresses(char** /*list*/, int /*max*/) { return 0; }

int UIsValidIP(const char* text) {
  unsigned char bytes[4];
  return Inet_addr(text, bytes);
}

void* Malloc(int size) { return size > 0 ? rt_malloc(static_cast<std::size_t>(size)) : nullptr; }
void Free(void* memory) {
  if (memory != nullptr) rt_free(memory);
}
void* MemCpy(void* destination, const void* source, int size) {
  return size > 0 ? rt_memcpy(destination, source, static_cast<std::size_t>(size)) : destination;
}
void* Memset(void* destination, int value, int size) {
  return size > 0 ? rt_memset(destination, value, static_cast<std::size_t>(size)) : destination;
}

char* StrDuplicate(const char* text, int* length) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text);
  char* copy = static_cast<char*>(rt_malloc(n + 1));
  if (copy == nullptr) return nullptr;
  rt_memcpy(copy, text, n + 1);
  if (length != nullptr) *length = static_cast<int>(n);
  return copy;
}
