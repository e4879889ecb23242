/*
 * Follows a progress event from the host's notify functions to a sink registered with the progress
 * service. The sink writes its calls into a journal as text, so one comparison covers their kind,
 * order and ids. Registration yields a cookie, and that cookie is what ends the subscription.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/com/object.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;

class Sink final : public kt::com::Object<Sink, IProgressNotificationSink> {
 public:
  HRESULT OnProgressStarted(IProgressActivity* a, IUnknown*) override { return Note("start", a); }
  HRESULT OnQueryCancel(IProgressActivity* a, VARIANT_BOOL* cancel) override {
    *cancel = VARIANT_FALSE;
    return Note("cancel?", a);
  }
  HRESULT OnProgressStep(IProgressActivity* a, std::int32_t value) override {
    return Note("step" + std::to_string(value), a);
  }
  HRESULT OnProgressChanged(IProgressActivity* a) override { return Note("changed", a); }
  HRESULT OnProgressFinished(IProgressActivity* a, IUnknown*) override { return Note("end", a); }

  std::vector<std::string> journal;

 private:
  HRESULT Note(const std::string& what, IProgressActivity* activity) {
    std::int32_t category = 0, id = 0;
    activity->GetCategory(&category);
    activity->GetId(&id);
    // A step of value 3 for category 13 and id 105 becomes "step3:13/105".
    journal.push_back(what + ":" + std::to_string(category) + "/" + std::to_string(id));
    return S_OK;
  }
};

TEST(Progress, RegisteredSinksHearTheHostsOperations) {
  kt::host::ResetHost();
  auto service = kt::host::GetService<IProgressService>(kt::host::SID_ProgressService);
  ASSERT_TRUE(service);
  ComPtr<Sink> sink = Sink::Create();
  std::uint32_t cookie = 0;
  ASSERT_EQ(service->RegisterSink(sink->GetUnknown(), &cookie), S_OK);
  EXPECT_EQ(kt::host::ProgressSinkCount(), 1u);

  kt::host::NotifyProgressStarted(13, 105);
  kt::host::NotifyProgressStep(13, 105, 3);
  kt::host::NotifyProgressFinished(13, 105);
  EXPECT_EQ(sink->journal,
            (std::vector<std::string>{"start:13/105", "step3:13/105", "end:13/105"}));

  EXPECT_EQ(service->UnregisterSink(cookie), S_OK);
  // The cookie is spent after the first call, so using it again is an invalid argument and not a
  // silent success.
  EXPECT_EQ(service->UnregisterSink(cookie), E_INVALIDARG);
  kt::host::NotifyProgressStarted(2, 1);
  // Still the three entries from before: the start of 2/1 came after the sink was removed.
  EXPECT_EQ(sink->journal.size(), 3u);
}

}  // namespace
