// The base of the program's skinned windows: every skin is an XML resource
// of the program, named by its id.
#pragma once

#include "windows/DuiLib.h"

class CSkinWindow : public DuiLib::WindowImplBase {
 public:
  DuiLib::CDuiString GetSkinFolder() override;
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override;

 protected:
  // The skin resource id as GetSkinFile gives it: decimal text.
  static DuiLib::CDuiString SkinId(int id);
  // Control names and notification kinds compare without regard to case.
  static bool Is(const DuiLib::CDuiString& text, const wchar_t* expected);
};
