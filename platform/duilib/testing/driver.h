// Test driver of the DuiLib stand-in: the user at a skinned window. Find
// controls, click them, change selections, answer modal loops; set a
// control's rectangle with its own SetPos.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "UIlib.h"

namespace DuiLib::testing {

// The paint manager of a skinned window; null for any other window.
CPaintManagerUI* ManagerOf(HWND window);
// By name without regard to case; null when the window has no such control.
CControlUI* Find(HWND window, LPCTSTR name);

// A press and release of the left button in the middle of the control:
// WM_LBUTTONDOWN and WM_LBUTTONUP sent to its window, which hands them to
// the control under the point. False when there is no such control or it is
// hidden or disabled (then nothing happens).
bool Click(CControlUI* control);
bool Click(HWND window, LPCTSTR name);
// A press and release at a point of the window's client area, sent now or
// posted to its queue (handled when the queue is pumped).
void ClickAt(HWND window, POINT client);
bool PostClickAt(HWND window, POINT client);
// The middle of a control, in client coordinates.
POINT CentreOf(CControlUI* control);
// The user turns an option on or off ("selectchanged" as from the control).
// False when the window has no such option.
bool Select(HWND window, LPCTSTR name, bool selected);
// Sends an event (UIEVENT_*) to the control.
void SendEvent(CControlUI* control, int type);

// The next ShowModal calls `answer` with its window once the window is shown
// (the answer clicks or closes something; the loop then runs until the window
// is gone). Answers are used in the order queued.
void AnswerNextModal(std::function<void(HWND)> answer);
size_t PendingModalAnswers();

// What the skin gave for a control's attribute (the last one when repeated);
// null when it gave none.
const std::wstring* SkinAttribute(CControlUI* control, LPCTSTR name);
bool IsPlaying(CGifAnimUI* gif);

// What a text control shows: with markup on ("showhtml") its visible lines
// and the images and links that its tags asked for; with markup off the text
// as it is, on one line.
struct ShownText {
  std::vector<std::wstring> lines;
  std::vector<std::wstring> images;
  std::vector<std::wstring> links;
};
ShownText Shown(CControlUI* control);

// Forgets queued modal answers.
void ResetDuiLib();

}  // namespace DuiLib::testing
