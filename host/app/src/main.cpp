// kinetra: the stand-in host application. Loads the components by ProgID, drives their life
// cycle, opens a scene configuration file, runs the idle loop and shuts the components down in
// order. What it does is in the KinetraMain library (session.h).
#include "kt/base/heap.h"
#include "session.h"

int main(int argc, char** argv) {
  kt::UseProgramHeapSettings();
  return kt::app::RunKinetra(kt::app::ArgumentsOf(argc, argv));
}
