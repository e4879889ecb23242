// The one reader (and writer) of legacy ini-style scene files: a thin layer over the host's INI
// service that reports real failures as user messages.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/ptr.h"
#include "kt/host/ini_file.h"

class VhCIniAccessObject {
 public:
  // Access modes of Open.
  static constexpr std::int32_t kModeRead = 1;
  static constexpr std::int32_t kModeWrite = 2;

  VhCIniAccessObject();
  virtual ~VhCIniAccessObject();
  VhCIniAccessObject(const VhCIniAccessObject&) = delete;
  VhCIniAccessObject& operator=(const VhCIniAccessObject&) = delete;

  // Creates the host's INI service and opens the file: mode 1 reads, mode 2 writes; any other
  // mode opens nothing and answers whether the service was created. A failure shows message 491
  // (error) with the path and the error text and returns the failing HRESULT.
  HRESULT Open(const std::string& path, std::int32_t mode);
  // Closes the file; a failure raises a COM error. E_POINTER (raised) without a service.
  HRESULT Close();
  // 0 when the value was read into `out`; any other value means nothing was read and `out` is
  // unchanged (a key the section does not have answers S_FALSE without a message; a real
  // failure shows message 494 with the section and the error text). Without a service, E_POINTER
  // is raised as a COM error.
  HRESULT ReadValue(const std::string& section, const std::string& key, std::string& out);
  // Writes one value (the flag has no effect). A failure shows message 495 with the section and
  // the error text. Without a service, E_POINTER is raised as a COM error.
  HRESULT WriteValue(const std::string& section, const std::string& key, const std::string& value,
                     int flag);

  bool HasService() const { return static_cast<bool>(m_service); }

 private:
  IIniFileService* RequireService() const;
  // Makes the section the service's current one; the section a read left current stays so for
  // the next read of it (a scene reads a section key by key).
  HRESULT SelectSection(IIniFileService* service, const std::string& section);
  void ForgetSection();
  kt::com::ComPtr<IIniFileService> m_service;
  // The service's typed look-up, when it has one: reads go through it, without a VARIANT.
  kt::com::ComPtr<IIniFileLookup> m_lookup;
  bool m_sectionOpen = false;
  HRESULT m_sectionResult = S_OK;
  std::string m_section;
};
