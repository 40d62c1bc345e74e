// The render system's console variables, declared together in their order, and the render
// console commands that Init registers, with the frame checks and counters that read them.
#include "renderer/backend/RenderCVars.h"
#include "renderer/backend/GuiSurface.h"
#include "renderer/image/ImageCommands.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Completion.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/console/ConsoleLocal.h"
#include "framework/GameBinding.h"
#include "matchmod/Game.h"
#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/session/Session.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLSLStage.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "renderer/world/StaticMemory.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The lexer flags of the material precache lists.
constexpr uint32_t MATERIAL_LIST_LEXER_FLAGS = 0x189C;

namespace {
// The null entry ends the list, since r_renderer receives the bare pointer with no count. The same
// array is also the template argument for its completion, so a name added here becomes both an
// accepted value and a suggestion. It has to stay ahead of r_renderer and keep static storage to
// be usable as that argument.
const char* rendererValues[] = {"best", "arb", "arb2", "nv10", "nv20", "r200", nullptr};
}  // namespace

// These are global objects, so within this file they are constructed from top to bottom before
// main runs. Moving a definition changes that order.
hxCVar r_inhibitFragmentProgram("r_inhibitFragmentProgram", "0", 0x1011, "ignore the fragment program extension");
hxCVar r_glDriver("r_glDriver", "", 0x1010, "\"opengl32\", etc.");
hxCVar r_useLightPortalFlow("r_useLightPortalFlow", "1", 0x1011, "use a more precise area reference determination");
hxCVar r_multiSamples("r_multiSamples", "0", 0xa1012, "number of antialiasing samples");
// The engine sets and clears it itself, also on a connected client: it is no cheat to refuse.
hxCVar r_videoSettingsFailed("r_videoSettingsFailed", "0", 0x1002 | CVF_NOT_CHEAT, "set to 1 after startup if the current video settings failed");
hxCVar r_alphaToCoverage("r_alphaToCoverage", "0", 0x1011, "use alpha to coverage with multisampling");
// The limits 0 to 2 cover the three ratios in the text, so a further ratio needs the upper limit
// raised along with the description.
hxCVar r_aspectRatio("r_aspectRatio", "0", 0xa1012, "aspect ratio of view:\n0 = 4:3\n1 = 16:9\n2 = 16:10", 0.0f, 2.0f);
// No limits are given, because the negative value -1 has a meaning here: it hands the size over to
// r_customWidth and r_customHeight.
hxCVar r_mode("r_mode", "3", 0xa1012, "video mode number");
hxCVar r_displayRefresh("r_displayRefresh", "0", 0x21012, "optional display refresh rate option for vid mode", 0.0f, 200.0f);
hxCVar r_fullscreen("r_fullscreen", "1", 0x21011, "0 = windowed, 1 = full screen");
hxCVar r_customWidth("r_customWidth", "720", 0xa1012, "custom screen width. set r_mode to -1 to activate");
hxCVar r_customHeight("r_customHeight", "486", 0xa1012, "custom screen height. set r_mode to -1 to activate");
hxCVar r_singleTriangle("r_singleTriangle", "0", 0x1011, "only draw a single triangle per primitive");
hxCVar r_checkBounds("r_checkBounds", "0", 0x1011, "compare all surface bounds with precalculated ones");
hxCVar r_convertMD5toMD5W("r_convertMD5toMD5W", "0", 0x1011, "converts all MD5 models to MD5Ws as they are loaded");
hxCVar r_convertStaticToMD5W("r_convertStaticToMD5W", "0", 0x1011, "converts all LWO, ASE and FLT models to MD5Ws as they are loaded");
hxCVar r_convertProcToMD5W("r_convertProcToMD5W", "0", 0x1011, "converts all PROC models to MD5Ws as they are loaded");
hxCVar r_forceConvertMD5W("r_forceConvertMD5W", "0", 0x1011, "forces conversion of MD5s, LWOs, and PROCs to MD5W, obeying r_convert*ToMD5W flags");
hxCVar r_forceDiffuseOnly("r_forceDiffuseOnly", "0", 0x1011, "draw only the diffuse term of interactions");
hxCVar r_lightDetailLevel("r_lightDetailLevel", "9", 0x5014, "current light level-of-detail (lights with a detail level that is greater-or-equal are drawn");
hxCVar r_useNewSkinning("r_useNewSkinning", "1", 0x1011, "use new skinning");
hxCVar r_useFastSkinning("r_useFastSkinning", "0", 0x1011, "use fast skinning with a single weight per vertex");
hxCVar r_useNV20MonoLights("r_useNV20MonoLights", "1", 0x1012, "use pass optimization for mono lights");
hxCVar r_useConstantMaterials("r_useConstantMaterials", "1", 0x1011, "use pre-calculated material registers if possible");
hxCVar r_useTripleTextureARB("r_useTripleTextureARB", "1", 0x1011, "cards with 3+ texture units do a two pass instead of three pass");
hxCVar r_useSilRemap("r_useSilRemap", "1", 0x1011, "consider verts with the same XYZ, but different ST the same for shadows");
hxCVar r_useNodeCommonChildren("r_useNodeCommonChildren", "1", 0x1011, "stop pushing reference bounds early when possible");
hxCVar r_useShadowProjectedCull("r_useShadowProjectedCull", "1", 0x1011, "discard triangles outside light volume before shadowing");
hxCVar r_useShadowVertexProgram("r_useShadowVertexProgram", "1", 0x1011, "do the shadow projection in the vertex program on capable cards");
hxCVar r_useShadowSurfaceScissor("r_useShadowSurfaceScissor", "1", 0x1011, "scissor shadows by the scissor rect of the interaction surfaces");
hxCVar r_useTurboShadow("r_useTurboShadow", "1", 0x1011, "use the infinite projection with W technique for dynamic shadows");
hxCVar r_useTwoSidedStencil("r_useTwoSidedStencil", "1", 0x1011, "do stencil shadows in one pass with different ops on each side");
hxCVar r_deriveBiTangents("r_deriveBiTangents", "0", 0x1011, "derive bitangents from the normal and first tangent");
hxCVar r_useDeferredTangents("r_useDeferredTangents", "1", 0x1011, "defer tangents calculations after deform");
hxCVar r_useCachedDynamicModels("r_useCachedDynamicModels", "1", 0x1011, "cache snapshots of dynamic models");
// The float limits and the integer completion range are two separate arguments. They have to be
// changed together, or the console would suggest values that the limits exclude.
hxCVar r_useVertexBuffers("r_useVertexBuffers", "1", 0x1012, "use ARB_vertex_buffer_object for vertexes", 0.0f, 1.0f, CompleteIntegerRange<0, 1>);
hxCVar r_useIndexBuffers("r_useIndexBuffers", "0", 0x21012, "use ARB_vertex_buffer_object for indexes", 0.0f, 1.0f, CompleteIntegerRange<0, 1>);
hxCVar r_useStateCaching("r_useStateCaching", "1", 0x1011, "avoid redundant state changes in GL_*() calls");
hxCVar r_useInfiniteFarZ("r_useInfiniteFarZ", "1", 0x1011, "use the no-far-clip-plane trick");
// The lower limit keeps the near plane above zero. With a distance of 0 a perspective projection
// maps points at different depths to one depth value, and the depth test can no longer order them.
hxCVar r_znear("r_znear", "3", 0x1014, "near Z clip plane distance", 0.001f, 200.0f);
hxCVar r_ignoreGLErrors("r_ignoreGLErrors", "1", 0x1011, "ignore GL errors");
hxCVar r_finish("r_finish", "0", 0x1011, "force a call to glFinish() every frame");
// A change here or to r_brightness is picked up through the modified flag in R_CheckCvars, which
// then sets the colour mappings once for both.
hxCVar r_gamma("r_gamma", "1", 0xa1014, "changes gamma tables", 0.5f, 3.0f);
hxCVar r_brightness("r_brightness", "1.2", 0xa1014, "changes gamma tables", 0.5f, 2.0f);
// The array limits the value to the listed names, and the template argument offers the same names
// for completion.
hxCVar r_renderer("r_renderer", "best", 0x21010, "hardware specific renderer path to use", rendererValues,
                  CompleteStringList<rendererValues>);
