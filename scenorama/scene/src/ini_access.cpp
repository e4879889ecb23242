/*
 * Reads and writes text values of an ini file through a COM service that Open creates. Reads take
 * one of two paths: a direct lookup interface if the service has one, else a section that stays
 * open between reads. Writes open and close a section of their own. Failed calls are shown to the
 * user and also returned as an HRESULT, while a call without a service raises.
 */
#include "scenorama/scene/ini_access.h"

#include "kt/com/error.h"
#include "scenorama/access/message_handler.h"

namespace {

// The error text of a failed call: the callee's description, else the system text.
std::string ErrorText(HRESULT hr) {
  std::string text = kt::com::TakeErrorDescription();
  return text.empty() ? kt::com::DescribeHresult(hr) : text;
}

void ShowError(std::int32_t id, const std::string& parameter, HRESULT hr) {
  try {
    GetScenoramaMessageHandler()->DisplayError(id, parameter, ErrorText(hr));
  } catch (const kt::com::ComError&) {
    // The message could not be shown; the caller still gets the failing result.
  }
}

}  // namespace

VhCIniAccessObject::VhCIniAccessObject() = default;

VhCIniAccessObject::~VhCIniAccessObject() = default;

HRESULT VhCIniAccessObject::Open(const std::string& path, std::int32_t mode) {
  // Must come before the reset: closing the held section needs the old service pointer.
  ForgetSection();
  m_service.Reset();
  m_lookup.Reset();
  kt::com::ComPtr<IUnknown> unknown;
  HRESULT hr = CoCreateInstance(kt::host::CLSID_IniFileService, nullptr, CLSCTX_ALL, IUnknown::kIid,
                                unknown.PutVoid());
  if (SUCCEEDED(hr) && unknown) hr = OleRun(unknown.Get());
  if (SUCCEEDED(hr) && unknown) hr = unknown.As(&m_service);
  if (SUCCEEDED(hr) && !m_service) hr = E_NOINTERFACE;
  // The lookup interface is optional, so its absence leaves hr alone and ReadValue goes through
  // sections instead.
  if (SUCCEEDED(hr) && FAILED(unknown.As(&m_lookup))) m_lookup.Reset();
  if (SUCCEEDED(hr)) {
    if (mode == kModeRead) {
      hr = m_service->Open(kt::host::kIniModeRead, path);
    } else if (mode == kModeWrite) {
      hr = m_service->Open(kt::host::kIniModeReadWrite, path);
    }
  } else {
    m_service.Reset();
    m_lookup.Reset();
  }
  if (FAILED(hr)) ShowError(491, path, hr);
  return hr;
}

HRESULT VhCIniAccessObject::Close() {
  IIniFileService* service = RequireService();
  ForgetSection();
  return kt::com::Check(service->Close(), IIniFileService::kIid);
}

HRESULT VhCIniAccessObject::SelectSection(IIniFileService* service, const std::string& section) {
  // Reading two keys of one section in a row opens it once; the second call gets the stored result
  // of the first.
  if (m_sectionOpen && section == m_section) return m_sectionResult;
  m_sectionResult = service->OpenSection(section);
  m_sectionOpen = SUCCEEDED(m_sectionResult);
  if (m_sectionOpen) m_section = section;
  return m_sectionResult;
}

void VhCIniAccessObject::ForgetSection() {
  if (m_sectionOpen && m_service) m_service->CloseSection();
  m_sectionOpen = false;
}

HRESULT VhCIniAccessObject::ReadValue(const std::string& section, const std::string& key,
                                      std::string& out) {
  IIniFileService* service = RequireService();
  if (m_lookup) {
    const HRESULT found = m_lookup->ReadText(section, key, &out);
    if (FAILED(found)) ShowError(494, section, found);
    return found;
  }
  HRESULT hr = SelectSection(service, section);
  if (SUCCEEDED(hr)) {
    kt::com::Variant value;
    hr = service->GetValue(key, &value);
    // Any other success code leaves out untouched and goes back without a message, as does S_FALSE
    // for a value that has no text form.
    if (hr == S_OK) {
      kt::com::Variant text;
      if (value.vt() == VT_BSTR) {
        out = value.AsBstr();
      } else if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
        out = text.AsBstr();
      } else {
        hr = S_FALSE;
      }
    }
    // Drops the held section so that the next read opens it afresh.
    if (FAILED(hr)) ForgetSection();
  }
  if (FAILED(hr)) ShowError(494, section, hr);
  return hr;
}

HRESULT VhCIniAccessObject::WriteValue(const std::string& section, const std::string& key,
                                       const std::string& value, int) {
  IIniFileService* service = RequireService();
  // Ends the section held for reads before another is opened; the next ReadValue by section has to
  // open its own again.
  ForgetSection();
  HRESULT hr = service->OpenSection(section);
  if (SUCCEEDED(hr)) {
    hr = service->SetValue(key, kt::com::Variant(value));
    service->CloseSection();
  }
  if (FAILED(hr)) ShowError(495, section, hr);
  return hr;
}

IIniFileService* VhCIniAccessObject::RequireService() const {
  if (!m_service) kt::com::Raise(E_POINTER, IIniFileService::kIid, "No ini file service.");
  return m_service.Get();
}
