// An X server of a test's own (Xvfb, kt/testing/x_server.h).
#pragma once

#include "kt/testing/x_server.h"

namespace kinetra_testing {

using kt::testing::PrivateXServer;

}  // namespace kinetra_testing
