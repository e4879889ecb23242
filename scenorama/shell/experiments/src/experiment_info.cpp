/*
 * Holds the settings of one experiment and offers them to COM clients by name and by number. The
 * dispatch table built in DispatchMembers sends each scripted read or write to the matching get_
 * or put_ method, converting through Variant on the way in. Copy produces a second, independent
 * object, and GetApplicationExperimentInfo fetches the one object that the application's holder
 * currently keeps.
 */
#include "scenorama/shell/experiments/experiment_info.h"

#include "scenorama/shell/app.h"

using kt::com::ComPtr;

// Carries over five values: Active, Description, Name, DisplayName and Source. The other
// properties keep what Create gives a new object. The output is cleared first and filled only
// after the last put_ succeeded, so a caller never receives a half-filled copy.
HRESULT VhCExperimentInfo::Copy(_ExperimentInfo** copy) {
  if (copy == nullptr) return E_POINTER;
  *copy = nullptr;
  try {
    auto made = VhCExperimentInfo::Create();
    if (!made) return E_FAIL;
    kt::com::Check(made->put_Active(m_active), _ExperimentInfo::kIid);
    kt::com::Check(made->put_Description(m_description), _ExperimentInfo::kIid);
    kt::com::Check(made->put_Name(m_name), _ExperimentInfo::kIid);
    kt::com::Check(made->put_DisplayName(m_displayName), _ExperimentInfo::kIid);
    kt::com::Check(made->put_Source(m_source), _ExperimentInfo::kIid);
    return ComPtr<_ExperimentInfo>(made.Get()).CopyTo(copy);
  } catch (const kt::com::ComError&) {
    return E_FAIL;
  }
}

HRESULT VhCExperimentInfo::GetPages(std::vector<CLSID>* pages) {
  if (pages == nullptr) return E_POINTER;
  pages->assign({CLSID_ConfigureExperimentDlg});
  return S_OK;
}

namespace {
using Self = VhCExperimentInfo;
using kt::com::Variant;

// The accessors are template arguments, so the two lambdas need no captures and each property gets
// its own pair. A value that cannot become a string is refused before the setter runs.
template <HRESULT (Self::*Get)(BSTR*), HRESULT (Self::*Put)(const BSTR&)>
void TextProperty(kt::com::DispatchTable<Self>& table, const char* name, DISPID id) {
  table.Property(
      name, id,
      [](Self& self, Variant* result) {
        std::string value;
        const HRESULT hr = (self.*Get)(&value);
        if (SUCCEEDED(hr)) *result = Variant(value);
        return hr;
      },
      [](Self& self, const Variant& value) {
        Variant text;
        if (FAILED(value.ChangeType(VT_BSTR, &text))) return DISP_E_TYPEMISMATCH;
        return (self.*Put)(text.AsBstr());
      });
}

template <HRESULT (Self::*Get)(std::int32_t*), HRESULT (Self::*Put)(std::int32_t)>
void FlagProperty(kt::com::DispatchTable<Self>& table, const char* name, DISPID id) {
  table.Property(
      name, id,
      [](Self& self, Variant* result) {
        std::int32_t value = 0;
        const HRESULT hr = (self.*Get)(&value);
        // The result is written only on success, so a failing getter leaves the caller's Variant
        // as it was.
        if (SUCCEEDED(hr)) *result = Variant(value);
        return hr;
      },
      [](Self& self, const Variant& value) {
        Variant number;
        if (FAILED(value.ChangeType(VT_I4, &number))) return DISP_E_TYPEMISMATCH;
        return (self.*Put)(number.AsI4());
      });
}
}  // namespace

const kt::com::DispatchTable<VhCExperimentInfo>& VhCExperimentInfo::DispatchMembers() {
  // Built once, on the first call, and shared by all instances, which is why the entries take the
  // object as their self argument. Clients may store the numbers instead of the names, so an
  // existing number must not be reused or changed; 5, 6 and 11 are not assigned here.
  static const kt::com::DispatchTable<Self> table = [] {
    kt::com::DispatchTable<Self> t;
    TextProperty<&Self::get_Name, &Self::put_Name>(t, "Name", 1);
    FlagProperty<&Self::get_Active, &Self::put_Active>(t, "Active", 2);
    TextProperty<&Self::get_Source, &Self::put_Source>(t, "Source", 3);
    TextProperty<&Self::get_Description, &Self::put_Description>(t, "Description", 4);
    t.Method("Copy", 7, [](Self& self, const kt::com::DispatchArgs&, Variant* result) {
      ComPtr<_ExperimentInfo> copy;
      const HRESULT hr = self.Copy(copy.Put());
      if (SUCCEEDED(hr)) *result = Variant(static_cast<IUnknown*>(copy.Get()));
      return hr;
    });
    TextProperty<&Self::get_DisplayName, &Self::put_DisplayName>(t, "DisplayName", 8);
    FlagProperty<&Self::get_ExperimentExists, &Self::put_ExperimentExists>(t, "ExperimentExists",
                                                                           9);
    FlagProperty<&Self::get_Modified, &Self::put_Modified>(t, "Modified", 10);
    FlagProperty<&Self::get_GenerateDefaultObservers, &Self::put_GenerateDefaultObservers>(
        t, "GenerateDefaultObservers", 12);
    TextProperty<&Self::get_MovablesList, &Self::put_MovablesList>(t, "MovablesList", 13);
    FlagProperty<&Self::get_CreateDefaultObservers, &Self::put_CreateDefaultObservers>(
        t, "CreateDefaultObservers", 14);
    return t;
  }();
  return table;
}

// Empty when there is no holder, when the holder is empty, or when its object lacks the interface,
// so callers must test the result.
ComPtr<_ExperimentInfo> GetApplicationExperimentInfo() {
  ComPtr<IUnknown>* holder = GetScenoramaApp().GetExperimentInfoHolder();
  if (holder == nullptr || !*holder) return {};
  return holder->As<_ExperimentInfo>();
}
