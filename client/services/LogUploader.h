// The periodic upload of the log folder. Declared as far as the application
// uses it so far; the upload comes with the uploader.
#pragma once

#include "app/MessageDispatcher.h"

class CLogUploader : public IMessageReceiver {};
