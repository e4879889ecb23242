// Access to the network settings the host keeps: the three UDP ports and the local network card
// address. Every call reaches the host's data-point buffer settings service anew; any failure
// (no registry, no service, a failing call) ends the call with its failure result.
#pragma once

#include <string>

namespace Wirefeed {

// index 0, 1, 2: ports #1 (animation), #2 (requests), #3 (replies). 0 when unreadable.
int ReadNetworkPort(int index);
// 1 when written.
int WriteNetworkPort(int index, int value);
// 1 and the text when read; 0 and the text untouched otherwise.
int ReadNetworkIpAddress(std::string& text);
int WriteNetworkIpAddress(const std::string& text);

}  // namespace Wirefeed
