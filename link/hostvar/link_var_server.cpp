// The "linkvar" server library: LinkVar by its ProgIDs.
#include "link/hostvar/link_var.h"
#include "platform/inproc.h"

namespace {

const platform::ClassEntry kClasses[] = {
    platform::MakeClassEntry<LinkVar>(CLSID_LinkVar, kLinkVarProgIdVersion, kLinkVarProgId, "LinkVar Class"),
};

}  // namespace

QW_INPROC_SERVER(kClasses)
