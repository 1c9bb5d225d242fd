#pragma once
namespace platform {
// The pictures, texts and samples are compiled into the core library, a static one, so they must
// be registered before the first ":/" path is read. Safe to call any number of times.
void ensureResources();
}  // namespace platform
