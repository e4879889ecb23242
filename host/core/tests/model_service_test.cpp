/*
 * Checks the host's selection of model objects, changed both through the service interface and by
 * late-bound calls by name. Both routes reach the same selection and the same list of calls, and
 * ResetHost restores the empty selection and the flag 1.
 */
#include "kt/host/model_service.h"

#include <gtest/gtest.h>

#include "kt/com/dispatch.h"
#include "kt/host/host.h"

namespace {

using Calls = std::vector<std::string>;

TEST(ModelService, ClearsAndSelectsObjectsById) {
  kt::host::ResetHost();
  auto service = kt::host::GetService<IHostModelService>(kt::host::SID_ModelService);
  ASSERT_TRUE(service);
  std::int32_t flag = 0;
  EXPECT_EQ(service->GetSelectionFlag(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(service->SelectObject("a", 1), S_OK);
  EXPECT_EQ(service->SelectObject("b", 1), S_OK);
  // Selecting "a" again neither adds it twice nor moves it behind "b".
  EXPECT_EQ(service->SelectObject("a", 1), S_OK);
  EXPECT_EQ(kt::host::GetModelSelection(), (Calls{"a", "b"}));
  EXPECT_EQ(service->SelectObject("a", 0), S_OK);
  EXPECT_EQ(kt::host::GetModelSelection(), (Calls{"b"}));
  EXPECT_EQ(service->SelectObject("", 1), E_INVALIDARG);
  EXPECT_EQ(service->ClearSelection(), S_OK);
  EXPECT_TRUE(kt::host::GetModelSelection().empty());
  // Late bound, as automation clients call it.
  kt::com::CallMethod(service.Get(), "SelectObject", {kt::com::Variant(std::string("c")),
                                                      kt::com::Variant(std::int32_t{1})});
  EXPECT_EQ(kt::host::GetModelSelection(), (Calls{"c"}));
  // Repeated selections are listed each time, but the refused empty id leaves no entry, and
  // neither does reading the flag.
  EXPECT_EQ(kt::host::ModelServiceCalls(),
            (Calls{"Select a 1", "Select b 1", "Select a 1", "Select a 0", "Clear", "Select c 1"}));
  kt::host::SetModelSelectionFlag(0);
  EXPECT_EQ(kt::com::GetProperty(service.Get(), "SelectionFlag").AsI4(), 0);
  kt::host::ResetHost();
  EXPECT_TRUE(kt::host::GetModelSelection().empty());
  EXPECT_EQ(service->GetSelectionFlag(&flag), S_OK);
  EXPECT_EQ(flag, 1);
}

}  // namespace
