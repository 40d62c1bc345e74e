// The CPU drawing of skinned MD5W surfaces: a posed mesh written as an ordinary frame surface
// that every draw path and the light passes take as they take any other.
#pragma once

struct hxTriangleSurface;

// For an instance surface skinned from an MD5W mesh: a frame-memory surface with the posed
// vertexes and the drawn indexes, its vertexes in the frame's vertex cache when it runs, tangents
// derived from the posed positions. The surface itself for any other; null when the posed mesh
// does not fit one frame block.
hxTriangleSurface* R_SkinnedMeshSurface(hxTriangleSurface* tri);
