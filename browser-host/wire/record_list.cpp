// The element reader of the lists the codec reads: the one part of RecordSequence that
// walks the field tables, which only the codec's own .cpp files include.
#include "wire/record_list.h"

#include <stdexcept>

#include "wire/record_codec.h"

namespace velmora::host::wire_detail {

template <class R>
R ReadListElement(std::string_view json) {
  ReadContext c(json);
  R record;
  // The reader accepted this text when it read the list, so reading it again cannot fail.
  if (!ReadRecord(c, record))
    throw std::logic_error("list element unreadable: " + c.reader.error());
  return record;
}

template BrowserObservation ReadListElement<BrowserObservation>(std::string_view);
template CaptureEntry ReadListElement<CaptureEntry>(std::string_view);

}  // namespace velmora::host::wire_detail
