// The network point's settings page: the three UDP ports, the network card and the stream buffer
// size, edited in the host's customise sheet (dialog template 6677).
#pragma once

#include <memory>

#include "kt/ui/dialog.h"

namespace Wirefeed {

class VhCWirefeed;

// Control ids of template 6677, the network page's dialog in
// resources/ScenoramaRCU_Eng/dialogs.txt, where the numbers are defined (the plug-in does not link
// the component's generated ids header; code uses these names, never the numbers).
inline constexpr std::uint32_t kIdEditNetworkSettings = 6591;
inline constexpr std::uint32_t kIdPort1 = 6588;
inline constexpr std::uint32_t kIdPort2 = 6589;
inline constexpr std::uint32_t kIdPort3 = 6590;
inline constexpr std::uint32_t kIdNetworkCard = 6602;
inline constexpr std::uint32_t kIdStreamBufferSize = 6604;
inline constexpr std::uint32_t kIdFrameBufferSize = 6607;
// Strings of the page's messages: DuplicatePorts, InvalidInput and InvalidPort of
// resources/ScenoramaRCU_Eng/ids.txt (strings.txt holds the texts); property_page_network_test.cpp
// checks them against the generated header.
inline constexpr std::uint32_t kStringDuplicatePorts = 6817;
inline constexpr std::uint32_t kStringInvalidInput = 6818;
inline constexpr std::uint32_t kStringInvalidPort = 6819;
// The host's message that the stream buffer size exceeds the frame buffer limit (%1 the limit).
inline constexpr std::uint32_t kHostStringStreamBufferTooLarge = 446;

class VhCSimulationDataCustomizePropertyPageNetwork : public kt::ui::PropertyPage {
 public:
  VhCSimulationDataCustomizePropertyPageNetwork();

  void SetSimulationDataPoint(VhCWirefeed* point) { point_ = point; }

  bool OnInitDialog() override;
  void OnOK() override;
  bool OnKillActive() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  // Click on "Edit network settings": the port fields follow the check box.
  void OnEditNetworkSettings();

  int GetPort(int index) const { return ports_[index]; }
  int GetStreamBufferSize() const { return stream_buffer_size_; }

 private:
  int ports_[3] = {0, 0, 0};
  int stream_buffer_size_ = 0;
  VhCWirefeed* point_ = nullptr;  // not owned
};

// A new page bound to the point (the caller owns it).
std::unique_ptr<kt::ui::PropertyPage> CreateNetworkPropertyPage(VhCWirefeed* point);

}  // namespace Wirefeed
