#pragma once

#include "Vst2Interface.h"

// A diagnostic run while the host opens an effect, when category "bundle" is logged at "debug": the
// sizes of the interface's types, the effect's names, counts, programs, parameters and capabilities,
// and five blocks of processing. Its findings are log lines ("init", debug) only. It leaves the effect
// suspended and may leave another program current.
namespace Vst2SelfCheck {

// Whether the pointer-sized integer of the interface is as wide as a pointer.
bool VerifyPlatform();
void InitCheckSequence(AEffect* effect);
void GatherProperties(AEffect* effect);
void ProcessingCheck(AEffect* effect);

} // namespace Vst2SelfCheck
