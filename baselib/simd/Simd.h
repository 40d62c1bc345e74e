// hxSIMDProcessor: the vector-processing interface every caller reaches through activeSIMD,
// and hxSIMD, which creates, selects and releases the processors behind it.
#pragma once

#include <cstdint>

class hxVec2;
class hxVec3;
class hxVec4;
class hxPlane;
class hxDrawVert;
class hxVecX;
class hxMatX;
class hxJointQuat;
class hxJointMat;
class hxBounds;
struct hxJointWeight;
struct hxDominantTri;
class hxCmdArgs;
struct hxSilhouetteEdge;

// Arrays come as a pointer and a separate count, the destination first. The order of the
// virtual operations is shared by every implementation and must not change.
class hxSIMDProcessor {
public:
    hxSIMDProcessor() = default;
    virtual ~hxSIMDProcessor() = default;

    virtual const char* GetName() const = 0;

    virtual void Add(float* dst, const float constant, const float* src, const int count) = 0;
    virtual void Add(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void Sub(float* dst, const float constant, const float* src, const int count) = 0;
    virtual void Sub(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void Mul(float* dst, const float constant, const float* src, const int count) = 0;
    virtual void Mul(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void Div(float* dst, const float constant, const float* src, const int count) = 0;
    virtual void Div(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void MulAdd(float* dst, const float constant, const float* src, const int count) = 0;
    virtual void MulAdd(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void MulSub(float* dst, const float constant, const float* src, const int count) = 0;
    virtual void MulSub(float* dst, const float* src0, const float* src1, const int count) = 0;

    virtual void Dot(float* dst, const hxVec3& constant, const hxVec3* src, const int count) = 0;
    virtual void Dot(float* dst, const hxVec3& constant, const hxPlane* src, const int count) = 0;
    virtual void Dot(float* dst, const hxVec3& constant, const hxDrawVert* src, const int count) = 0;
    virtual void Dot(float* dst, const hxPlane& constant, const hxVec3* src, const int count) = 0;
    virtual void Dot(float* dst, const hxPlane& constant, const hxPlane* src, const int count) = 0;
    virtual void Dot(float* dst, const hxPlane& constant, const hxDrawVert* src, const int count) = 0;
    virtual void Dot(float* dst, const hxVec3* src0, const hxVec3* src1, const int count) = 0;
    virtual void Dot(float& dot, const float* src1, const float* src2, const int count) = 0;

    virtual void CmpGT(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
    virtual void CmpGT(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                       const int count) = 0;
    virtual void CmpGE(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
    virtual void CmpGE(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                       const int count) = 0;
    virtual void CmpLT(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
    virtual void CmpLT(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                       const int count) = 0;
    virtual void CmpLE(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
    virtual void CmpLE(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant,
                       const int count) = 0;

    // Bounds start at 1e30 and -1e30 and stay there for an empty array.
    virtual void MinMax(float& min, float& max, const float* src, const int count) = 0;
    virtual void MinMax(hxVec2& min, hxVec2& max, const hxVec2* src, const int count) = 0;
    virtual void MinMax(hxVec3& min, hxVec3& max, const hxVec3* src, const int count) = 0;
    virtual void MinMax(hxVec3& min, hxVec3& max, const hxDrawVert* src, const int count) = 0;
    virtual void MinMax(hxVec3& min, hxVec3& max, const hxDrawVert* src, const int* indexes,
                        const int count) = 0;

    virtual void Clamp(float* dst, const float* src, const float min, const float max, const int count) = 0;
    virtual void ClampMin(float* dst, const float* src, const float min, const int count) = 0;
    virtual void ClampMax(float* dst, const float* src, const float max, const int count) = 0;

    virtual void Memcpy(void* dst, const void* src, const int count) = 0;
    // Fills count bytes with the low byte of value.
    virtual void Memset(void* dst, const int value, const int count) = 0;

    virtual void ZeroFloats(float* dst, const int count) = 0;
    virtual void NegateFloats(float* dst, const int count) = 0;
    virtual void CopyFloats(float* dst, const float* src, const int count) = 0;
    virtual void AddFloats(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void SubFloats(float* dst, const float* src0, const float* src1, const int count) = 0;
    virtual void ScaleFloats(float* dst, const float* src, const float constant, const int count) = 0;
    virtual void AddToFloats(float* dst, const float* src, const int count) = 0;
    virtual void SubFromFloats(float* dst, const float* src, const int count) = 0;
    virtual void ScaleFloatsInPlace(float* dst, const float constant, const int count) = 0;

    // The destination must already have room; sizes are neither checked nor changed.
    virtual void MatX_MultiplyVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) = 0;
    virtual void MatX_MultiplyAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) = 0;
    virtual void MatX_MultiplySubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) = 0;
    virtual void MatX_TransposeMulVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) = 0;
    virtual void MatX_TransposeMulAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) = 0;
    virtual void MatX_TransposeMulSubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) = 0;
    virtual void MatX_MultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) = 0;
    virtual void MatX_TransMultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) = 0;
    // L has a unit diagonal; rows below skip are taken as already solved.
    virtual void MatX_LowerTriangularSolve(const hxMatX& L, float* x, const float* b, const int n,
                                           int skip = 0) = 0;
    virtual void MatX_LowerTriangularSolveT(const hxMatX& L, float* x, const float* b, const int n) = 0;
    // The leading n x n block in place as L D L^T, invDiag = 1/D; false at the first pivot that
    // is zero or not a number.
    virtual bool MatX_LDLTFactor(hxMatX& mat, hxVecX& invDiag, const int n) = 0;

    virtual void BlendJoints(hxJointQuat* joints, const hxJointQuat* blendJoints, const float lerp,
                             const int* index, const int numJoints) = 0;
    virtual void ConvertJointQuatsToJointMats(hxJointMat* jointMats, const hxJointQuat* jointQuats,
                                              const int numJoints) = 0;
    virtual void ConvertJointMatsToJointQuats(hxJointQuat* jointQuats, const hxJointMat* jointMats,
                                              const int numJoints) = 0;
    // A joint must not be its own parent.
    virtual void TransformJoints(hxJointMat* jointMats, const int* parents, const int firstJoint,
                                 const int lastJoint) = 0;
    virtual void UntransformJoints(hxJointMat* jointMats, const int* parents, const int firstJoint,
                                   const int lastJoint) = 0;
    // The result must not overlap either factor.
    virtual void MultiplyJoints(hxJointMat* result, const hxJointMat* joints1, const hxJointMat* joints2,
                                const int numJoints) = 0;

    // The bounds always contain the origin: they start at zero, not empty.
    virtual void TransformVertsNew(hxDrawVert* verts, const int numVerts, hxBounds& bounds,
                                   const hxJointMat* joints, const hxVec4* base,
                                   const hxJointWeight* weights, const int numWeights) = 0;
    virtual void TransformVertsAndTangents(hxDrawVert* verts, const int numVerts, hxBounds& bounds,
                                           const hxJointMat* joints, const hxVec4* base,
                                           const hxJointWeight* weights, const int numWeights) = 0;
    virtual void TransformVertsAndTangentsFast(hxDrawVert* verts, const int numVerts, hxBounds& bounds,
                                               const hxJointMat* joints, const hxVec4* base,
                                               const hxJointWeight* weights, const int numWeights) = 0;
    virtual void TracePointCull(uint8_t* cullBits, uint8_t& totalOr, const float radius, const hxPlane* planes,
                                const hxDrawVert* verts, const int numVerts) = 0;
    virtual void DecalPointCull(uint8_t* cullBits, const hxPlane* planes, const hxDrawVert* verts,
                                const int numVerts) = 0;
    virtual void OverlayPointCull(uint8_t* cullBits, hxVec2* texCoords, const hxPlane* planes,
                                  const hxDrawVert* verts, const int numVerts) = 0;

    // Index counts are multiples of 3 and every vertex number is below the vertex count.
    virtual void DeriveTriPlanes(hxPlane* planes, const hxDrawVert* verts, const int numVerts,
                                 const int* indexes, const int numIndexes) = 0;
    // Sums per vertex, not normalised; vertices no triangle uses keep their vectors.
    virtual void DeriveTangents(hxPlane* planes, hxDrawVert* verts, const int numVerts, const int* indexes,
                                const int numIndexes) = 0;
    virtual void DeriveUnsmoothedTangents(hxDrawVert* verts, const hxDominantTri* dominantTris,
                                          const int numVerts) = 0;
    virtual void NormalizeTangents(hxDrawVert* verts, const int numVerts) = 0;
    // Only the entries of vertices the index list names are written.
    virtual void CreateTextureSpaceLightVectors(hxVec3* lightVectors, const hxVec3& lightOrigin,
                                                const hxDrawVert* verts, const int numVerts,
                                                const int* indexes, const int numIndexes) = 0;
    virtual void CreateSpecularTextureCoords(hxVec4* texCoords, const hxVec3& lightOrigin,
                                             const hxVec3& viewOrigin, const hxDrawVert* verts,
                                             const int numVerts, const int* indexes, const int numIndexes) = 0;
    // Caches the vertices whose remap entry is 0 and stores their cache index there.
    virtual int CreateShadowCache(hxVec4* vertexCache, int* vertRemap, const hxVec3& lightOrigin,
                                  const hxDrawVert* verts, const int numVerts) = 0;
    virtual int CreateVertexProgramShadowCache(hxVec4* vertexCache, const hxDrawVert* verts,
                                               const int numVerts) = 0;
    // Facing bytes are 0 or 1: the shadow operations use them in index arithmetic.
    virtual int CountFacing(const uint8_t* facing, const int numFaces) = 0;
    virtual int CountFacingCull(uint8_t* facing, const int numFaces, const int* indexes,
                                const uint8_t* cull) = 0;
    virtual int CreateSilhouetteQuads(int* shadowIndexes, const uint8_t* facing,
                                      const hxSilhouetteEdge* silEdges, const int numSilEdges) = 0;
    virtual int CreateCapTriangles(int* shadowIndexes, const uint8_t* facing, const int* indexes,
                                   const int numIndexes) = 0;

    // Sample counts count values over all channels; rates other than 11025, 22050 and 44100
    // write nothing.
    virtual void UpSamplePCMTo44kHz(float* dest, const int16_t* pcm, const int numSamples, const int kHz,
                                    const int numChannels) = 0;
    virtual void UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int numSamples,
                                    const int kHz, const int numChannels) = 0;
    // The mixers take exactly one block of MIXBUFFER_FRAMES frames; numSamples is not read.
    virtual void MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int numSamples,
                                        const float lastV[2], const float currentV[2]) = 0;
    virtual void MixSoundTwoSpeakerMonoDirect(float* mixBuffer, const float* samples) = 0;
    virtual void MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int numSamples,
                                          const float lastV[2], const float currentV[2]) = 0;
    virtual void MixSoundSixSpeakerMono(float* mixBuffer, const float* samples, const int numSamples,
                                        const float lastV[6], const float currentV[6]) = 0;
    virtual void MixSoundSixSpeakerMonoDirect(float* mixBuffer, const float* samples) = 0;
    virtual void MixSoundSixSpeakerStereo(float* mixBuffer, const float* samples, const int numSamples,
                                          const float lastV[6], const float currentV[6]) = 0;
    virtual void MixedSoundToSamples(int16_t* samples, const float* mixBuffer, const int numSamples) = 0;

    // Frames in one mixing block.
    static constexpr int MIXBUFFER_FRAMES = 4096;

    // Processor feature word this object was chosen for: 0 when constructed, 2 for the
    // generic processor of the library's start-up, the reported word once selected.
    int32_t cpuid = 0;
};

// The processor every caller uses; null before hxSIMD::CreateGeneric and after hxSIMD::Release.
extern hxSIMDProcessor* activeSIMD;
extern hxSIMDProcessor* genericSIMD;
extern hxSIMDProcessor* cpuSIMD;

class hxSIMD {
public:
    // Feature bits of the word hxSys::ProcessorFeatures reports that the selection tests.
    static constexpr int32_t CPUID_SSE2 = 0x80;
    static constexpr int32_t CPUID_ALTIVEC = 0x200;
    static constexpr int32_t CPUID_FTZ = 0x4000;
    static constexpr int32_t CPUID_DAZ = 0x8000;

    // Creates the generic processor and makes it the active one.
    static void CreateGeneric();
    // Picks the processor for this machine (or the generic one when forced), prints the change
    // and switches on flush-to-zero and denormals-are-zero where the processor has them.
    static void SelectProcessor(const char* module, bool forceGeneric);
    // Deletes the processors (the generic one once, even when it is also cpuSIMD).
    static void Release();
    // The "testSIMD" console command: times and checks a processor against the generic one.
    static void TestCommand(const hxCmdArgs& args);
};