hxCVar r_jitter("r_jitter", "0", 0x1011, "randomly subpixel jitter the projection matrix");
hxCVar r_skipSuppress("r_skipSuppress", "0", 0x1011, "ignore the per-view suppressions");
hxCVar r_skipPostProcess("r_skipPostProcess", "0", 0x1011, "skip all post-process renderings");
hxCVar r_skipLightScale("r_skipLightScale", "0", 0x1011, "don't do any post-interaction light scaling, makes things dim on low-dynamic range cards");
hxCVar r_skipInteractions("r_skipInteractions", "0", 0x1011, "skip all light/surface interaction drawing");
hxCVar r_skipDynamicTextures("r_skipDynamicTextures", "0", 0x1011, "don't dynamically create textures");
hxCVar r_skipCopyTexture("r_skipCopyTexture", "0", 0x1011, "do all rendering, but don't actually copyTexSubImage2D");
hxCVar r_skipBackEnd("r_skipBackEnd", "0", 0x1011, "don't draw anything");
hxCVar r_skipRender("r_skipRender", "0", 0x1011, "skip 3D rendering, but pass 2D");
hxCVar r_skipRenderContext("r_skipRenderContext", "0", 0x1011, "NULL the rendering context during backend 3D rendering");
hxCVar r_skipTranslucent("r_skipTranslucent", "0", 0x1011, "skip the translucent interaction rendering");
hxCVar r_skipAmbient("r_skipAmbient", "0", 0x1011, "bypasses all non-interaction drawing");
hxCVar r_skipNewAmbient("r_skipNewAmbient", "0", 0x23011, "bypasses all vertex/fragment program ambient drawing");
hxCVar r_skipBlendLights("r_skipBlendLights", "0", 0x1011, "skip all blend lights");
hxCVar r_skipFogLights("r_skipFogLights", "0", 0x1011, "skip all fog lights");
hxCVar r_skipDeforms("r_skipDeforms", "0", 0x1011, "leave all deform materials in their original state");
hxCVar r_skipFrontEnd("r_skipFrontEnd", "0", 0x1011, "bypasses all front end work, but 2D gui rendering still draws");
hxCVar r_skipUpdates("r_skipUpdates", "0", 0x1011, "1 = don't accept any entity or light updates, making everything static");
hxCVar r_skipOverlays("r_skipOverlays", "0", 0x1011, "skip overlay surfaces");
hxCVar r_skipSpecular("r_skipSpecular", "0", 0x23011, "use black for specular1");
hxCVar r_skipBump("r_skipBump", "0", 0x21011, "uses a flat surface instead of the bump map");
hxCVar r_skipDiffuse("r_skipDiffuse", "0", 0x1011, "use black for diffuse");
hxCVar r_skipROQ("r_skipROQ", "0", 0x1011, "skip ROQ decoding");
hxCVar r_skipDownsize("r_skipDownsize", "0", 0x1011, "skip the down-sizing of images");
// R_CheckCvars acts when this variable is modified. A nonzero value switches on the effect of that
// number and sends one parameter with it; the header gives 1 to the depth blur and 2 to the light
// sprites. Zero clears the effects.
hxCVar r_testSpecialEffect("r_testSpecialEffect", "0", 0x1012, "enables a special effect");
// A change to this index or to the value below does nothing by itself, because R_CheckCvars
// watches the modified flag of r_testSpecialEffect alone. Set these two first, then the effect.
hxCVar r_testSpecialEffectParm("r_testSpecialEffectParm", "0", 0x1012, "parameter index for special effect");
hxCVar r_testSpecialEffectParmValue("r_testSpecialEffectParmValue", "0", 0x1014, "parameter value for special effect");
hxCVar r_allowSMP("r_allowSMP", "1", 0x10501a, "Will be set to true if smp is allowed for this processor");
hxCVar r_useSMP("r_useSMP", "0", 0xa501a, "Turn SMP on and off");
hxCVar r_ignore("r_ignore", "0", 0x1010, "used for random debugging without defining new vars");
hxCVar r_ignore2("r_ignore2", "0", 0x1010, "used for random debugging without defining new vars");
hxCVar r_usePreciseTriangleInteractions("r_usePreciseTriangleInteractions", "0", 0x1011, "1 = do winding clipping to determine if each ambiguous tri should be lit");
hxCVar r_useCulling("r_useCulling", "2", 0x1012, "0 = none, 1 = sphere, 2 = sphere + box", 0.0f, 2.0f);
hxCVar r_useLightCulling("r_useLightCulling", "3", 0x1012, "0 = none, 1 = box, 2 = exact clip of polyhedron faces, 3 = also areas", 0.0f, 3.0f);
hxCVar r_useLightScissors("r_useLightScissors", "1", 0x1011, "1 = use custom scissor rectangle for each light");
hxCVar r_useClippedLightScissors("r_useClippedLightScissors", "1", 0x1012, "0 = full screen when near clipped, 1 = exact when near clipped, 2 = exact always", 0.0f, 2.0f);
hxCVar r_useEntityCulling("r_useEntityCulling", "1", 0x1011, "0 = none, 1 = box");
hxCVar r_useEntityScissors("r_useEntityScissors", "0", 0x1011, "1 = use custom scissor rectangle for each entity");
hxCVar r_useInteractionCulling("r_useInteractionCulling", "1", 0x1011, "1 = cull interactions");
// Zero and the negative values all mean no scissors, so a mode can be turned off by flipping its
// sign and turned on again without remembering which one it was. The completion range has to
// follow the limits, -2 to 2.
hxCVar r_useInteractionScissors("r_useInteractionScissors", "2", 0x1012, "1 = use a custom scissor rectangle for each shadow interaction, 2 = also crop using portal scissors, -2, -1, 0 = no scissors", -2.0f, 2.0f, CompleteIntegerRange<-2, 2>);
hxCVar r_useShadowCulling("r_useShadowCulling", "1", 0x1011, "try to cull shadows from partially visible lights");
hxCVar r_useFrustumFarDistance("r_useFrustumFarDistance", "0", 0x1014, "if != 0 force the view frustum far distance to this distance");
// The value can be one number or three in a single string, so a reader has to look at the text and
// not just at its integer value.
hxCVar r_clear("r_clear", "2", 0x1010, "force screen clear every frame, 1 = purple, 2 = black, 'r g b' = custom");
hxCVar r_offsetfactor("r_offsetfactor", "0", 0x1014, "polygon offset parameter");
hxCVar r_offsetunits("r_offsetunits", "-600", 0x1014, "polygon offset parameter");
hxCVar r_shadowPolygonOffset("r_shadowPolygonOffset", "-1", 0x1014, "bias value added to depth test for stencil shadow drawing");
hxCVar r_shadowPolygonFactor("r_shadowPolygonFactor", "0", 0x1014, "scale value for stencil shadow drawing");
hxCVar r_frontBuffer("r_frontBuffer", "0", 0x1011, "draw to front buffer for debugging");
hxCVar r_skipSubviews("r_skipSubviews", "0", 0x1012, "1 = don't render any gui elements on surfaces");
hxCVar r_skipGuiShaders("r_skipGuiShaders", "0", 0x1012, "1 = skip all gui elements on surfaces, 2 = skip drawing but still handle events, 3 = draw but skip events", 0.0f, 3.0f);
hxCVar r_subviewOnly("r_subviewOnly", "0", 0x1011, "1 = don't render main view, allowing subviews to be debugged");
hxCVar r_shadows("r_shadows", "1", 0x21011, "enable shadows");
hxCVar r_testARBProgram("r_testARBProgram", "0", 0x1011, "experiment with vertex/fragment programs");
hxCVar r_testGamma("r_testGamma", "0", 0x1014, "if > 0 draw a grid pattern to test gamma levels", 0.0f, 195.0f);
hxCVar r_testGammaBias("r_testGammaBias", "0", 0x1014, "if > 0 draw a grid pattern to test gamma levels");
hxCVar r_testStepGamma("r_testStepGamma", "0", 0x1014, "if > 0 draw a grid pattern to test gamma levels");
hxCVar r_lightScale("r_lightScale", "2", 0x1014, "all light intensities are multiplied by this");
hxCVar r_lightSourceRadius("r_lightSourceRadius", "0", 0x1014, "for soft-shadow sampling");
hxCVar r_flareSize("r_flareSize", "1", 0x1014, "scale the flare deforms from the material def");
hxCVar r_useSimpleInteraction("r_useSimpleInteraction", "0", 0x1011, "use the simple interaction program");
hxCVar r_usePenumbraMapShadows("r_usePenumbraMapShadows", "0", 0x1011, "use penumbra map shadows");
hxCVar r_shadowMapDepthBias("r_shadowMapDepthBias", "0", 0x1014, "depth bias of shadow maps");
hxCVar r_shadowMapSlopeScaleBias("r_shadowMapSlopeScaleBias", "0", 0x1014, "slope scale bias of shadow maps");
hxCVar r_penumbraMapDepthBias("r_penumbraMapDepthBias", "0", 0x1014, "depth bias of penumbra maps");
hxCVar r_useExternalShadows("r_useExternalShadows", "1", 0x1012, "1 = skip drawing caps when outside the light volume, 2 = force to no caps for testing", 0.0f, 2.0f);
hxCVar r_useOptimizedShadows("r_useOptimizedShadows", "1", 0x1011, "use the dmap generated static shadow volumes");
hxCVar r_useScissor("r_useScissor", "1", 0x1011, "scissor clip as portals and lights are processed");
hxCVar r_useCombinerDisplayLists("r_useCombinerDisplayLists", "1", 0x5011, "put all nvidia register combiner programming in display lists");
hxCVar r_useDepthBoundsTest("r_useDepthBoundsTest", "1", 0x21011, "use depth bounds test to reduce shadow fill");
// The sizeUp and sizeDown commands move this in steps of ten and hold their results between 10 and
// 100. No limits are given here, so a value typed at the console can lie outside that span.
hxCVar r_screenFraction("r_screenFraction", "100", 0x1012, "for testing fill rate, the resolution of the entire screen can be changed");
hxCVar r_demonstrateBug("r_demonstrateBug", "0", 0x1011, "used during development to show IHV's their problems");
hxCVar r_usePortals("r_usePortals", "1", 0x1011, " 1 = use portals to perform area culling, otherwise draw everything");
// Zero is a usable index, so the value that suppresses nothing is -1. The same holds for the
// entity and surface variables that follow.
hxCVar r_singleLight("r_singleLight", "-1", 0x1012, "suppress all but one light");
hxCVar r_singleEntity("r_singleEntity", "-1", 0x1012, "suppress all but one entity");
hxCVar r_singleSurface("r_singleSurface", "-1", 0x1012, "suppress all but one surface on each entity");
hxCVar r_singleArea("r_singleArea", "0", 0x1011, "only draw the portal area the view is actually in");
hxCVar r_forceLoadImages("r_forceLoadImages", "0", 0x21011, "draw all images to screen after registration");
hxCVar r_orderIndexes("r_orderIndexes", "1", 0x1011, "perform index reorganization to optimize vertex use");
hxCVar r_lightAllBackFaces("r_lightAllBackFaces", "0", 0x1011, "light all the back faces, even when they would be shadowed");
hxCVar r_showPortals("r_showPortals", "0", 0x1011, "draw portal outlines in color based on passed / not passed");
hxCVar r_showUnsmoothedTangents("r_showUnsmoothedTangents", "0", 0x1011, "if 1, put all nvidia register combiner programming in display lists");
hxCVar r_showSilhouette("r_showSilhouette", "0", 0x1011, "highlight edges that are casting shadow planes");
hxCVar r_showVertexColor("r_showVertexColor", "0", 0x1011, "draws all triangles with the solid vertex color");
hxCVar r_showUpdates("r_showUpdates", "0", 0x1011, "report entity and light updates and ref counts");
hxCVar r_showDemo("r_showDemo", "0", 0x1012, "report reads and writes to the demo file");
// This is one of the report switches that R_PerformanceCounters reads. They are independent of one
// another, and each one set adds its own printed line per call.
hxCVar r_showDynamic("r_showDynamic", "0", 0x1011, "report stats on dynamic surface generation");
hxCVar r_showLightScale("r_showLightScale", "0", 0x1011, "report the scale factor applied to drawing for overbrights");
hxCVar r_showRenderTrace("r_showRenderTrace", "0", 0x1011, "report the number of render polys that were trace tested in the current draw frame");
hxCVar r_showDefs("r_showDefs", "0", 0x1011, "report the number of modeDefs and lightDefs in view");
hxCVar r_showTrace("r_showTrace", "0", 0x1012, "show the intersection of an eye trace with the world");
hxCVar r_showIntensity("r_showIntensity", "0", 0x1011, "draw the screen colors based on intensity, red = 0, green = 128, blue = 255");
hxCVar r_showImages("r_showImages", "0", 0x1012, "1 = show all images instead of rendering, 2 = show in proportional size", 0.0f, 2.0f);
hxCVar r_showSmp("r_showSmp", "0", 0x1011, "show which end (front or back) is blocking");
// The levels add up: each higher value keeps what the lower ones show and draws more on top.
hxCVar r_showLights("r_showLights", "0", 0x1012, "1 = just print volumes numbers, highlighting ones covering the view, 2 = also draw planes of each volume, 3 = also draw edges of each volume", 0.0f, 3.0f);
hxCVar r_showShadows("r_showShadows", "0", 0x1012, "1 = visualize the stencil shadow volumes, 2 = draw filled in", 0.0f, 3.0f);
hxCVar r_showShadowCount("r_showShadowCount", "0", 0x1012, "colors screen based on shadow volume depth complexity, >= 2 = print overdraw count based on stencil index values, 3 = only show turboshadows, 4 = only show static shadows", 0.0f, 4.0f, CompleteIntegerRange<0, 4>);
hxCVar r_showLightScissors("r_showLightScissors", "0", 0x1011, "show light scissor rectangles");
hxCVar r_showEntityScissors("r_showEntityScissors", "0", 0x1011, "show entity scissor rectangles");
hxCVar r_showInteractionFrustums("r_showInteractionFrustums", "0", 0x1012, "1 = show a frustum for each interaction, 2 = also draw lines to light origin, 3 = also draw entity bbox", 0.0f, 3.0f);
hxCVar r_showInteractionScissors("r_showInteractionScissors", "0", 0x1012, "1 = show screen rectangle which contains the interaction frustum, 2 = also draw construction lines", 0.0f, 2.0f);
hxCVar r_showLightCount("r_showLightCount", "0", 0x1012, "1 = colors surfaces based on light count, 2 = also count everything through walls, 3 = also print overdraw", 0.0f, 3.0f);
hxCVar r_showViewEntitys("r_showViewEntitys", "0", 0x1011, "1 = displays the bounding boxes of all view models, 2 = print index numbers");
hxCVar r_showTris("r_showTris", "0", 0x1012, "enables wireframe rendering of the world, 1 = only draw visible ones, 2 = draw all front facing, 3 = draw all", 0.0f, 3.0f);
hxCVar r_showDebugGraph("r_showDebugGraph", "0", 0x5011, "");
hxCVar r_showSurfaceInfo("r_showSurfaceInfo", "0", 0x1012, "show surface material name under crosshair");
hxCVar r_showBatchSize("r_showBatchSize", "0", 0x1012, "1 = draws batch size, 2 = limits batch size");
hxCVar r_limitBatchSize("r_limitBatchSize", "0", 0x1012, "culls batches to the renderer that are of this size or less");
hxCVar r_showNormals("r_showNormals", "0", 0x1014, "draws wireframe normals");
hxCVar r_showMemory("r_showMemory", "0", 0x1011, "print frame memory utilization");
hxCVar r_showCull("r_showCull", "0", 0x1011, "report sphere and box culling stats");
hxCVar r_showInteractions("r_showInteractions", "0", 0x1011, "report interaction generation activity");
hxCVar r_showDepth("r_showDepth", "0", 0x1011, "display the contents of the depth buffer and the depth range");
hxCVar r_showSurfaces("r_showSurfaces", "0", 0x1011, "report surface/light/shadow counts");
// R_PerformanceCounters prints a short summary for 1 and a denser line with total and reduced
// counts for 2 and above. Zero and negative values print neither.
hxCVar r_showPrimitives("r_showPrimitives", "0", 0x1012, "report drawsurf/index/vertex counts");
hxCVar r_showEdges("r_showEdges", "0", 0x1011, "draw the sil edges");
hxCVar r_showTexturePolarity("r_showTexturePolarity", "0", 0x1011, "shade triangles by texture area polarity");
hxCVar r_showTangentSpace("r_showTangentSpace", "0", 0x1012, "shade triangles by tangent space, 1 = use 1st tangent vector, 2 = use 2nd tangent vector, 3 = use normal vector", 0.0f, 3.0f);
hxCVar r_showTriangleTangents("r_showTriangleTangents", "0", 0x1012, "draw the tangents of each triangle");
hxCVar r_showDominantTri("r_showDominantTri", "0", 0x1011, "draw lines from vertexes to center of dominant triangles");
hxCVar r_showAlloc("r_showAlloc", "0", 0x1011, "report alloc/free counts");
hxCVar r_showTextureVectors("r_showTextureVectors", "0", 0x1014, " if > 0 draw each triangles texture (tangent) vectors");
hxCVar r_showOverDraw("r_showOverDraw", "0", 0x1012, "1 = geometry overdraw, 2 = light interaction overdraw, 3 = geometry and light interaction overdraw", 0.0f, 3.0f);
// The default is also the lower limit, so the variable can make the spheres finer but not coarser.
hxCVar r_debugSphereSubdivision("r_debugSphereSubdivision", "2", 0x1012,
                                "amount of subdivision for debug spheres - 2 = quick, 4 = spherical", 2.0f, 5.0f);
