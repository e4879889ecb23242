// The component's idle sink: the host's idle processing calls it whenever its queue is empty;
// it asks for more idle time and runs one idle step of the application.
#pragma once

#include <cstdint>

#include "kt/com/object.h"
#include "kt/host/interfaces.h"

class VhCOnIdleSink final : public kt::com::Object<VhCOnIdleSink, IIdleProcessingEvents> {
 public:
  HRESULT OnIdle(std::int32_t idle_count, std::int16_t* more_idle) override;
};
