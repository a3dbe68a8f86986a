// A second render process for the task-store tests: task_store_process UIN COUNT.
// Shows a web-WeChat page on a render side of its own, hands the store
// "WxUin" UIN and prints "ready"; after the line "go" it adds COUNT tasks
// (each one saved) and prints "done". The data folder, the mutex folder and
// the time zone come from the environment.
#include <glog/logging.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "DeploymentSettings.h"
#include "cef/testing/cef_driver.h"
#include "renderer/client_app_renderer.h"

namespace {

bool Recv(int browser, const std::string& text) {
  auto call = cef::testing::CallPageFunction(browser, "rendereRecvFunc",
                                             [text] { return CefV8ValueList{CefV8Value::CreateString(text)}; });
  cef::testing::PumpUntilIdle();
  return call->ran && call->result && call->result->IsString();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  FLAGS_minloglevel = google::GLOG_ERROR;
  const std::string uin = argv[1];
  const int count = std::atoi(argv[2]);
  int failures = 0;
  {
    cef::testing::ScopedCef cef;
    CefRefPtr<common::ClientAppRenderer> app = new common::ClientAppRenderer();
    const int render = cef::testing::StartRenderProcess(app.get());
    const int browser = cef::testing::CreateBrowser(render, std::string(WECHAT_ORIGIN_1) + "?lang=zh_CN");
    cef::testing::CreateContext(browser);
    cef::testing::PumpUntilIdle();
    if (!Recv(browser, R"({"type":"WxUin","values":{"uin":")" + uin + R"("}})")) return 3;
    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go") return 4;
    for (int i = 0; i < count; ++i) {
      failures += !Recv(browser, R"({"type":"WxAddGroupMsgTask","values":{"uin":")" + uin +
                                     R"(","taskInfo":{"taskName":"b)" + std::to_string(i) +
                                     R"("},"role":{"time":"2026-1-6 9:00:00"}}})");
    }
  }
  std::cout << "done" << std::endl;
  return failures == 0 ? 0 : 1;
}