hxCVar r_showSafeArea("r_showSafeArea", "0", 0x1012, "shows the safe area borders", 0.0f, 1.0f, CompleteIntegerRange<0, 1>);
hxCVar r_lockSurfaces("r_lockSurfaces", "0", 0x1011, "allow moving the view point without changing the composition of the scene, including culling");
hxCVar r_useEntityCallbacks("r_useEntityCallbacks", "1", 0x1011, "if 0, issue the callback immediately at update time, rather than defering");
namespace {
// The game module declares its own handle of this name, with the same default and range.
hxCVar r_showSkel("r_showSkel", "0", 0x1012,
                  "draw the skeleton when model animates, 1 = draw model with skeleton, 2 = draw skeleton only, 3 = draw joints only",
                  0.0f, 3.0f, CompleteIntegerRange<0, 3>);
}  // namespace
hxCVar r_drawBoundInfo("r_drawBoundInfo", "0", 0x1011, "Draws corner coords and length dims on bounding boxes");
hxCVar r_jointNameScale("r_jointNameScale", "0.02", 0x1014, "size of joint names when r_showskel is set to 1");
hxCVar r_jointNameOffset("r_jointNameOffset", "0.5", 0x1014, "offset of joint names when r_showskel is set to 1");
hxCVar r_debugLineDepthTest("r_debugLineDepthTest", "0", 0x21011, "perform depth test on debug lines");
hxCVar r_debugLineWidth("r_debugLineWidth", "1", 0x21012, "width of debug lines");
// The step divides the full turn of 360 degrees: 120 gives three lines around the cone, 40 gives
// nine. The default is the coarsest step the limits allow.
hxCVar r_debugArrowStep("r_debugArrowStep", "120", 0x21012, "step size of arrow cone line rotation in degrees", 0.0f, 120.0f);
hxCVar r_debugPolygonFilled("r_debugPolygonFilled", "1", 0x1011, "draw a filled polygon");
hxCVar r_materialOverride("r_materialOverride", "", 0x1010, "overrides all materials");
hxCVar r_debugRenderToTexture("r_debugRenderToTexture", "0", 0x1012, "report the render-to-texture counts of every command list");
// Read only: the renderer reports its choice here, which a connected client must be able to do.
hxCVar r_actualRenderer("r_actualRenderer", "best", 0x91010, "the actual renderer used");
hxCVar r_test("r_test", "0", 0x1014, "test of the moment");
hxCVar r_skipDecals("r_skipDecals", "0", 0x1011, "skip decal surfaces");
hxCVar r_suppressMultipleUpdates("r_suppressMultipleUpdates", "1", 0x1011, "optimised def updates");
hxCVar r_inhibitNativePowerOfTwo("r_inhibitNativePowerOfTwo", "1", 0x1011, "Ignore the native power of two extension");
hxCVar r_lod_shadows("r_lod_shadows", "0", 0x21011, "level of detail for shadows");
hxCVar r_lod_entities("r_lod_entities", "0", 0x21011, "level of detail for entities");
hxCVar r_lod_shadows_percent("r_lod_shadows_percent", "0.5", 0x21014, "screen fraction below which shadows are dropped");
hxCVar r_lod_entities_percent("r_lod_entities_percent", "0.5", 0x21014, "screen fraction below which entities are dropped");
hxCVar r_lod_animations_distance("r_lod_animations_distance", "0.0", 0x21014, "The distance to begin LODing animations at.");
// The unit is seconds between animated frames, so the default of 0.1 comes to about ten updates a
// second.
hxCVar r_lod_animations_wait("r_lod_animations_wait", "0.1", 0x21014, "How much to wait before animating the next frame (in seconds).");
hxCVar r_lod_animations_coverage("r_lod_animations_coverage", "0.05", 0x21014, "How much of the screen an entity must take up in order to be LODed.");
hxCVar r_showOverdrawMax("r_showOverdrawMax", "10", 0x1012, "the overdraw count shown at full colour");
hxCVar r_showOverdrawDivisor("r_showOverdrawDivisor", "1", 0x1014, "divides the overdraw count");
hxCVar r_showUnweld("r_showUnweld", "0", 0x1012, "show the unwelded vertexes");
hxCVar r_showLightPortals("r_showLightPortals", "0", 0x1011, "show the light portals");
hxCVar r_showEditorImages("r_showEditorImages", "0", 0x1011, "show the editor images");
hxCVar r_showHitImages("r_showHitImages", "0", 0x1012, "show the hit images");
hxCVar r_skipTextures("r_skipTextures", "0", 0x1000, "fixme");
hxCVar r_portalsDistanceCull("r_portalsDistanceCull", "0", 0x1014, "portals beyond this distance are culled, 0 = none");
hxCVar r_videoCard("r_videoCard", "", 0x89008, "holds info about the installed video card");
hxCVar r_trackTextureUsage("r_trackTextureUsage", "0", 0x1011, "Track usage of textures during cinematics");
// Zero doubles as the off switch, so the usable intensities start just above it.
hxCVar r_forceAmbient("r_forceAmbient", "0", 0x25014, "Force a single ambient light throughout the level if > 0 (intensity 0..1)");
hxCVar r_skipSky("r_skipSky", "0", 0x1011, "skip the sky");

