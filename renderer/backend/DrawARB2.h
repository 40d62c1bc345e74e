// The ARB2 draw path: per-light interactions through the interaction vertex and fragment
// programs, with the light, view and texture parameters each interaction needs.
#pragma once

struct hxDrawInteraction;
struct hxDrawSurf;

// Vertex attribute numbers of the interaction programs.
constexpr int ARB2_ATTRIB_TEXCOORD = 8;
constexpr int ARB2_ATTRIB_TANGENT0 = 9;
constexpr int ARB2_ATTRIB_TANGENT1 = 10;
constexpr int ARB2_ATTRIB_NORMAL = 11;

void R_ARB2_Init();
void RB_ARB2_DrawAllLights();
void RB_ARB2_DrawInteractionList(const hxDrawSurf* chain);
void RB_ARB2_T_Interaction(const hxDrawInteraction* din);
