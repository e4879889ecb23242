// The sink of the host's legacy-file import events: reads the visualisation settings of a
// legacy experiment file into the active experiment's data source description.
#pragma once

#include <cstdint>

#include "kt/com/object.h"
#include "kt/com/ptr.h"
#include "kt/kernel/projects.h"

inline constexpr CLSID CLSID_LegacyFileImportEvents =
    kt::com::MakeGuid("{0B0F5A7C-6E3D-4C1B-9A2F-8D7E6C5B4A31}");

class VhCLegacyFileImportEvents final
    : public kt::com::Object<VhCLegacyFileImportEvents, IVHLegacyFileImportEvents> {
 public:
  // Subscribes to the project manager; E_NOINTERFACE without one.
  HRESULT Advise();
  // Ends the subscription; 0 when there was none.
  HRESULT Unadvise();
  HRESULT OnLegacyFileImported(IVHLegacyFileReader* reader) override;
  IVHLegacyFileReader* GetReader() const { return m_reader.Get(); }

 private:
  std::uint32_t m_cookie = 0;
  kt::com::ComPtr<IUnknown> m_source;
  kt::com::ComPtr<IVHLegacyFileReader> m_reader;
};
