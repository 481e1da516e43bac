#pragma once

namespace rd
{
// What the CPU offers the inner loops that have wider builds. Each such loop
// asks once, into a constant set while the library loads, so the audio thread
// only ever reads a flag.
bool cpuHasAvx() noexcept;
bool cpuHasAvx2AndFma() noexcept;
} // namespace rd