// ---- commands ------------------------------------------------------------------------------

namespace {

// Adds ten and cuts the result off at 100, so 95 becomes 100 and a full view stays as it is.
void R_SizeUp_f(const hxCmdArgs&) {
    r_screenFraction.SetInteger(std::min(r_screenFraction.IntegerValue() + 10, 100));
}

// Takes ten off but does not go below 10: 25 becomes 15, and 19 becomes 10. A value already under
// 10, which can be typed at the console, is raised to 10.
void R_SizeDown_f(const hxCmdArgs&) {
    const int fraction = r_screenFraction.IntegerValue();
    r_screenFraction.SetInteger(fraction >= 20 ? fraction - 10 : 10);
}

// Prints the name, redraws the screen and then touches the GUI. The session and the GUI manager
// are tested separately, so the command still does its other half when one of them does not exist.
void R_TouchGui_f(const hxCmdArgs& args) {
    const char* name = args.Argv(1);
    // The first character is read without a null test, so this relies on Argv giving a string even
    // when the argument was left out.
    if (name[0] == '\0') {
        hxLib::commonService->Printf("USAGE: touchGui <guiName>\n");
        return;
    }
    hxLib::commonService->Printf("touchGui %s\n", name);
    if (session != nullptr) session->RefreshScreen(true);
    if (uiManager != nullptr) uiManager->TouchGui(name);
}

// The wrappers here fit functions without parameters to the signature AddCommand expects, and drop
// the command arguments.
void R_GfxInfo_f(const hxCmdArgs&) { R_PrintGfxInfo(); }
void R_ReloadARBPrograms_f(const hxCmdArgs&) { R_ReloadARBPrograms(); }

void R_ListModes_f(const hxCmdArgs&) { R_ListModes(); }

// Reads the source file of every image referenced by the level that comes from a file and
// names each one whose pixels match an earlier one's.
void R_ReportImageDuplication_f(const hxCmdArgs&) {
    hxLib::commonService->Printf("Images with duplicated contents:\n");
    // Holds the decoded pixels of one image together with the size needed to compare them. The
    // pixel block belongs to this command until the release loop at the end; the image pointer is
    // just borrowed from the image manager.
    struct hxLoadedImage {
        const hxImage* image;
        uint8_t* pixels;
        int width, height;
    };
    std::vector<hxLoadedImage> loaded;
    int collisions = 0;
    // Without an image manager the count is zero, so the command still prints its heading and then
    // "0 / 0 collisions".
    const int count = imageManager != nullptr ? imageManager->NumImages() : 0;
    for (int i = 0; i < count; i++) {
        const hxImage* image = imageManager->ImageAt(i);
        // Images made by a generator have no source file to read, and the comparison below handles
        // a single flat picture, so cube maps are left out as well.
        if (image == nullptr || !image->referencedThisLevel || image->generator != nullptr ||
            image->cubeMapKind != CF_2D) {
            continue;
        }
        uint8_t* pixels = nullptr;
        int width = 0, height = 0;
        R_TryLoadImagePixels(image->name.Text(), &pixels, &width, &height, nullptr);
        // An image whose file gives no pixels is skipped and does not enter the total printed at
        // the end.
        if (pixels == nullptr) continue;
        // Four bytes are counted per pixel. The factors are widened before the multiplication
        // because int would overflow for large images: 32768 by 32768 by 4 is 4294967296.
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
        for (const hxLoadedImage& other : loaded) {
            // The sizes have to match before memcmp runs, since the byte count is that of the new
            // image and would overrun a smaller earlier one. It also keeps a 64 by 256 image from
            // matching a 128 by 128 one with the same bytes.
            if (other.width == width && other.height == height && std::memcmp(other.pixels, pixels, bytes) == 0) {
                hxLib::commonService->Printf("%s == %s\n", image->name.Text(), other.image->name.Text());
                collisions++;
                // Stopping at the first match counts an image at most once. Three identical images
                // A, B and C give "B == A" and "C == A", so two collisions and not three.
                break;
            }
        }
        // A duplicate is stored too, so that its pixels are released below. The pixels of the
        // whole set stay in memory until then, because a later image may match an early one.
        loaded.push_back({image, pixels, width, height});
    }
    // The second number is how many images were loaded and compared, not how many the image
    // manager holds.
    hxLib::commonService->Printf("%i / %i collisions\n", collisions, static_cast<int>(loaded.size()));
    // The release has to wait until the comparisons are over, as they read the stored blocks.
    for (const hxLoadedImage& l : loaded) R_StaticRelease(l.pixels);
}

// Collects the declared materials and leaves filtering, sorting and writing to
// R_ReportSurfaceAreas. Without a declaration manager the list is empty and the report is still
// run.
void R_ReportSurfaceAreas_f(const hxCmdArgs&) {
    std::vector<const hxMaterial*> materials;
    // The type count is checked first, so that DECL_MATERIAL is known to be a registered type
    // before its declarations are counted.
    if (declManager != nullptr && declManager->GetNumDeclTypes() > DECL_MATERIAL) {
        // Unparsed ones are taken as they are: a material no model completed has no area.
        for (int i = 0; i < declManager->GetNumDecls(DECL_MATERIAL); i++) {
            // The cast is sound because the index runs over the material type alone. The pointers
            // stay owned by the declaration manager.
            materials.push_back(static_cast<const hxMaterial*>(declManager->DeclByIndex(DECL_MATERIAL, i, false)));
        }
    }
    R_ReportSurfaceAreas(materials);
}

// The two words may come in either order and in any letter case, and a word that is neither is
// ignored. The loop starts at 1 because argument 0 is the command name.
void R_VidRestart_f(const hxCmdArgs& args) {
    bool partial = false;
    bool windowed = false;
    for (int i = 1; i < args.Argc(); i++) {
        if (hxStr::CompareNoCase(args.Argv(i), "partial") == 0) partial = true;
        else if (hxStr::CompareNoCase(args.Argv(i), "windowed") == 0) windowed = true;
    }
    R_VidRestart(partial, windowed);
}

}  // namespace

