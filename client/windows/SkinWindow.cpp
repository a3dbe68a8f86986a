/*
 * Skins load from the module's resources with no folder; ids become decimal text, and control
 * names and notifications compare case-insensitively through _wcsicmp.
 */
#include "windows/SkinWindow.h"

#include <cwchar>

DuiLib::CDuiString CSkinWindow::GetSkinFolder() { return L""; }

DuiLib::UILIB_RESOURCETYPE CSkinWindow::GetResourceType() const { return DuiLib::UILIB_RESOURCE; }

DuiLib::CDuiString CSkinWindow::SkinId(int id) {
  wchar_t text[16];
  swprintf(text, 16, L"%d", id);
  return text;
}

bool CSkinWindow::Is(const DuiLib::CDuiString& text, const wchar_t* expected) {
  return _wcsicmp(text.GetData(), expected) == 0;
}
