// The settings of an experiment being created, carried between the host's wizard, the
// configure-experiment page and the experiment object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/dispatch.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/ui/com_pages.h"
#include "scenorama/routing/experiment_port.h"

// The interface _ExperimentInfo and CLSID_ExperimentInfo: scenorama/routing/experiment_port.h.
inline constexpr CLSID CLSID_ConfigureExperimentDlg =
    kt::com::MakeGuid("{54958E7C-A6C0-AFFE-9ADB-2BC2620BCE06}");

// Plain storage behind the _ExperimentInfo properties. The configure page writes Source,
// MovablesList and GenerateDefaultObservers, and VhCExperiment::ReadCreationInfo reads Source
// back. A setter changes its own field and nothing else, so a caller that wants Modified set has
// to set it separately.
class VhCExperimentInfo final
    : public kt::com::Object<VhCExperimentInfo, _ExperimentInfo, ISpecifyPropertyPages,
                             ISupportErrorInfo> {
 public:
  HRESULT get_Name(BSTR* value) override { return GetText(m_name, value); }
  HRESULT put_Name(const BSTR& value) override { return PutText(&m_name, value); }
  HRESULT get_Active(std::int32_t* value) override { return GetFlag(m_active, value); }
  HRESULT put_Active(std::int32_t value) override { return PutFlag(&m_active, value); }
  HRESULT get_Source(BSTR* value) override { return GetText(m_source, value); }
  HRESULT put_Source(const BSTR& value) override { return PutText(&m_source, value); }
  HRESULT get_Description(BSTR* value) override { return GetText(m_description, value); }
  HRESULT put_Description(const BSTR& value) override { return PutText(&m_description, value); }
  HRESULT Copy(_ExperimentInfo** copy) override;
  HRESULT get_DisplayName(BSTR* value) override { return GetText(m_displayName, value); }
  HRESULT put_DisplayName(const BSTR& value) override { return PutText(&m_displayName, value); }
  HRESULT get_ExperimentExists(std::int32_t* value) override { return GetFlag(m_exists, value); }
  HRESULT put_ExperimentExists(std::int32_t value) override { return PutFlag(&m_exists, value); }
  HRESULT get_Modified(std::int32_t* value) override { return GetFlag(m_modified, value); }
  HRESULT put_Modified(std::int32_t value) override { return PutFlag(&m_modified, value); }
  HRESULT get_GenerateDefaultObservers(std::int32_t* value) override {
    return GetFlag(m_generate, value);
  }
  HRESULT put_GenerateDefaultObservers(std::int32_t value) override {
    return PutFlag(&m_generate, value);
  }
  // The configure page puts a "|" after each selected entry, the last one included, so the entries
  // A and B arrive as "A|B|" and an empty selection as an empty string.
  HRESULT get_MovablesList(BSTR* value) override { return GetText(m_movables, value); }
  HRESULT put_MovablesList(const BSTR& value) override { return PutText(&m_movables, value); }
  // The configure page reads this flag when it opens: 1 makes it show the active experiment's
  // scene file, switch the default observers on and lock both choices. It is separate from
  // GenerateDefaultObservers, which the page writes.
  HRESULT get_CreateDefaultObservers(std::int32_t* value) override {
    return GetFlag(m_createDefault, value);
  }
  HRESULT put_CreateDefaultObservers(std::int32_t value) override {
    return PutFlag(&m_createDefault, value);
  }
  // The configure-experiment page.
  HRESULT GetPages(std::vector<CLSID>* pages) override;
  // S_FALSE is a success code, so the caller has to compare with S_OK; SUCCEEDED would hold for
  // every interface.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == _ExperimentInfo::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhCExperimentInfo>& DispatchMembers();

 private:
  // A null out pointer gives E_POINTER; a text that was never set comes back as an empty string
  // with S_OK.
  static HRESULT GetText(const std::string& field, BSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = field;
    return S_OK;
  }
  static HRESULT PutText(std::string* field, const BSTR& value) {
    *field = value;
    return S_OK;
  }
  // Hands out exactly 0 or 1, which callers may rely on: the configure page compares with 1.
  static HRESULT GetFlag(std::int32_t field, std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = field != 0 ? 1 : 0;
    return S_OK;
  }
  // Any non-zero value is stored as 1, so VARIANT_TRUE, which is -1, reads back as 1.
  static HRESULT PutFlag(std::int32_t* field, std::int32_t value) {
    *field = value != 0 ? 1 : 0;
    return S_OK;
  }
  std::string m_name, m_source, m_description, m_displayName, m_movables;
  std::int32_t m_active = 0, m_exists = 0, m_modified = 0, m_generate = 0, m_createDefault = 0;
};

// The application's experiment info object as _ExperimentInfo (null when none is held).
kt::com::ComPtr<_ExperimentInfo> GetApplicationExperimentInfo();
