// Reports the amount of text an agent sent (one per WeChat account).
#pragma once

#include "services/UploaderBase.h"

class CTextCountUploader : public CUploaderBase {
 public:
  using CUploaderBase::CUploaderBase;

  // 1 when the report went out: only while logged in and for a count above 0.
  int Upload(int textCount);
};
