// The network point's settings page: the three UDP ports, the network card and the stream buffer
// size, edited in the host's customise sheet.
#pragma once

#include <memory>

#include "kt/ui/dialog.h"
#include "scenorama/ids.h"

namespace Wirefeed {

class VhCWirefeed;

// The page's dialog template and its controls (resources/ScenoramaRCU_Eng/dialogs.txt, named in
// ids.txt).
inline constexpr std::uint32_t kPageTemplate = scenorama::ids::dlg::kNetworkPage;
inline constexpr std::uint32_t kIdEditNetworkSettings = scenorama::ids::ctl::kNetworkEditSettings;
inline constexpr std::uint32_t kIdPort1 = scenorama::ids::ctl::kNetworkPort1;
inline constexpr std::uint32_t kIdPort2 = scenorama::ids::ctl::kNetworkPort2;
inline constexpr std::uint32_t kIdPort3 = scenorama::ids::ctl::kNetworkPort3;
inline constexpr std::uint32_t kIdNetworkCard = scenorama::ids::ctl::kNetworkCard;
inline constexpr std::uint32_t kIdStreamBufferSize = scenorama::ids::ctl::kNetworkStreamBufferSize;
inline constexpr std::uint32_t kIdFrameBufferSize = scenorama::ids::ctl::kNetworkFrameBufferSize;
// Strings of the page's messages (strings.txt holds the texts).
inline constexpr std::uint32_t kStringDuplicatePorts = scenorama::ids::str::kDuplicatePorts;
inline constexpr std::uint32_t kStringInvalidInput = scenorama::ids::str::kInvalidInput;
inline constexpr std::uint32_t kStringInvalidPort = scenorama::ids::str::kInvalidPort;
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
