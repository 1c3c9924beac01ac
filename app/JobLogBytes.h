#pragma once

#include <QString>

#include <string>

class TLogView;

// The job log between its view and its file. Lines were Shift_JIS when they
// were made, and the file keeps them so.
namespace job_log {

[[nodiscard]] std::string FileBytesOf(const TLogView& view);
[[nodiscard]] QString ViewTextOf(const std::string& fileBytes);

}  // namespace job_log