// Needs the command system to exist and does nothing without it. Some commands are added by helper
// functions of other modules, called in between, so the list here is not complete by itself.
void R_RegisterRenderCommands() {
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("sizeUp", R_SizeUp_f, CMDFLAG_RENDERER, "makes the rendered view larger");
    cmdSystem->AddCommand("sizeDown", R_SizeDown_f, CMDFLAG_RENDERER, "makes the rendered view smaller");
    cmdSystem->AddCommand("touchGui", R_TouchGui_f, CMDFLAG_RENDERER, "touches a gui");
    R_RegisterTestImageCommands();
    R_AddMegaTextureCommand();
    cmdSystem->AddCommand("gfxInfo", R_GfxInfo_f, CMDFLAG_RENDERER, "show graphics info");
    // Among the commands added directly in this function, this is the one that also carries the
    // cheat flag, because it changes the lights of the running world.
    cmdSystem->AddCommand("modulateLights", R_ModulateLights, CMDFLAG_CHEAT | CMDFLAG_RENDERER,
                          "modifies shader parms on all lights");
    cmdSystem->AddCommand("reloadARBprograms", R_ReloadARBPrograms_f, CMDFLAG_RENDERER, "reloads ARB programs");
    // The lambda captures nothing and so converts to a plain function pointer; it drops the
    // arguments that R_ReloadShaders does not take.
    cmdSystem->AddCommand("reloadShaders", [](const hxCmdArgs&) { R_ReloadShaders(); }, CMDFLAG_RENDERER,
                          "reloads the hardware shader programs");
    cmdSystem->AddCommand("vid_restart", R_VidRestart_f, CMDFLAG_RENDERER, "restarts renderSystem");
    cmdSystem->AddCommand("listRenderEntityDefs", R_ListRenderEntityDefs, CMDFLAG_RENDERER, "lists the entity defs");
    cmdSystem->AddCommand("listRenderLightDefs", R_ListRenderLightDefs, CMDFLAG_RENDERER, "lists the light defs");
    cmdSystem->AddCommand("listRenderEffectDefs", R_ListRenderEffectDefs, CMDFLAG_RENDERER, "lists the effect defs");
    cmdSystem->AddCommand("listModes", R_ListModes_f, CMDFLAG_RENDERER, "lists all video modes");
    cmdSystem->AddCommand("reloadSurface", R_ReloadSurface, CMDFLAG_RENDERER,
                          "reloads the decl and images for selected surface");
    cmdSystem->AddCommand("reportSurfaceAreas", R_ReportSurfaceAreas_f, CMDFLAG_RENDERER,
                          "lists all used materials sorted by surface area");
    cmdSystem->AddCommand("reportImageDuplication", R_ReportImageDuplication_f, CMDFLAG_RENDERER,
                          "checks all referenced images for duplications");
    cmdSystem->AddCommand("regenerateWorld", R_RegenerateWorld, CMDFLAG_RENDERER, "regenerates all interactions");
    R_RegisterScreenshotCommands();
    R_RegisterGuiCommands();
}

