// An animated GIF control: its image and whether it plays. No frames are
// decoded or shown.
#pragma once

#include "UIControl.h"

namespace DuiLib {

class CGifAnimUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override { return _T("GifAnimUI"); }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void DoInit() override;
  void PlayGif() { m_bIsPlaying = true; }
  void StopGif() { m_bIsPlaying = false; }
  bool IsAutoPlay() const { return m_bIsAutoPlay; }
  void SetAutoPlay(bool bIsAuto = true) { m_bIsAutoPlay = bIsAuto; }

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  friend struct internal::Access;
  bool m_bIsAutoPlay = true;
  bool m_bIsPlaying = false;
};

}  // namespace DuiLib
