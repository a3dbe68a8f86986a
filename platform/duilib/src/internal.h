// Helpers shared by the DuiLib stand-in's sources and its test driver.
#pragma once

#include <functional>
#include <string>

#include "UIlib.h"

namespace DuiLib::internal {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);
// Names and notification kinds compare without regard to case.
std::wstring FoldCase(LPCTSTR text);
bool SameText(LPCTSTR a, LPCTSTR b);

// A control's skin attributes: std::wstring* values by name, owned by the map.
void KeepAttribute(CStdStringPtrMap& attributes, LPCTSTR name, LPCTSTR value);
const std::wstring* FindAttribute(const CStdStringPtrMap& attributes, LPCTSTR name);
void FreeAttributes(CStdStringPtrMap& attributes);

// Paint managers by their window, for the driver.
void RegisterManager(HWND hwnd, CPaintManagerUI* manager);
void UnregisterManager(CPaintManagerUI* manager);
CPaintManagerUI* ManagerOf(HWND hwnd);

// Answers that the driver queued for the next modal loops.
using ModalAnswer = std::function<void(HWND)>;
void PushModalAnswer(ModalAnswer answer);
// The first queued answer, or an empty function.
ModalAnswer TakeModalAnswer();
size_t ModalAnswerCount();
void ClearModalAnswers();

}  // namespace DuiLib::internal

namespace DuiLib::internal {

// What a text control shows: its lines of visible text, and the images and
// links that its markup asked for.
struct ShownText {
  std::vector<std::wstring> lines;
  std::vector<std::wstring> images;
  std::vector<std::wstring> links;
};
// Reads markup as DuiLib does: "{" or "<" opens a tag that runs to the next
// "}" or ">" and is never shown; "{n}" and "{p}" begin a new line, "{i name}"
// asks for an image, "{a target}" opens a link; "<{>", "<}>", "{<}" and "{>}"
// show "{", "}", "<" and ">". An unclosed tag hides the rest.
ShownText ReadMarkup(const std::wstring& text);

}  // namespace DuiLib::internal
