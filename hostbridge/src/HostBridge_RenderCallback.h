#pragma once

// The effect's native render procedure: one call per audio block for the render contexts of one or more
// instances, [instancesBegin, instancesEnd). Render thread; allocates nothing and takes no lock.
void HostBridge_RenderCallback(void* const instancesBegin[], const void* instancesEnd);
