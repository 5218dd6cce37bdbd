// Decoding of terminal input bytes into key, mouse and paste messages.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "term/msg.h"

namespace term {

struct Decoded {
  std::vector<Msg> msgs;  // KeyMsg and MouseMsg values, in input order
  size_t used = 0;        // bytes consumed from the front of the input
};

// Decodes as many whole events as the bytes hold. An unfinished event at the
// end (a lone ESC, part of an escape sequence, part of a UTF-8 character, a
// paste without its end) is left unused so that more bytes can complete it;
// with `flush` set (the escape timeout ran out) it is decoded as it stands: a
// lone ESC is the Esc key, ESC and one key is that key with Alt, an unended
// paste is delivered as a paste. Unknown escape sequences are dropped.
Decoded DecodeInput(std::string_view bytes, bool flush);

}  // namespace term
