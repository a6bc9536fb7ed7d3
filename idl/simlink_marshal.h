#pragma once
// ISimLink across processes: its proxy and stub for the local server
// (platform/marshal.h). A program that serves the link class to other
// programs, or reaches it in another program, registers them once before
// the first such call; until then the interface does not cross processes.
void RegisterSimLinkMarshaller();
