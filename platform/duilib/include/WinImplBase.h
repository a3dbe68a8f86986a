// WindowImplBase: a skinned window. WM_CREATE builds the skin of
// GetSkinFile into the paint manager and calls InitWindow; each message goes
// to its On* handler first, then to the paint manager, then to the default.
#pragma once

#include "UIBase.h"
#include "UIManager.h"

namespace DuiLib {

class WindowImplBase : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
 public:
  virtual void InitWindow() {}
  void OnFinalMessage(HWND hWnd) override;
  // "click" goes to OnClick; kinds compare without regard to case.
  void Notify(TNotifyUI& msg) override;

  virtual CDuiString GetSkinFolder() = 0;
  // Skin text (UILIB_FILE) or the skin's resource id as decimal text (UILIB_RESOURCE).
  virtual CDuiString GetSkinFile() = 0;
  LPCTSTR GetWindowClassName() const override = 0;
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }

  CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  // Each leaves bHandled FALSE unless said otherwise, so the message goes on.
  // A skin that cannot be built fails the window's creation.
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // SC_CLOSE becomes WM_CLOSE; otherwise the default, after which "maxbtn"
  // and "restorebtn" show the window's new maximised state.
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  // "closebtn" closes the window; "minbtn", "maxbtn" and "restorebtn" send
  // their WM_SYSCOMMAND.
  virtual void OnClick(TNotifyUI& msg);

 protected:
  CPaintManagerUI m_PaintManager;
};

}  // namespace DuiLib
