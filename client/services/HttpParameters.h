// Name/value pairs written as the query part of a service address.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Percent-encoding of the service: letters, digits and "-_.~" stay, a space
// becomes "+", every other byte "%XX" (upper-case hex).
std::string UrlEncode(const std::string& text);

class IHttpParameters {
 public:
  virtual ~IHttpParameters() = default;
  virtual std::string GetQueryString() const = 0;
  // Appends the pair as given; a name added twice gives two pairs.
  virtual void AddParameter(const char* name, const char* value);

 protected:
  std::vector<std::pair<std::string, std::string>> m_parameters;
};

namespace ks_utility {

class CSignaturedParamter : public IHttpParameters {
 public:
  // "name=value" pairs joined by "&" in insertion order, values encoded,
  // pairs with an empty value left out; no leading "?".
  std::string GetQueryString() const override;
};

}  // namespace ks_utility