// Builds its own list of totals from the materials passed in, drops what is not level art, sorts
// the rest and writes it as one text. The materials are read and not changed, and null entries are
// allowed.
void R_ReportSurfaceAreas(const std::vector<const hxMaterial*>& materials) {
    // A copy of the figures the sort and the output need, so that the comparison does not ask the
    // material for them again.
    struct hxMaterialArea {
        const hxMaterial* material;
        double area;
        int count;
    };
    std::vector<hxMaterialArea> totals;
    for (const hxMaterial* material : materials) {
        // A count of zero means no surface added its area to this material, so it would show up as
        // an empty row.
        if (material == nullptr || material->GetSurfaceAreaCount() == 0) continue;
        totals.push_back({material, static_cast<double>(material->GetSurfaceArea()), material->GetSurfaceAreaCount()});
    }
    // Effects and GUI surfaces are not level art.
    std::erase_if(totals, [](const hxMaterialArea& t) {
        // The limits 11 and 8 are the lengths of the two prefixes, so this compares just the start
        // of the name and ignores case. Neither prefix ends in a slash, so a name such as
        // "gfx/guis2/x" is dropped too. A changed prefix needs its length changed with it.
        return hxStr::CompareNoCaseLimited(t.material->GetName(), "gfx/effects", 11) == 0 ||
               hxStr::CompareNoCaseLimited(t.material->GetName(), "gfx/guis", 8) == 0;
    });
    // Largest area first, then the higher count, then the name. std::sort does not keep the order
    // of equal elements, so the name is what makes two reports of the same level come out alike
    // and easy to compare.
    std::sort(totals.begin(), totals.end(), [](const hxMaterialArea& x, const hxMaterialArea& y) {
        // Testing for a difference first keeps this a strict ordering: equal areas fall through to
        // the next key, and an element does not sort before itself.
        if (x.area != y.area) return x.area > y.area;
        if (x.count != y.count) return x.count > y.count;
        return hxStr::Compare(x.material->GetName(), y.material->GetName()) < 0;
    });
    hxStr text;
    for (const hxMaterialArea& t : totals) {
        // The area and the count are padded to eight characters so the columns line up. An area of
        // 1234.5 is written as 1234.50 with one space before it.
        text.AppendText(FormatTemp("%8.2f %8d %s\n", t.area, t.count, t.material->GetName()));
    }
    if (hxLib::fileService != nullptr) {
        // The text goes out in a single call after the loop, under the save path, and the call is
        // made even when no material was left in the list.
        hxLib::fileService->WriteFile("maps/MaterialSurfaceArea.txt", text.Text(), text.Length(), "fs_savepath");
    }
    hxLib::commonService->Printf("Dumped cumulative surface areas to maps/MaterialSurfaceArea.txt\n");
}

// ---- per-frame checks ----------------------------------------------------------------------

namespace {

// Every material a list names is found now, so the first frames that draw it do not parse it.
void R_PrecacheMaterialList(const char* fileName) {
    // Both services are needed, one to read the list and one to look the names up. Without either
    // of them nothing is precached and nothing is reported.
    if (declManager == nullptr || hxLib::fileService == nullptr) return;
    // Null buffers ask for the file's presence without loading it. A negative result means there
    // is no such list, which is allowed, so the function leaves before the lexer is given the
    // name.
    if (hxLib::fileService->ReadFile(fileName, nullptr, nullptr) < 0) return;
    hxLexer src(MATERIAL_LIST_LEXER_FLAGS);
    if (!src.LoadFile(fileName)) return;
    hxToken token;
    while (src.ReadToken(&token)) declManager->FindMaterial(token.Text(), true);
}

}  // namespace

// Sets the materials the renderer keeps at hand and loads the precache lists. The default material
// comes first because the GUI models cleared at the end depend on it.
void R_InitMaterials() {
    // The GUI model's first surface takes this material; without declarations it stays null.
    tr.defaultMaterial = declManager != nullptr ? declManager->FindMaterial("_default", false) : nullptr;
    // The lookup above passes false so that a missing default comes back as null and can be
    // noticed here. Having no declaration manager at all is not an error, which is why it is
    // tested again.
    if (declManager != nullptr && tr.defaultMaterial == nullptr && hxLib::commonService != nullptr) {
        hxLib::commonService->FatalError("_default material not found");
    }
    tr.debugGraphMaterial = declManager != nullptr ? declManager->FindMaterial("textures/common/debuggraph", true) : nullptr;
    R_PrecacheMaterialList("materials/precache.lst");
    // The second list is read for values from 2 up; a value of 1 is not enough. It comes in
    // addition to the first list, not in its place.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("com_makingBuild") > 1) {
        R_PrecacheMaterialList("precache/global/material.lst");
    }
    // The models are cleared after tr.defaultMaterial is set, since the first surface takes that
    // material when it is made. Clearing them earlier would leave it with the old pointer or null.
    tr.guiModel.Clear();
    tr.demoGuiModel.Clear();
}

// Turns console changes into renderer state. The gamma and special effect parts react to modified
// flags, so a call with nothing changed costs little, and a value set back to what it was still
// counts as a change if the flag was raised.
void R_CheckCvars() {
    if (imageManager != nullptr) imageManager->ApplyFilterCvars();
    // Either variable triggers the update and both flags are cleared, so changing the two between
    // calls leads to one R_SetColorMappings and not two.
    if (r_gamma.IsModified() || r_brightness.IsModified()) {
        r_gamma.ClearModified();
        r_brightness.ClearModified();
        R_SetColorMappings();
    }
    if (r_testSpecialEffect.IsModified()) {
        // The flag is cleared in both cases, also for zero. Otherwise the effect would be set or
        // cleared again on each call.
        r_testSpecialEffect.ClearModified();
        if (r_testSpecialEffect.IntegerValue() != 0) {
            tr.SetPostProcessEffect(r_testSpecialEffect.IntegerValue(), true);
            // One parameter is sent per change of the effect variable, with the index and value as
            // they stand at that moment. An effect stores POST_PROCESS_PARMS values, so the
            // indexes run from 0 to 11.
            tr.SetPostProcessParm(r_testSpecialEffect.IntegerValue(), r_testSpecialEffectParm.IntegerValue(),
                                  r_testSpecialEffectParmValue.FloatValue());
        } else {
            // Zero clears the effects as a group, so going from effect 1 to effect 2 without
            // passing through zero does not clear the first one here.
            tr.ClearPostProcessEffects();
        }
    }
}

