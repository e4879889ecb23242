// The host's model service (kt/host/model_service.h).
#include "kt/host/model_service.h"

#include <algorithm>

#include "internal.h"
#include "kt/com/dispatch.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

// The attribute model's service id (the model registers itself under its interface id).
constexpr GUID kSidAttributeModel = kt::com::MakeGuid("{B304C999-4DBB-4DDF-A024-5B522AADB5EF}");

// Keeps the ids of the selected objects, in the order they were selected and without duplicates.
// Each change through the interface is noted in calls_ and then passed on as a whole by Publish.
// Callers reach it through the interface or by name through the dispatch table, and both ways run
// the same methods.
class ModelService final : public kt::com::Object<ModelService, IHostModelService> {
 public:
  static const kt::com::DispatchTable<ModelService>& DispatchMembers() {
    static const auto table =
        kt::com::DispatchTable<ModelService>()
            .Property("SelectionFlag", 1,
                      [](ModelService& s, kt::com::Variant* r) {
                        *r = kt::com::Variant(s.flag_);
                        return S_OK;
                      })
            .Method("SelectObject", 2,
                    [](ModelService& s, const kt::com::DispatchArgs& a, kt::com::Variant*) {
                      const kt::com::Variant id = kt::com::DispatchArgument(a, 0, VT_BSTR);
                      const kt::com::Variant select = kt::com::DispatchArgument(a, 1, VT_I4);
                      return s.SelectObject(id.AsBstr(), select.AsI4());
                    })
            .Method("ClearSelection", 3,
                    [](ModelService& s, const kt::com::DispatchArgs&, kt::com::Variant*) {
                      return s.ClearSelection();
                    });
    return table;
  }

  HRESULT GetSelectionFlag(std::int32_t* flag) override {
    if (flag == nullptr) return E_POINTER;
    *flag = flag_;
    return S_OK;
  }

  // Any value but 0 selects and 0 deselects. Selecting A, B and A again gives {A, B}; deselecting
  // A then leaves {B}. A call that changes nothing is still noted and published. An empty id is
  // refused before it is noted.
  HRESULT SelectObject(const BSTR& id, std::int32_t select) override {
    if (id.empty()) return E_INVALIDARG;
    calls_.push_back("Select " + id + " " + std::to_string(select));
    const auto found = std::find(selection_.begin(), selection_.end(), id);
    // push_back can invalidate the iterator, but the next line uses it only when select is 0, and
    // then nothing was added.
    if (select != 0 && found == selection_.end()) selection_.push_back(id);
    if (select == 0 && found != selection_.end()) selection_.erase(found);
    Publish();
    return S_OK;
  }

  HRESULT ClearSelection() override {
    calls_.push_back("Clear");
    selection_.clear();
    Publish();
    return S_OK;
  }

  // Neither noted nor published, so the attribute model hears nothing of it. The flag goes back to
  // its initial 1.
  void Reset() {
    selection_.clear();
    calls_.clear();
    flag_ = 1;
  }

  std::vector<std::string> selection_;
  std::vector<std::string> calls_;
  std::int32_t flag_ = 1;

 private:
  // Hands the selection to the attribute model (late bound: the model is another library's).
  void Publish() {
    // Looked up at each call, so a model that registers later is found by the next change. Until
    // then the selection is simply kept here.
    kt::com::ComPtr<IDispatch> model = GetService<IDispatch>(kSidAttributeModel);
    if (!model) return;
    // Carries the complete selection rather than the change, so a call that failed or found no
    // model is made good by the next one. An empty selection is sent as an array of length 0.
    kt::com::SafeArray ids(VT_BSTR, static_cast<std::uint32_t>(selection_.size()));
    for (std::size_t i = 0; i < selection_.size(); ++i) {
      ids.Put(static_cast<std::int32_t>(i), kt::com::Variant(selection_[i]));
    }
    try {
      kt::com::CallMethod(model.Get(), "SelectObjects", {kt::com::Variant(std::move(ids))});
    } catch (const kt::com::ComError&) {
      // The selection stays the service's own; the model keeps its previous one.
    }
  }
};

// Detach gives up the pointer without releasing it. That reference is never returned, so the
// object lives until the process ends, whatever its users release.
ModelService& TheModelService() {
  static ModelService* service = ModelService::Create().Detach();
  return *service;
}

// Stores the last flag and counts the calls, including those that set the same value again.
class RunningTrackSelection final
    : public kt::com::Object<RunningTrackSelection, IRunningTrackSelection> {
 public:
  HRESULT SetRunningTrackSelection(std::int32_t flag) override {
    flag_ = flag;
    ++calls_;
    return S_OK;
  }
  std::int32_t flag_ = 0;
  int calls_ = 0;
};

RunningTrackSelection& TheTrackSelection() {
  static RunningTrackSelection* service = RunningTrackSelection::Create().Detach();
  return *service;
}

}  // namespace

std::int32_t GetRunningTrackSelectionFlag() { return TheTrackSelection().flag_; }
int RunningTrackSelectionCalls() { return TheTrackSelection().calls_; }

std::vector<std::string> GetModelSelection() { return TheModelService().selection_; }
// Sets the value that clients read next; nothing is published.
void SetModelSelectionFlag(std::int32_t flag) { TheModelService().flag_ = flag; }
std::vector<std::string> ModelServiceCalls() { return TheModelService().calls_; }

namespace internal {
kt::com::ComPtr<IUnknown> GetModelService() {
  return kt::com::ComPtr<IUnknown>(static_cast<IHostModelService*>(&TheModelService()));
}
// Resets the contents of both services but keeps the objects, so pointers handed out earlier
// remain usable.
void ResetModelService() {
  TheModelService().Reset();
  TheTrackSelection().flag_ = 0;
  TheTrackSelection().calls_ = 0;
}
kt::com::ComPtr<IUnknown> GetRunningTrackSelectionService() {
  return kt::com::ComPtr<IUnknown>(static_cast<IRunningTrackSelection*>(&TheTrackSelection()));
}
}  // namespace internal

}  // namespace kt::host
