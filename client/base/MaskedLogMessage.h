// One log record of the program's LOG macro (base/Logging.h): collects the
// record's text and hands it to glog with the held secrets masked, so that
// no record reaches the log files, stderr or a log sink with one, whichever
// caller wrote it. Any thread.
#pragma once

#include <glog/logging.h>

#include <sstream>

class CMaskedLogMessage {
 public:
  CMaskedLogMessage(const char* file, int line, google::LogSeverity severity)
      : m_file(file), m_line(line), m_severity(severity) {}
  // Writes the record, as glog's LOG would at this file and line.
  ~CMaskedLogMessage();
  CMaskedLogMessage(const CMaskedLogMessage&) = delete;
  CMaskedLogMessage& operator=(const CMaskedLogMessage&) = delete;

  std::ostream& stream() { return m_stream; }

 private:
  const char* m_file;
  int m_line;
  google::LogSeverity m_severity;
  std::ostringstream m_stream;
};
