// The CPU drawing of skinned MD5W surfaces: a posed mesh written as an ordinary frame surface
// that every draw path and the light passes take as they take any other.
#pragma once

class hxMaterial;
struct hxTriangleSurface;

// Whether the back end poses the instance surface itself through the skinned-mesh programs: on
// the ARB2 path with vertex programs and the skinned programs' files loaded, the mesh's draw
// vertexes in video memory in a layout the interaction programs read, and a material with no deform whose every stage has a skinned
// program (plain stages of every texture-coordinate kind but screen). The CPU pose of
// R_SkinnedMeshSurface stands in for the rest.
bool R_SkinnedMeshDrawnByPrograms(const hxTriangleSurface* tri, const hxMaterial* material);

// For an instance surface skinned from an MD5W mesh: a frame-memory surface with the posed
// vertexes and the drawn indexes, its vertexes in the frame's vertex cache when it runs, tangents
// derived from the posed positions. The surface itself for any other; null when the posed mesh
// does not fit one frame block.
hxTriangleSurface* R_SkinnedMeshSurface(hxTriangleSurface* tri);
