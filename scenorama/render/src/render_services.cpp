/*
 * Gives the renderer access to one process-wide host object, with a default host when none is
 * installed. The installed pointer is not owned, so its host must outlive the installation.
 */
#include "scenorama/render/render_services.h"

#include "kt/base/dynlib.h"

namespace scenorama::render {

namespace {

RenderHost& DefaultHost() {
  static RenderHost host;
  return host;
}

RenderHost* g_host = nullptr;

void AnchorInThisModule() {}

}  // namespace

std::filesystem::path RenderHost::GetComponentDirectory() {
  std::filesystem::path folder =
      kt::ModuleFolderOf(reinterpret_cast<const void*>(&AnchorInThisModule));
  if (folder.empty()) folder = kt::ExecutableFolder();
  return folder;
}

RenderHost& GetRenderHost() { return g_host != nullptr ? *g_host : DefaultHost(); }

void SetRenderHost(RenderHost* host) { g_host = host; }

bool IsRenderHostInstalled() { return g_host != nullptr; }

ScopedRenderHost::ScopedRenderHost(RenderHost& host) : previous_(g_host) { g_host = &host; }

// Restores the host found at construction, so nested scopes must end in reverse order.
ScopedRenderHost::~ScopedRenderHost() { g_host = previous_; }

}  // namespace scenorama::render