namespace {
// Keeps the finished counts readable after tr.pc has been reset for the next frame.
hxFrontEndCounters lastFrameCounters;
}  // namespace

// The reference points at storage that lives as long as the program, but the next
// R_PerformanceCounters overwrites the contents. A caller that compares two frames has to copy
// them. Before the first call it holds the default counters.
const hxFrontEndCounters& R_LastFrameCounters() { return lastFrameCounters; }

// Closes the counting of one frame: it adds the allocation counts, shows what the switches ask
// for, saves the front end counters and sets both groups back. Run it once per frame after the
// work to be counted, as a second call would report freshly reset counters.
void R_PerformanceCounters() {
    int32_t allocations = 0;
    int32_t releases = 0;
    // The counts arrive through the two reference parameters. They have to be added before the
    // printing below, which shows them for r_showAlloc.
    R_TakeStaticAllocCounts(allocations, releases);
    tr.pc.c_alloc += allocations;
    tr.pc.c_free += releases;
    // These are references, not copies, so they show the sums just added. They also see the reset
    // at the end, so nothing may be printed through them after it.
    const hxFrontEndCounters& f = tr.pc;
    const hxBackEndCounters& b = backEnd.pc;
    hxCommon* common = hxLib::commonService;
    // Without the common service the output is skipped, but the saving and resetting at the end
    // still take place. Otherwise the counters would keep growing from frame to frame.
    if (common != nullptr) {
        // Computed in floating point so the printed lines can show a tenth of a megabyte: 5767168
        // bytes come out as 5.5.
        const float imageMB = imageManager != nullptr
                                  ? static_cast<float>(imageManager->TotalImageBytes()) / (1024.0f * 1024.0f)
                                  : 0.0f;
        if (game != nullptr && common->DebugHudActive()) {
            game->DebugHudSetInt("r_views", f.c_numViews);
            // Ordinary and shadow draws are counted apart by the back end and added for this
            // figure. The triangle figure likewise includes the shadows, which are then shown once
            // more by themselves.
            game->DebugHudSetInt("r_draws", b.c_drawElements + b.c_shadowElements);
            game->DebugHudSetInt("r_verts", b.c_drawVertexes);
            game->DebugHudSetInt("r_tris", R_FrameTriangles());
            game->DebugHudSetInt("r_shadowtris", b.c_shadowIndexes / 3);
            // The cast cuts the fraction off, so 12.9 megabytes show as 12.
            game->DebugHudSetInt("r_mbytes", static_cast<int>(imageMB));
            game->DebugHudSetInt("r_viewEnts", f.c_visibleViewEntities);
            game->DebugHudSetInt("r_shadowEnts", f.c_shadowViewEntities);
            game->DebugHudSetInt("r_viewLights", f.c_viewLights);
        }
        const int primitives = r_showPrimitives.IntegerValue();
        if (primitives == 1) {
            common->Printf("views:%i draws:%i tris:%i (shdw:%i) (vbo:%i) image:%5.1f MB\n", f.c_numViews,
                           b.c_drawElements + b.c_shadowElements, R_FrameTriangles(), b.c_shadowIndexes / 3,
                           b.c_indexBufferIndexes / 3, static_cast<double>(imageMB));
        } else if (primitives >= 2) {
            // In the pairs the first number is the total and the second is the total less the
            // c_drawRef counter. With 3000 drawn indexes and 600 of them in c_drawRefIndexes, the
            // triangle pair reads 1000/800.
            common->Printf("v:%i ds:%i t:%i/%i v:%i/%i st:%i sv:%i image:%5.1f MB\n", f.c_numViews, b.c_drawElements,
                           b.c_drawIndexes / 3, (b.c_drawIndexes - b.c_drawRefIndexes) / 3, b.c_drawVertexes,
                           b.c_drawVertexes - b.c_drawRefVertexes, b.c_shadowIndexes / 3, b.c_shadowVertexes,
                           static_cast<double>(imageMB));
        }
        if (r_showDynamic.BoolValue()) {
            common->Printf("callback:%i md5:%i dfrmVerts:%i dfrmTris:%i tangTris:%i guis:%i decals:%i\n",
                           f.c_entityDefCallbacks, f.c_generateMd5, f.c_deformedVerts, f.c_deformedIndexes / 3,
                           f.c_tangentIndexes / 3, f.c_guiSurfs, f.c_decals);
        }
        if (r_showCull.BoolValue()) {
            common->Printf("%i sin %i sclip  %i sout %i bin %i bout\n", f.c_sphereCullIn, f.c_sphereCullClip,
                           f.c_sphereCullOut, f.c_boxCullIn, f.c_boxCullOut);
        }
        if (r_showAlloc.BoolValue()) common->Printf("alloc:%i free:%i\n", f.c_alloc, f.c_free);
        if (r_showInteractions.BoolValue()) {
            common->Printf("createInteractions:%i createLightTris:%i createShadowVolumes:%i\n",
                           f.c_createInteractions, f.c_createLightTris, f.c_createShadowVolumes);
        }
        if (r_showDefs.BoolValue()) {
            common->Printf("viewEnts:%i  shadowEnts:%i  viewLghts:%i  pushes:%i  viewEff:%i  culledEff:%i\n",
                           f.c_visibleViewEntities, f.c_shadowViewEntities, f.c_viewLights, f.c_entityPushes,
                           f.c_viewEffects, f.c_culledEffects);
        }
        if (r_showUpdates.BoolValue()) {
            // Each group of three reads updates, references, definitions, in the same order for
            // entities, lights and effects.
            common->Printf("ents:%3i/%3i/%3i lights:%3i/%3i/%3i effects:%3i/%3i/%3i\n", f.c_entityUpdates,
                           f.c_entityReferences, f.c_entityDefs, f.c_lightUpdates, f.c_lightReferences, f.c_lightDefs,
                           f.c_effectUpdates, f.c_effectReferences, f.c_effectDefs);
        }
        if (r_showMemory.BoolValue()) {
            const hxFrameData* record = R_CurrentFrameDataRecord();
            int used = 0;
            // Walks the chain of blocks from the first up to the one now being allocated from.
            // That block is added before the loop stops, and blocks behind it are left out. With
            // 100 and 50 bytes used in the first two blocks and the second one current, the sum is
            // 150.
            for (const hxFrameMemoryBlock* block = record->memory; block != nullptr; block = block->next) {
                used += block->used;
                if (block == record->alloc) break;
            }
            // The first number is what this frame used, and the one in brackets is the high-water
            // mark kept in the record.
            common->Printf("frameData: %i (%i)\n", used, record->memoryHighwater);
        }
        if (r_showLightScale.BoolValue()) common->Printf("lightScale: %f\n", static_cast<double>(b.maxLightValue));
        if (r_showRenderTrace.BoolValue()) {
            common->Printf("Num render model polys trace tested: %d\n", b.c_traceTestedPolys);
        }
    }
    // The frame's own record and the saved copy both have to be filled before the reset below. The
    // record is used without a null test, so the frame data must exist by the time this function
    // is called.
    R_CurrentFrameDataRecord()->pc = tr.pc;
    lastFrameCounters = tr.pc;
    // Assigning a fresh object also resets counters added to the struct later, with no list to
    // maintain here. R_FrameTriangles starts again from zero after the back end line.
    tr.pc = hxFrontEndCounters{};
    backEnd.pc = hxBackEndCounters{};
}

// ---- the budget overlay ----

