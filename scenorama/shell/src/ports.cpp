/*
 * Keeps two pieces of process-wide state for the shell: a replaceable factory for capability
 * probes and the render enable flag. Without a factory a plain VhCOsgCapabilities is made.
 */
#include "scenorama/shell/ports.h"

#include "scenorama/render/capabilities.h"

namespace scenorama::shell {

namespace {
CapabilityProbeFactory& ProbeFactory() {
  static auto* factory = new CapabilityProbeFactory;
  return *factory;
}
bool g_render_token = false;
}  // namespace

void SetCapabilityProbeFactory(CapabilityProbeFactory factory) {
  ProbeFactory() = std::move(factory);
}

osg::ref_ptr<VhCOsgCapabilities> MakeCapabilityProbe() {
  if (ProbeFactory()) return ProbeFactory()();
  return osg::ref_ptr<VhCOsgCapabilities>(new VhCOsgCapabilities());
}

// A flag, not a count: one destroy undoes any number of creates.
void CreateRenderEnableToken() { g_render_token = true; }
void DestroyRenderEnableToken() { g_render_token = false; }
bool HasRenderEnableToken() { return g_render_token; }

}  // namespace scenorama::shell
