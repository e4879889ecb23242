/*
 * Shows the stored ports, card address and buffer sizes in a dialog page, checks what the user
 * entered and writes it back. OnInitDialog fills the controls, OnKillActive copies the numbers
 * into members and validates them, and OnOK stores those members, so OnOK depends on OnKillActive
 * having run first. Without a bound point the page neither loads nor stores anything.
 */
#include "property_page_network.h"

#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "network_settings.h"
#include "wirefeed.h"

namespace Wirefeed {
namespace {

// Position i here matches ports_[i] and index i of ReadNetworkPort and WriteNetworkPort; the three
// must keep the same order.
constexpr std::uint32_t kPortIds[3] = {kIdPort1, kIdPort2, kIdPort3};

// The host's text for string 446 when its catalogue has none.
constexpr const char* kStreamBufferTooLargeFallback =
    "The stream buffer size must not be greater than the frame buffer size (%1 frames).";

std::string LoadText(std::uint32_t id, const char* fallback) {
  if (auto text = kt::ui::LoadString(id)) return *text;
  return fallback;
}

}  // namespace

VhCSimulationDataCustomizePropertyPageNetwork::VhCSimulationDataCustomizePropertyPageNetwork()
    : PropertyPage(kPageTemplate) {}

const kt::ui::MessageMap& VhCSimulationDataCustomizePropertyPageNetwork::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&PropertyPage::GetMessageMap())
          .Command(kIdEditNetworkSettings,
                   &VhCSimulationDataCustomizePropertyPageNetwork::OnEditNetworkSettings);
  return map;
}

bool VhCSimulationDataCustomizePropertyPageNetwork::OnInitDialog() {
  PropertyPage::OnInitDialog();
  if (!point_) return true;
  for (int i = 0; i < 3; ++i) {
    ports_[i] = ReadNetworkPort(i);
    SetDlgItemText(kPortIds[i], kt::Format("%u", static_cast<unsigned>(ports_[i])));
  }
  std::string ip_text;
  // The result can be ignored: on failure ip_text stays empty, and then no card is selected below.
  ReadNetworkIpAddress(ip_text);
  SetDlgItemText(kIdStreamBufferSize,
                 kt::Format("%u", static_cast<unsigned>(point_->GetStreamToBufferSize())));
  SetDlgItemText(kIdFrameBufferSize,
                 kt::Format("%d", static_cast<int>(point_->GetFrameBufferSizeEx())));
  if (auto* cards = Control<kt::ui::ComboBox>(kIdNetworkCard)) {
    SimulationDataPoints::VhCSimulationDataPoint::StringList addresses;
    VhCWirefeed::GetIpAddresses(&addresses);
    for (const std::string& address : addresses) cards->AddString(address);
    if (!ip_text.empty()) cards->SelectString(-1, ip_text);
  }
  return true;
}

void VhCSimulationDataCustomizePropertyPageNetwork::OnEditNetworkSettings() {
  const bool on = IsDlgButtonChecked(kIdEditNetworkSettings) != 0;
  for (std::uint32_t id : kPortIds) {
    if (kt::ui::Window* edit = GetDlgItem(id)) edit->EnableWindow(on);
  }
}

// The members take the entered values even when validation then fails. Only the first problem
// found is reported, in the order port range, duplicates, buffer size; a missing or unreadable
// number counts as 0 and so fails as a port.
bool VhCSimulationDataCustomizePropertyPageNetwork::OnKillActive() {
  for (int i = 0; i < 3; ++i) ports_[i] = GetDlgItemInt(kPortIds[i]).value_or(0);
  stream_buffer_size_ = GetDlgItemInt(kIdStreamBufferSize).value_or(0);
  std::string message;
  for (int port : ports_) {
    const auto value = static_cast<unsigned>(port);  // negative entries fail as huge numbers
    // 1024 is refused, while 1025 and 65535 are both accepted.
    if (!(value > 1024u && value <= 65535u)) {
      message = LoadText(kStringInvalidPort,
                         "You entered an invalid port number. Valid port numbers range from "
                         "1025 to 65535");
      break;
    }
  }
  if (message.empty() &&
      (ports_[0] == ports_[1] || ports_[0] == ports_[2] || ports_[1] == ports_[2])) {
    message = LoadText(kStringDuplicatePorts,
                       "You entered duplicate ports. Each port must be unique.");
  }
  if (message.empty() && point_) {
    std::uint32_t limit = 0;
    // The limit itself is allowed: with a limit of 300, a stream size of 300 passes and 301 is
    // refused. If the point cannot give a limit, the size is not checked.
    if (point_->GetFrameBufferSize(limit) == 1 &&
        limit < static_cast<std::uint32_t>(stream_buffer_size_)) {
      message = LoadText(kHostStringStreamBufferTooLarge, kStreamBufferTooLargeFallback);
      const std::string number = kt::Format("%d", static_cast<int>(limit));
      const std::size_t at = message.find("%1");
      if (at != std::string::npos) message.replace(at, 2, number);
    }
  }
  if (message.empty()) return true;
  kt::ui::MessageBox(GetHandle(), message, LoadText(kStringInvalidInput, "Invalid input"),
                     kt::ui::MB_OK | kt::ui::MB_ICONERROR);
  return false;
}

// Stores the ports and the stream size from the members, not from the controls; only the card is
// read here. The settings are written before ChangeSetup, so whatever reads them during that call
// finds the new values.
void VhCSimulationDataCustomizePropertyPageNetwork::OnOK() {
  if (point_) {
    for (int i = 0; i < 3; ++i) WriteNetworkPort(i, ports_[i]);
    point_->SetStreamToBufferSize(static_cast<std::uint32_t>(stream_buffer_size_));
    std::string ip_text;
    if (auto* cards = Control<kt::ui::ComboBox>(kIdNetworkCard)) {
      // With no card selected the text stays empty, and the empty address is what gets stored.
      if (cards->GetCurSel() >= 0) ip_text = cards->GetLBText(cards->GetCurSel());
    }
    WriteNetworkIpAddress(ip_text);
    point_->ChangeSetup();
    point_->SetChannelProperties("", "", 0, 0);
  }
  PropertyPage::OnOK();
}

// The page keeps only a raw pointer to the point, so the point must outlive the page.
std::unique_ptr<kt::ui::PropertyPage> CreateNetworkPropertyPage(VhCWirefeed* point) {
  auto page = std::make_unique<VhCSimulationDataCustomizePropertyPageNetwork>();
  page->SetSimulationDataPoint(point);
  return page;
}

}  // namespace Wirefeed
