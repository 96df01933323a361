// The SDK subset declares these interfaces but defines their IIDs nowhere; both sides need them once.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
namespace Linux {
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg
