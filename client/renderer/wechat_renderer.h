// Render-process bridge of the web WeChat pages.
#pragma once

#include "renderer/client_app_renderer.h"

namespace wechat {
namespace renderer {

// Adds the web WeChat pages' delegate to the set.
void CreateWechatRenderDelegates(common::ClientAppRenderer::DelegateSet& delegates);

}  // namespace renderer
}  // namespace wechat
