// Emulink: the simulator stream module, an in-process server with one class.
#include "io/simulator/emulink/emulink_stream.h"
#include "platform/inproc.h"

namespace {

const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<emulink::CEmulinkStream>(emulink::CLSID_EmulinkStream,
                                                      emulink::kEmulinkStreamProgIdVersioned,
                                                      emulink::kEmulinkStreamProgId, "EmulinkStream Class"),
};

}  // namespace

QW_INPROC_SERVER(kClasses)
