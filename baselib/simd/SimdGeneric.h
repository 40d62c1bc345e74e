// hxSIMD_Generic: the portable implementation of every processor operation, and the
// reference the processor-specific ones are checked against.
#pragma once

#include "baselib/simd/Simd.h"

// Overrides the operations of hxSIMDProcessor with routines that work on arrays the caller owns
// and sizes; the routines receive bare pointers and counts and cannot check a length. The class
// adds no data members, so one operation passes its results to another through the arguments, as
// when Memset clears a byte array that several bit comparisons then fill. Operations with the same
// name are told apart by argument types alone. A derived processor class overrides what it does
// differently and inherits the rest, and hxSIMD_AltiVec inherits everything. The override on each
// declaration turns a signature that no longer matches the base into a compile error.
class hxSIMD_Generic : public hxSIMDProcessor {
public:
    // Returns a string literal, which lives as long as the program and must not be freed or
    // written to.
    const char* GetName() const override;
    // Pass the constant as a float: a literal 0 converts equally well to a float and to a null
    // pointer, which makes the call ambiguous with the array form below. 0.0f selects this one.
    void Add(float* dst, const float constant, const float* src, const int count) override;
    void Add(float* dst, const float* src0, const float* src1, const int count) override;
    // The constant is the left operand, so 10 with an element of 3 stores 7. To take a constant
    // away from each element, call Add with its negative.
    void Sub(float* dst, const float constant, const float* src, const int count) override;
    void Sub(float* dst, const float* src0, const float* src1, const int count) override;
    void Mul(float* dst, const float constant, const float* src, const int count) override;
    void Mul(float* dst, const float* src0, const float* src1, const int count) override;
    void Div(float* dst, const float constant, const float* src, const int count) override;
    void Div(float* dst, const float* src0, const float* src1, const int count) override;
    // dst is read as well as written, so it must hold valid values before the call: 1 in dst,
    // constant 2 and element 3 leave 7.
    void MulAdd(float* dst, const float constant, const float* src, const int count) override;
    void MulAdd(float* dst, const float* src0, const float* src1, const int count) override;
    // Takes the product away from what dst already holds: 10 in dst, constant 2 and element 3
    // leave 4.
    void MulSub(float* dst, const float constant, const float* src, const int count) override;
    void MulSub(float* dst, const float* src0, const float* src1, const int count) override;
    void Dot(float* dst, const hxVec3& constant, const hxVec3* src, const int count) override;
    void Dot(float* dst, const hxVec3& constant, const hxPlane* src, const int count) override;
    void Dot(float* dst, const hxVec3& constant, const hxDrawVert* src, const int count) override;
    void Dot(float* dst, const hxPlane& constant, const hxVec3* src, const int count) override;
    void Dot(float* dst, const hxPlane& constant, const hxPlane* src, const int count) override;
    void Dot(float* dst, const hxPlane& constant, const hxDrawVert* src, const int count) override;
    void Dot(float* dst, const hxVec3* src0, const hxVec3* src1, const int count) override;
    // Sums all products into one float, where the other forms store one result per element. The
    // reference selects it: passing the address of the result instead of the result itself does
    // not match this overload.
    void Dot(float& dot, const float* src1, const float* src2, const int count) override;
    void CmpGT(uint8_t* dst, const float* src0, const float constant, const int count) override;
    // Sets bit bitNum where the test passes and leaves the byte alone where it fails, so dst must
    // be cleared before the first of a series. A byte holding 1 becomes 5 when bit 2 passes and
    // stays 1 when it fails.
    void CmpGT(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant, const int count)
            override;
    void CmpGE(uint8_t* dst, const float* src0, const float constant, const int count) override;
    void CmpGE(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant, const int count)
            override;
    void CmpLT(uint8_t* dst, const float* src0, const float constant, const int count) override;
    void CmpLT(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant, const int count)
            override;
    void CmpLE(uint8_t* dst, const float* src0, const float constant, const int count) override;
    void CmpLE(uint8_t* dst, const uint8_t bitNum, const float* src0, const float constant, const int count)
            override;
    // With no elements, or nothing but NaNs, min comes back greater than max; callers can test for
    // that before using the bounds.
    void MinMax(float& min, float& max, const float* src, const int count) override;
    void MinMax(hxVec2& min, hxVec2& max, const hxVec2* src, const int count) override;
    void MinMax(hxVec3& min, hxVec3& max, const hxVec3* src, const int count) override;
    void MinMax(hxVec3& min, hxVec3& max, const hxDrawVert* src, const int count) override;
    void MinMax(hxVec3& min, hxVec3& max, const hxDrawVert* src, const int* indexes, const int count)
            override;
    void Clamp(float* dst, const float* src, const float min, const float max, const int count) override;
    void ClampMin(float* dst, const float* src, const float min, const int count) override;
    void ClampMax(float* dst, const float* src, const float max, const int count) override;
    void Memcpy(void* dst, const void* src, const int count) override;
    // Counts bytes, whereas ZeroFloats counts floats: clearing 16 floats takes 64 here and 16
    // there.
    void Memset(void* dst, const int value, const int count) override;
    void ZeroFloats(float* dst, const int count) override;
    void NegateFloats(float* dst, const int count) override;
    void CopyFloats(float* dst, const float* src, const int count) override;
    void AddFloats(float* dst, const float* src0, const float* src1, const int count) override;
    void SubFloats(float* dst, const float* src0, const float* src1, const int count) override;
    // The source comes before the constant, the reverse of Mul, though the arithmetic is the same.
    void ScaleFloats(float* dst, const float* src, const float constant, const int count) override;
    // dst is the running sum, so it has to be cleared or filled before the first call.
    void AddToFloats(float* dst, const float* src, const int count) override;
    void SubFromFloats(float* dst, const float* src, const int count) override;
    void ScaleFloatsInPlace(float* dst, const float constant, const int count) override;
    void MatX_MultiplyVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override;
    void MatX_MultiplyAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override;
    void MatX_MultiplySubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override;
    void MatX_TransposeMulVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override;
    void MatX_TransposeMulAddVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override;
    void MatX_TransposeMulSubVecX(hxVecX& dst, const hxMatX& mat, const hxVecX& vec) override;
    void MatX_MultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) override;
    void MatX_TransMultiplyMatX(hxMatX& dst, const hxMatX& m1, const hxMatX& m2) override;
    void MatX_LowerTriangularSolve(const hxMatX& L, float* x, const float* b, const int n, int skip)
            override;
    void MatX_LowerTriangularSolveT(const hxMatX& L, float* x, const float* b, const int n) override;
    // mat is a non-const reference and can be overwritten, so a caller that still needs the
    // original values has to copy them first. The bool result should not be dropped.
    bool MatX_LDLTFactor(hxMatX& mat, hxVecX& invDiag, const int n) override;
    void BlendJoints(hxJointQuat* joints, const hxJointQuat* blendJoints, const float lerp, const int*
            index, const int numJoints) override;
    void ConvertJointQuatsToJointMats(hxJointMat* jointMats, const hxJointQuat* jointQuats, const int
            numJoints) override;
    void ConvertJointMatsToJointQuats(hxJointQuat* jointQuats, const hxJointMat* jointMats, const int
            numJoints) override;
    // jointMats is the one writable argument, so there is no separate output and the input
    // matrices are not preserved.
    void TransformJoints(hxJointMat* jointMats, const int* parents, const int firstJoint, const int
            lastJoint) override;
    void UntransformJoints(hxJointMat* jointMats, const int* parents, const int firstJoint, const int
            lastJoint) override;
    void MultiplyJoints(hxJointMat* result, const hxJointMat* joints1, const hxJointMat* joints2, const int
            numJoints) override;
    void TransformVertsNew(hxDrawVert* verts, const int numVerts, hxBounds& bounds, const hxJointMat*
            joints, const hxVec4* base, const hxJointWeight* weights, const int numWeights) override;
    void TransformVertsAndTangents(hxDrawVert* verts, const int numVerts, hxBounds& bounds, const
            hxJointMat* joints, const hxVec4* base, const hxJointWeight* weights, const int numWeights)
            override;
    void TransformVertsAndTangentsFast(hxDrawVert* verts, const int numVerts, hxBounds& bounds, const
            hxJointMat* joints, const hxVec4* base, const hxJointWeight* weights, const int numWeights)
            override;
    // There are two outputs, the cullBits array and the single byte totalOr.
    void TracePointCull(uint8_t* cullBits, uint8_t& totalOr, const float radius, const hxPlane* planes,
            const hxDrawVert* verts, const int numVerts) override;
    void DecalPointCull(uint8_t* cullBits, const hxPlane* planes, const hxDrawVert* verts, const int
            numVerts) override;
    void OverlayPointCull(uint8_t* cullBits, hxVec2* texCoords, const hxPlane* planes, const hxDrawVert*
            verts, const int numVerts) override;

    void DeriveTriPlanes(hxPlane* planes, const hxDrawVert* verts, const int numVerts, const int* indexes,
            const int numIndexes) override;
    void DeriveTangents(hxPlane* planes, hxDrawVert* verts, const int numVerts, const int* indexes,
            const int numIndexes) override;
    void DeriveUnsmoothedTangents(hxDrawVert* verts, const hxDominantTri* dominantTris, const int numVerts)
            override;
    void NormalizeTangents(hxDrawVert* verts, const int numVerts) override;
    void CreateTextureSpaceLightVectors(hxVec3* lightVectors, const hxVec3& lightOrigin, const hxDrawVert*
            verts, const int numVerts, const int* indexes, const int numIndexes) override;
    void CreateSpecularTextureCoords(hxVec4* texCoords, const hxVec3& lightOrigin, const hxVec3& viewOrigin,
            const hxDrawVert* verts, const int numVerts, const int* indexes, const int numIndexes) override;
    // No capacity is passed for vertexCache or vertRemap, so the caller must provide room for all
    // that numVerts vertices can produce.
    int CreateShadowCache(hxVec4* vertexCache, int* vertRemap, const hxVec3& lightOrigin, const hxDrawVert*
            verts, const int numVerts) override;
    int CreateVertexProgramShadowCache(hxVec4* vertexCache, const hxDrawVert* verts, const int numVerts)
            override;
    int CountFacing(const uint8_t* facing, const int numFaces) override;
    // facing is writable here but const in CountFacing, so do not count on its contents being the
    // same after the call.
    int CountFacingCull(uint8_t* facing, const int numFaces, const int* indexes, const uint8_t* cull)
            override;
    // shadowIndexes comes without a capacity too; its size has to be settled from numSilEdges
    // before the call.
    int CreateSilhouetteQuads(int* shadowIndexes, const uint8_t* facing, const hxSilhouetteEdge* silEdges,
            const int numSilEdges) override;
    int CreateCapTriangles(int* shadowIndexes, const uint8_t* facing, const int* indexes, const int
            numIndexes) override;

    void UpSamplePCMTo44kHz(float* dest, const int16_t* pcm, const int numSamples, const int kHz, const int
            numChannels) override;
    // ogg is a pointer to pointers, not one flat array like pcm above, so the two sources are not
    // interchangeable.
    void UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int numSamples, const int kHz,
            const int numChannels) override;
    // The bracketed sizes are not enforced, as array parameters are plain pointers. The compiler
    // accepts a shorter array, so callers must see to it that two values are there, or six in the
    // six-speaker forms.
    void MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int numSamples, const float
            lastV[2], const float currentV[2]) override;
    // Takes no sample count, so a caller cannot ask for a shorter run and has to supply
    // full-length buffers.
    void MixSoundTwoSpeakerMonoDirect(float* mixBuffer, const float* samples) override;
    void MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int numSamples, const float
            lastV[2], const float currentV[2]) override;
    void MixSoundSixSpeakerMono(float* mixBuffer, const float* samples, const int numSamples, const float
            lastV[6], const float currentV[6]) override;
    void MixSoundSixSpeakerMonoDirect(float* mixBuffer, const float* samples) override;
    void MixSoundSixSpeakerStereo(float* mixBuffer, const float* samples, const int numSamples, const float
            lastV[6], const float currentV[6]) override;
    // samples is the destination here, while in the mixing calls above it is the source; mixBuffer
    // is just read.
    void MixedSoundToSamples(int16_t* samples, const float* mixBuffer, const int numSamples) override;
};
