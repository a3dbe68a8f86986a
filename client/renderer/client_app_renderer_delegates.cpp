// The page bridges' delegates of the render application object, kept apart
// so that code that passes its own delegates does not link the bridges.
#include "renderer/client_app_renderer.h"
#include "renderer/client_renderer.h"
#include "renderer/wechat_renderer.h"

namespace common {

namespace {

ClientAppRenderer::DelegateSet PageBridgeDelegates() {
  ClientAppRenderer::DelegateSet delegates;
  wechat::renderer::CreateWechatRenderDelegates(delegates);
  client::renderer::CreateClientRenderDelegates(delegates);
  return delegates;
}

}  // namespace

ClientAppRenderer::ClientAppRenderer() : ClientAppRenderer(PageBridgeDelegates()) {}

}  // namespace common
