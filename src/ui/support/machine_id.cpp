/*
 * Turns a stored text into a decimal id, either from the digits it already holds or from a SHA-256
 * digest written in decimal. The same non-empty text gives the same id every time, but an empty
 * one gives a new random id with each call, so a caller that needs a lasting id must keep the
 * result.
 */
#include "ui/support/machine_id.h"

#include <QChar>
#include <QCryptographicHash>
#include <QUuid>
#include <algorithm>
#include <vector>

#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// The decimal form of an unsigned big-endian number of any length, without leading zeros.
std::string big_endian_decimal(std::vector<unsigned char> number) {
  std::string digits;
  const auto nonzero = [](unsigned char byte) { return byte != 0; };
  // Each pass divides the whole number by 10 and yields its last digit, so the digits come out
  // reversed: bytes 1, 44 (300) become 0, 30, then 0, 3, then 0, 0, giving 0, 0, 3.
  while (std::any_of(number.begin(), number.end(), nonzero)) {
    unsigned remainder = 0;
    for (unsigned char& byte : number) {
      // The remainder is at most 9, so this is at most 2559 and its tenth, 255, still fits the
      // byte.
      const unsigned current = remainder * 256 + byte;
      byte = static_cast<unsigned char>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  }
  if (digits.empty()) return "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

std::string _machine_id_digits(std::string_view stored) {
  const std::string_view text = unicode_trim(stored);
  std::u32string digits;
  for (const char32_t c : decode_utf8(text)) {
    if (QChar::digitValue(c) >= 0) digits.push_back(c);
  }
  if (digits.size() >= MACHINE_ID_LENGTH) return encode_utf8(digits.substr(0, MACHINE_ID_LENGTH));

  const QByteArray seed = text.empty() ? QUuid::createUuid().toString(QUuid::Id128).toLower().toUtf8()
                                       : QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
  return big_endian_decimal(std::vector<unsigned char>(digest.begin(), digest.end())).substr(0, MACHINE_ID_LENGTH);
}

}  // namespace brilvane
