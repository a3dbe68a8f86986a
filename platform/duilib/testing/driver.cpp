/*
 * Acts as a user at a skinned window for tests. It looks up the paint manager registered for a
 * window and finds controls by name. It clicks a control by sending real mouse messages to the
 * window at the control's centre, so the click takes the normal message path. Select and SendEvent
 * act on controls directly, modal answers are queued in the shared state for ShowModal to take,
 * and Shown reads a label's markup into lines, images and links.
 */
#include "duilib/testing/driver.h"

#include "duilib/src/internal.h"

namespace DuiLib {
namespace internal {

// Reads a control's stored skin attributes and a GIF control's playing flag for the driver's
// queries.
struct Access {
  static const CStdStringPtrMap& Attributes(CControlUI* control) { return control->m_attributes; }
  static bool Playing(CGifAnimUI* gif) { return gif->m_bIsPlaying; }
};

}  // namespace internal

namespace testing {

// IsWindow is checked first, so a handle that no longer names a window gives null whatever the
// registry holds.
CPaintManagerUI* ManagerOf(HWND window) { return ::IsWindow(window) ? internal::ManagerOf(window) : nullptr; }

CControlUI* Find(HWND window, LPCTSTR name) {
  CPaintManagerUI* manager = ManagerOf(window);
  return manager ? manager->FindControl(name) : nullptr;
}

void SendEvent(CControlUI* control, int type) {
  const RECT& rc = control->GetPos();
  TEventUI event = {};
  event.Type = type;
  event.pSender = control;
  event.dwTimestamp = ::GetTickCount();
  event.ptMouse = POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  control->Event(event);
}

// Integer division truncates: a rectangle from (10, 20) to (31, 40) gives (20, 30).
POINT CentreOf(CControlUI* control) {
  const RECT& rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Both messages are sent, so they are handled before this returns; MAKELPARAM keeps only the low
// 16 bits of each coordinate.
void ClickAt(HWND window, POINT client) {
  const LPARAM at = MAKELPARAM(client.x, client.y);
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(window, WM_LBUTTONUP, 0, at);
}

bool PostClickAt(HWND window, POINT client) {
  const LPARAM at = MAKELPARAM(client.x, client.y);
  // The release is posted only if the press was, and false means that one of the two posts failed.
  return ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at) && ::PostMessageW(window, WM_LBUTTONUP, 0, at);
}

bool Click(CControlUI* control) {
  // Nothing is sent for a null, hidden, disabled or unmanaged control, so the click never lands on
  // whatever lies beneath it.
  if (!control || !control->IsVisible() || !control->IsEnabled() || !control->GetManager()) return false;
  ClickAt(control->GetManager()->GetPaintWindow(), CentreOf(control));
  return true;
}

bool Click(HWND window, LPCTSTR name) { return Click(Find(window, name)); }

bool Select(HWND window, LPCTSTR name, bool selected) {
  CControlUI* control = Find(window, name);
  // Sets the selection directly on the option rather than sending mouse messages.
  auto* option = control ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
  if (!option) return false;
  option->Selected(selected);
  return true;
}

void AnswerNextModal(std::function<void(HWND)> answer) { internal::PushModalAnswer(std::move(answer)); }

size_t PendingModalAnswers() { return internal::ModalAnswerCount(); }

const std::wstring* SkinAttribute(CControlUI* control, LPCTSTR name) {
  return internal::FindAttribute(internal::Access::Attributes(control), name);
}

bool IsPlaying(CGifAnimUI* gif) { return internal::Access::Playing(gif); }

ShownText Shown(CControlUI* control) {
  ShownText shown;
  auto* label = control ? static_cast<CLabelUI*>(control->GetInterface(L"Label")) : nullptr;
  // Without showhtml, the raw text becomes one line with its tags included; a null control gives
  // an empty result.
  if (!label || !label->IsShowHtml()) {
    if (control) shown.lines.push_back(control->GetText().GetData());
    return shown;
  }
  internal::ShownText read = internal::ReadMarkup(label->GetText().GetData());
  shown.lines = std::move(read.lines);
  shown.images = std::move(read.images);
  shown.links = std::move(read.links);
  return shown;
}

// Clears only the modal answers; registered paint managers are left as they are.
void ResetDuiLib() { internal::ClearModalAnswers(); }

}  // namespace testing
}  // namespace DuiLib
