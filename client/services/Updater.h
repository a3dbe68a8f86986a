// The hourly update check and the hand-over to an installed update. Declared
// as far as the application uses it so far; the check comes with the updater.
#pragma once

#include <string>

#include "app/MessageDispatcher.h"

class CUpdater : public IMessageReceiver {
 public:
  // The program's version text.
  virtual std::wstring GetCurrentVersion() = 0;
};