namespace {

// One row of the overlay. The fill of the bar is excess times scale, cut off at 1, so the
// reciprocal of scale is the excess at which the bar is full.
struct hxBudget {
    int excess;    // over the budget when above 0
    float scale;   // bar fill for one unit of excess
    const char* label;
    // This format and the next one are each given the excess as their single argument, so both
    // need exactly one %d.
    const char* valueFormat;
    const char* reportFormat;
};

// Indexed together with the budgets array in R_DrawBudgetOverlay, so the order and the number of
// entries have to match. Neighbouring rows need at least BAR_HEIGHT between them; the closest here
// are 50 apart.
constexpr float BUDGET_Y[4] = {50.0f, 150.0f, 200.0f, 250.0f};
constexpr float BUDGET_X = 532.0f;
constexpr float BAR_WIDTH = 100.0f;
constexpr float BAR_HEIGHT = 40.0f;
// An integer, so dividing a byte count by it drops the started megabyte.
constexpr int MEGABYTE = 1024 * 1024;

// An unknown or negative spec gets a limit so high that the texture row does not appear in
// practice. The result is also used as a divisor for the bar scale, so no case may return 0.
int TextureLimitMB(int machineSpec) {
    switch (machineSpec) {
        case 0: return 45;
        case 1: return 80;
        case 2: return 200;
        default: return 99999;
    }
}

const hxMaterial* ConsoleCharSheet() {
    if (declManager == nullptr) return nullptr;
    // The cast gives null when there is no console or it is of another type. That case and an
    // empty font name both fall back to the fixed sheet.
    const auto* local = dynamic_cast<hxConsoleLocal*>(console);
    return declManager->FindMaterial(local != nullptr && local->FontName()[0] != '\0' ? local->FontName()
                                                                                        : "fonts/english/bigchars");
}

// Draws one quad per character from left to right, eight units wide and sixteen high. There is no
// wrapping and no handling of line breaks, so callers pass one short line. The colour is the one
// last set on the model.
void DrawOverlayText(hxGuiModel& model, float x, float y, const char* text, const hxMaterial* sheet) {
    // The step in x sits in the loop header, so a skipped space still moves the position on.
    for (const char* s = text; *s != '\0'; s++, x += 8.0f) {
        // Going through the unsigned type keeps characters above 127 positive. A negative code
        // would pick a row outside the sheet.
        const int ch = static_cast<uint8_t>(*s);
        if (ch == ' ') continue;
        // The sheet is a grid of 16 by 16 cells, so the low four bits of the code pick the column
        // and the high four the row, and 0.0625 is one cell. For 'A', code 65, that is column 1
        // and row 4, which starts at 0.0625 across and 0.25 down.
        const float column = static_cast<float>(ch & 15) * 0.0625f;
        const float row = static_cast<float>(ch >> 4) * 0.0625f;
        model.DrawStretchPic(x, y, 8.0f, 16.0f, column, row, column + 0.0625f, row + 0.0625f, sheet);
    }
}

}  // namespace

// Adds the shadow indexes to the ordinary ones and divides once: 300000 and 60000 indexes make
// 120000 triangles. It reads the running back end counters, so it has to be asked before
// R_PerformanceCounters resets them.
int R_FrameTriangles() { return (backEnd.pc.c_drawIndexes + backEnd.pc.c_shadowIndexes) / 3; }

// Adds a red bar to the overlay model for each budget that is exceeded. Zero in com_Limits turns
// it off, other values draw, and 2 also copies a text report once. It needs this frame's counters,
// so a call after R_PerformanceCounters would find no triangles to report.
void R_DrawBudgetOverlay() {
    hxCVarSystem* cvars = hxLib::cvarService;
    if (cvars == nullptr) return;
    const int limits = cvars->GetCVarInteger("com_Limits");
    if (limits == 0) return;
    if (editorTools != nullptr && editorTools->IsToolActive(-1) != 0) return;

    const int textureLimit = TextureLimitMB(cvars->GetCVarInteger("com_machineSpec"));
    // Rounded down to whole megabytes, so 80.9 megabytes against a limit of 80 counts as an excess
    // of 0 and shows no row.
    const int imageMB = imageManager != nullptr ? imageManager->TotalImageBytes() / MEGABYTE : 0;
    const int soundMB = soundSystem != nullptr ? soundSystem->CachedSampleCount() / MEGABYTE : 0;
    // The game keeps this number under its debug display name. Without a game it is 0, which gives
    // an excess of -5 and hides the row.
    const int thinking = game != nullptr ? game->DebugHudGetInt("ai_thinkCount") : 0;
    // The scales set where each bar is full: 50000 triangles over, a quarter of the limit for
    // textures, 8 over for sounds and 5 over for AI. With a texture limit of 80 the scale is 0.05,
    // so 20 megabytes over fill the bar. The order has to follow BUDGET_Y.
    const hxBudget budgets[4] = {
        {R_FrameTriangles() - 100000, 0.00002f, "Scene Tris", "%d", "Scene Tris Over: %d\r\n"},
        {imageMB - textureLimit, 4.0f / static_cast<float>(textureLimit), "Textures", "%d megs",
         "Texture Memory Over: %d megs\r\n"},
        {soundMB - 32, 0.125f, "Sounds", "%d megs", "Sound Memory Over: %d megs\r\n"},
        {thinking - 5, 0.2f, "AI", "%d active", "Active AI Over: %d creatures\r\n"},
    };

    hxGuiModel& model = tr.overlayGuiModel;
    // A plain material for the bars, so that their look comes from the colour set on the model.
    const hxMaterial* white = declManager != nullptr ? declManager->FindMaterial("_white") : nullptr;
    const hxMaterial* sheet = ConsoleCharSheet();
    // Gathers one line for each row drawn. It is built whatever the mode is, but used just when
    // com_Limits is 2.
    hxStr report;
    for (int i = 0; i < 4; i++) {
        const hxBudget& b = budgets[i];
        // Being exactly on budget is not over it. The position comes from the index and not from a
        // running offset, so the other rows stay in place when one is left out.
        if (b.excess <= 0) continue;
        // The cut at 1 keeps the red part inside its background. With 25000 triangles over, the
        // fill is 0.5 and the bar 50 units long; with 200000 over it stops at 100.
        const float fill = std::min(static_cast<float>(b.excess) * b.scale, 1.0f);
        const float y = BUDGET_Y[i];
        // The colour applies to what is drawn after it, so each SetColor has to come directly
        // before its part. The background goes first, then the red bar, then the text, because
        // later pictures cover earlier ones.
        model.SetColor(0.0f, 0.0f, 0.0f, 0.5f);
        model.DrawStretchPic(BUDGET_X, y, BAR_WIDTH, BAR_HEIGHT, 0.0f, 0.0f, 1.0f, 1.0f, white);
        model.SetColor(1.0f, 0.0f, 0.0f, 0.75f);
        model.DrawStretchPic(BUDGET_X, y, BAR_WIDTH * fill, BAR_HEIGHT, 0.0f, 0.0f, 1.0f, 1.0f, white);
        model.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        // With characters 16 units high, the label takes the units from 4 to 20 and the value line
        // those from 20 to 36, so both fit into the bar's height of 40.
        DrawOverlayText(model, BUDGET_X, y + 4.0f, b.label, sheet);
        // The number shown is the amount over the budget, not the total in use.
        DrawOverlayText(model, BUDGET_X, y + 20.0f, FormatTemp(b.valueFormat, b.excess), sheet);
        report.AppendText(FormatTemp(b.reportFormat, b.excess));
    }
    // The mode was read once at the top, so the rows are still drawn in the frame that makes the
    // copy. Setting the variable to 1 afterwards keeps the overlay on and prevents another copy in
    // the next frame.
    if (limits == 2) {
        Sys_CopyToClipboard(report.Text());
        cvars->SetCVarInteger("com_Limits", 1);
    }
}
