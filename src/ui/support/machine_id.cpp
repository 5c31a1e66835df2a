#include "ui/support/machine_id.h"

#include <QCryptographicHash>
#include <QUuid>
#include <algorithm>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

constexpr size_t MACHINE_ID_DIGITS = 20;

// The decimal form of an unsigned big-endian number of any length.
std::string big_endian_decimal(std::vector<unsigned char> number) {
  std::string digits;
  const auto nonzero = [](unsigned char byte) { return byte != 0; };
  while (std::any_of(number.begin(), number.end(), nonzero)) {
    unsigned remainder = 0;
    for (unsigned char& byte : number) {
      const unsigned current = remainder * 256 + byte;
      byte = static_cast<unsigned char>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  }
  if (digits.empty()) digits = "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

std::string _machine_id_digits(std::string_view stored) {
  const std::string_view text = trim(stored);
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (digits.size() >= MACHINE_ID_DIGITS) return digits.substr(0, MACHINE_ID_DIGITS);

  const QByteArray seed = text.empty() ? QUuid::createUuid().toString(QUuid::Id128).toLower().toUtf8()
                                       : QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
  return big_endian_decimal(std::vector<unsigned char>(digest.begin(), digest.end())).substr(0, MACHINE_ID_DIGITS);
}

}  // namespace brilvane
