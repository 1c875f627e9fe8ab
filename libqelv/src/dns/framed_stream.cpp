/*
 * Copies a message into a new buffer behind its length.
 */
#include "dns/framed_stream.h"

#include <algorithm>

namespace qelv::dns {

std::vector<uint8_t> length_prefixed(const std::vector<uint8_t>& message) {
  std::vector<uint8_t> framed(message.size() + 2);
  // The high byte goes first: 300 bytes give 1, then 44.
  framed[0] = static_cast<uint8_t>(message.size() >> 8);
  framed[1] = static_cast<uint8_t>(message.size() & 0xFF);
  std::copy(message.begin(), message.end(), framed.begin() + 2);
  return framed;
}

}  // namespace qelv::dns
