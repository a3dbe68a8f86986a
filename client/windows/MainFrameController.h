// The long-lived owner of the main frame: creates it, reacts to its buttons,
// shows the update indication and keeps its stay-on-top state.
#pragma once

#include <windows.h>

#include <string>

class CGeneralSettings;
class CMainFrame;

// The updater's and the about window's way to the controller.
class IUpdateReceiver {
 public:
  virtual ~IUpdateReceiver() = default;
  virtual void OnUpdateReady() = 0;
  virtual void StartUpdate() = 0;
};

// What the main frame's buttons ask of the application.
class IMainFrameContrllerHandler {
 public:
  virtual ~IMainFrameContrllerHandler() = default;
  virtual void OnQuit() = 0;
  virtual void OnStartUpdate() = 0;
  virtual void OnGoBack() = 0;
  virtual void OnGoForward() = 0;
  virtual void OnRefresh() = 0;
  virtual void OnShowSettings() = 0;
};

class CMainFrameController : public IUpdateReceiver {
 public:
  CMainFrameController(IMainFrameContrllerHandler* handler, const std::wstring& version, CGeneralSettings* settings);
  // Destroys the frame's window when it is still there and deletes the frame.
  ~CMainFrameController() override;
  CMainFrameController(const CMainFrameController&) = delete;
  CMainFrameController& operator=(const CMainFrameController&) = delete;

  // Creates and shows the frame once; always 1.
  int CreateMainFrame();
  // Places the browser host child window into the frame's "wnd" control;
  // 1 when the frame exists.
  int AttachHostWindow();

  void OnUpdateReady() override;
  void StartUpdate() override;

  void ShowAboutWindow();
  void SetStayOnTop(bool on);
  // Quits when closing is set to quit, else hides the frame.
  void OnCloseButton();

  CMainFrame* GetMainFrame() const { return m_pMainFrame; }
  IMainFrameContrllerHandler* GetHandler() const { return m_pHandler; }
  bool HasUpdate() const { return m_bHasUpdate; }

 private:
  bool m_bHasUpdate = false;
  CMainFrame* m_pMainFrame = nullptr;
  IMainFrameContrllerHandler* m_pHandler;  // not owned
  std::wstring m_version;
  CGeneralSettings* m_pSettings;  // not owned
};
