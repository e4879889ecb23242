// The sender's platform layer of kt_network_w32: UDP over the host's sockets (the Windows-sockets
// 1.1 behaviour, on POSIX sockets) and pacing by the UTC time of day of kt::GetClock().
#pragma once

#include <cstdint>

#include "kt/base/clock.h"

// The socket start-up shim: reports the sockets version obtained (major in the low byte, minor
// in the high byte, as MAKEWORD(1, 1) = 0x0101). 0 on success.
int KTNISocketsStartup(std::uint16_t requested, std::uint16_t* obtained);
void KTNISocketsCleanup();
inline constexpr std::uint16_t kKTNISocketsVersion11 = 0x0101;

// Pacing of a track-safe setup: blocks (through the clock) so that frames leave at most once
// per 20 ms on average, with up to 20 ms of catch-up credit.
void WaitTimeToSend();
// Milliseconds from then to now by the time of day only (wraps at midnight).
int ElapsedMilliseconds(const kt::SystemTime& now, const kt::SystemTime& then);

// For tests: the version the start-up shim reports (0 restores 1.1), and the pacing state
// returned to its start (stored times of day zero, no credit).
void KTNISetReportedSocketsVersion(std::uint16_t version);
void KTNIResetPacing();
// The catch-up credit in milliseconds.
int KTNIPacingCredit();
