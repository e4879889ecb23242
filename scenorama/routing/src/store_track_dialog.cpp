/*
 * Puts a question about saving a track's frames to the user and records the reply. Answer stores
 * the choice before it ends the dialog with IDOK, whatever the choice was, so the modal result
 * does not tell the replies apart and the stored answer has to be read.
 */
#include "scenorama/routing/store_track_dialog.h"

#include "kt/ui/dialog_helpers.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

VhCStoreTrackFrameBuffersToMdfDlg::VhCStoreTrackFrameBuffersToMdfDlg(kt::ui::Window* parent)
    : kt::ui::Dialog(kTemplate, parent) {}

bool VhCStoreTrackFrameBuffersToMdfDlg::OnInitDialog() {
  kt::ui::Dialog::OnInitDialog();
  const std::string format = ComponentString(ids::str::kSaveTrackQuestion);
  // The text is composed once, here, so m_trackName must be set before the dialog opens.
  m_question = kt::ui::AfxFormatString1(format, m_trackName);
  SetDlgItemText(kTextId, m_question);
  return true;
}

void VhCStoreTrackFrameBuffersToMdfDlg::Answer(std::int32_t answer) {
  m_answer = answer;
  EndDialog(kt::ui::IDOK);
}

const kt::ui::MessageMap& VhCStoreTrackFrameBuffersToMdfDlg::GetMessageMap() const {
  using Self = VhCStoreTrackFrameBuffersToMdfDlg;
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::Dialog::GetMessageMap())
                                            .Command(kYesId, &Self::OnYes)
                                            .Command(kNoId, &Self::OnNo)
                                            .Command(kNoToAllId, &Self::OnNoToAll);
  return map;
}
