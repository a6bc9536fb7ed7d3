#pragma once
// The QW-K3's link module: its profile, model key, file tables, connection
// and the link-object operations it does its own way (deletion by keys,
// device information), over the shared link object.
#include "link/object/link_model.h"

namespace qwlink {

// Variable-file type bytes of the QW-K3 and the host types they give.
std::span<const FileTypeRow> SecondFileTypes();

const LinkModel& K3LinkModel();

}  // namespace qwlink
