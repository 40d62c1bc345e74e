// The SIMD self test: check routines that time a processor against the generic one on the same
// data and compare their results, the math timing test, and the harness they share.
#pragma once

#include <cstdint>

class hxSIMDProcessor;

// Set by the test command before any check runs and cleared after; the checks only borrow them.
extern hxSIMDProcessor* testedSIMD;
extern hxSIMDProcessor* referenceSIMD;
// Smallest cost of two back-to-back clock reads; subtracted from every printed time.
extern int32_t timerOverhead;

// Prints the label filled to 48 visible columns and "c = ..., clcks = ..." with, when
// referenceClocks is not 0, the share of the reference time the tested processor saves.
void PrintTiming(const char* label, int count, int clocks, int referenceClocks);
void MeasureTimerOverhead();

void CheckMemset();
void CheckMemcpy();

void CheckAdd();
void CheckSub();
void CheckMul();
void CheckDiv();
void CheckMulAdd();
void CheckMulSub();
void CheckDot();
void CheckCompare();
void CheckMinMax();
void CheckClamp();

void CheckMatXMultiplyVecX();
void CheckMatXMultiplyAddVecX();
void CheckMatXTransposeMulVecX();
void CheckMatXTransposeMulAddVecX();
void CheckMatXMultiplyMatX();
void CheckMatXTransMultiplyMatX();
void CheckMatXLowerTriangularSolve();
void CheckMatXLowerTriangularSolveT();
void CheckMatXLDLTFactor();
void CheckBlendJoints();
void CheckConvertJointQuatsToJointMats();
void CheckConvertJointMatsToJointQuats();
void CheckTransformJoints();
void CheckUntransformJoints();

void CheckTransformVerts();
void CheckTracePointCull();
void CheckDecalPointCull();
void CheckOverlayPointCull();
void CheckDeriveTriPlanes();
void CheckDeriveTangents();
void CheckDeriveUnsmoothedTangents();
void CheckNormalizeTangents();
void CheckCreateTextureSpaceLightVectors();
void CheckCreateSpecularTextureCoords();
void CheckCreateShadowCache();
void CheckUpSampling();
void CheckSoundMixing();

// Times the scalar math functions and the quaternion and angle conversions; compares nothing.
void TestMath();
