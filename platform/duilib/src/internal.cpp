/*
 * Holds the process-wide state the driver uses: a map from window handle to paint manager and a
 * first-in, first-out queue of modal answers, both guarded by one mutex. It also provides UTF-8
 * conversion, case folding, and helpers for an attribute map whose values are heap strings. Each
 * function that touches the shared state holds the lock for the whole call.
 */
#include "internal.h"

#include <cwctype>
#include <deque>
#include <map>
#include <mutex>

namespace DuiLib::internal {
namespace {

struct Shared {
  std::mutex mutex;
  std::map<HWND, CPaintManagerUI*> managers;
  std::deque<ModalAnswer> modal_answers;
};

Shared& State() {
  static Shared* shared = new Shared;  // never destroyed: windows may outlive static destruction
  return *shared;
}

}  // namespace

// The first call measures and the second converts. Because the length is passed explicitly, the
// result has no terminator, and empty or unconvertible text gives an empty string.
std::string ToUtf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

std::wstring FromUtf8(const char* text) {
  if (!text || !*text) return std::wstring();
  // A length of -1 makes the count include the terminator, which is cut off afterward; if
  // conversion fails the count is zero and the result is empty.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(size > 0 ? size : 1), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
  out.resize(out.size() - 1);  // the terminator
  return out;
}

// Lowers each unit with towlower, so the result follows the C locale in effect; null reads as
// empty.
std::wstring FoldCase(LPCTSTR text) {
  std::wstring folded(text ? text : L"");
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(c));
  return folded;
}

bool SameText(LPCTSTR a, LPCTSTR b) { return FoldCase(a) == FoldCase(b); }

void KeepAttribute(CStdStringPtrMap& attributes, LPCTSTR name, LPCTSTR value) {
  // Set returns the value it replaced, or null for a new name. Deleting that return keeps one
  // string per name, with the last value winning.
  delete static_cast<std::wstring*>(attributes.Set(name, new std::wstring(value ? value : L"")));
}

const std::wstring* FindAttribute(const CStdStringPtrMap& attributes, LPCTSTR name) {
  return static_cast<const std::wstring*>(attributes.Find(name));
}

void FreeAttributes(CStdStringPtrMap& attributes) {
  // Find is called without optimize so that a lookup does not move the entry and change the
  // indexes the loop is walking.
  for (int i = 0; i < attributes.GetSize(); ++i) delete static_cast<std::wstring*>(attributes.Find(attributes[i], false));
  attributes.RemoveAll();
}

void RegisterManager(HWND hwnd, CPaintManagerUI* manager) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().managers[hwnd] = manager;
}

// Removes every window entry that points at the manager, not just the first.
void UnregisterManager(CPaintManagerUI* manager) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto& managers = State().managers;
  for (auto it = managers.begin(); it != managers.end();) {
    it = it->second == manager ? managers.erase(it) : std::next(it);
  }
}

CPaintManagerUI* ManagerOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().managers.find(hwnd);
  return it == State().managers.end() ? nullptr : it->second;
}

void PushModalAnswer(ModalAnswer answer) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().modal_answers.push_back(std::move(answer));
}

// Answers come out in the order they were pushed.
ModalAnswer TakeModalAnswer() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (State().modal_answers.empty()) return ModalAnswer();
  ModalAnswer answer = std::move(State().modal_answers.front());
  State().modal_answers.pop_front();
  return answer;
}

size_t ModalAnswerCount() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().modal_answers.size();
}

void ClearModalAnswers() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().modal_answers.clear();
}

}  // namespace DuiLib::internal
