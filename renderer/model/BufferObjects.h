// The ARB buffer-object entry points over CPU storage: they stand in the GL table wherever no
// GL library bound them (the dedicated server, tests), so render-mesh buffers always have a
// "video memory" to live in.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills every null buffer-object entry of the GL table with its CPU form.
void R_BindCpuBufferObjects();
// Puts the CPU forms in the table even over bound entries (tests over the recording layer).
void R_UseCpuBufferObjects();
// Frees every CPU buffer.
void R_FreeCpuBufferObjects();

// What a CPU buffer holds, for checks: its size in bytes, the usage of its last specification
// (0 when the name is unknown) and its bytes (null when empty or unknown).
size_t R_CpuBufferSize(uint32_t name);
uint32_t R_CpuBufferUsage(uint32_t name);
const uint8_t* R_CpuBufferData(uint32_t name);
