// Render-process bridge of the workbench page.
#pragma once

#include "renderer/client_app_renderer.h"

namespace client {
namespace renderer {

// Adds the workbench page's delegate to the set.
void CreateClientRenderDelegates(common::ClientAppRenderer::DelegateSet& delegates);

}  // namespace renderer
}  // namespace client
