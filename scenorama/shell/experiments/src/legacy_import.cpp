#include "scenorama/shell/experiments/legacy_import.h"

#include "kt/com/connection.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scenorama/shell/experiments/data_source_info.h"
#include "scenorama/shell/experiments/experiment.h"
#include "scenorama/shell/experiments/file_helpers.h"
#include "scenorama/shell/experiments/registry.h"

using kt::com::ComPtr;
using namespace scenorama::experiments;

HRESULT VhCLegacyFileImportEvents::Advise() {
  Unadvise();
  ComPtr<IVHProjectManager> manager = GetProjectManagerAccess()->GetProjectManager();
  if (!manager) return E_NOINTERFACE;
  const HRESULT hr =
      kt::com::Advise(manager.Get(), GetUnknown(), IVHLegacyFileImportEvents::kIid, &m_cookie);
  if (SUCCEEDED(hr)) m_source = ComPtr<IUnknown>(manager.Get());
  return hr;
}

HRESULT VhCLegacyFileImportEvents::Unadvise() {
  HRESULT hr = 0;
  if (m_cookie != 0 && m_source) {
    hr = kt::com::Unadvise(m_source.Get(), IVHLegacyFileImportEvents::kIid, m_cookie);
  }
  m_cookie = 0;
  m_source.Reset();
  return hr;
}

namespace {
// A string value of the selected section; "" when it is missing or not a string.
std::string ReadText(IVHLegacyFileReader* reader, const std::string& key) {
  kt::com::Variant value;
  if (kt::com::Check(reader->ReadValue(key, &value), IVHLegacyFileReader::kIid) != S_OK ||
      value.vt() != VT_BSTR) {
    return {};
  }
  return value.AsBstr();
}

void EndSection(IVHLegacyFileReader* reader) {
  // The reader may need several calls; a reader that never says "done" is left after a few.
  for (int i = 0; i < 16; ++i) {
    std::int32_t done = 0;
    if (FAILED(reader->EndSection(&done)) || done != 0) return;
  }
}
}  // namespace

HRESULT VhCLegacyFileImportEvents::OnLegacyFileImported(IVHLegacyFileReader* reader) {
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  VhCExperiment* experiment = registry != nullptr ? registry->GetActiveExperiment() : nullptr;
  if (experiment == nullptr) return E_FAIL;
  // Without a reader nothing is marked: an experiment marked imported without its description
  // would lose its data source entry at the next activation.
  if (reader == nullptr) return E_FAIL;
  return kt::com::Boundary(IVHLegacyFileImportEvents::kIid, [&] {
    m_reader = ComPtr<IVHLegacyFileReader>(reader);
    std::string path;
    kt::com::Check(reader->get_Path(&path), IVHLegacyFileReader::kIid);
    std::string point_section, type, stream, isa;
    if (kt::com::Check(reader->SelectSection("Visualization.SIMULATIONDATAPOINTMANAGER"),
                       IVHLegacyFileReader::kIid) == S_OK) {
      point_section = ReadText(reader, "SIMDATAPOINT1");
      EndSection(reader);
    }
    if (!point_section.empty() &&
        kt::com::Check(reader->SelectSection(point_section), IVHLegacyFileReader::kIid) == S_OK) {
      type = ReadText(reader, "ChannelType");
      stream = ReadText(reader, "ChannelStream");
      EndSection(reader);
    }
    if (kt::com::Check(reader->SelectSection("KTExperiment"), IVHLegacyFileReader::kIid) == S_OK) {
      isa = ReadText(reader, "ISAScene");
      EndSection(reader);
    }
    // Everything read: now the experiment becomes an imported one.
    experiment->SetOrigin(VhCExperiment::kImported);
    VhCSimulationDataSourceInfo* info = experiment->GetDataSourceInfo();
    info->SetBaseFolder(FolderOf(path));
    // The host names the experiment and the copies of its files in UTF-8 (a legacy name in the
    // Windows code page is read as such): the legacy name finds them so.
    info->SetLegacyName(kt::LegacyTextToUtf8(StemOf(path)));
    const std::size_t dot = point_section.find('.');
    const std::string kind = dot == std::string::npos ? point_section : point_section.substr(dot + 1);
    info->SetSource(kind, type, stream);
    info->SetScenePath(isa);
    return S_OK;
  });
}
