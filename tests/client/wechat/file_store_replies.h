// The file store as the loopback server plays it: the signature address
// (led there through test.ini), the upload target and the answers.
#pragma once

#include <string>

namespace file_store_test {

constexpr char kTicket[] = "F1leT1cket+/=";
constexpr char kSignPath[] = "/v1/store/upload_file";
constexpr char kStorePath[] = "/store/put";

// The test.ini value of "file-upload" below the server's address.
inline std::string SignTemplate() {
  return std::string(kSignPath) + "?uid=%d&tuid=%d&unit_id=%d&ticket=%s&suffix=%s&bucket=zel&dir=img";
}

// A good signature answer for that signature and target address.
inline std::string SignatureAnswer(const std::string& sig, const std::string& url) {
  return "{\"error_code\":0,\"sig\":\"" + sig + "\",\"url\":\"" + url + "\",\"show_url\":\"https://show.example/x\"}";
}

}  // namespace file_store_test
