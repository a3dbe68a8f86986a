/*
 * On destruction, writes the collected text through MaskHeldSecrets as one glog record.
 */
#include "base/MaskedLogMessage.h"

#include "base/HeldSecrets.h"

CMaskedLogMessage::~CMaskedLogMessage() {
  google::LogMessage(m_file, m_line, m_severity).stream() << MaskHeldSecrets(m_stream.str());
}
