// Image programs: the small nested expressions (heightmap, addnormals, add, scale, ...) that
// name an image in place of a plain file, their canonical text and the stale-output marker.
#pragma once

#include <cstdint>

class hxLexer;
class hxCmdArgs;

// Programs nested deeper than this fail; a hostile material text would otherwise use up the stack.
constexpr int MAX_IMAGE_PROGRAM_DEPTH = 32;

// Set by every operation keyword (and "cameraCubeMap"), cleared when a source is missing or older
// than programReferenceTime: the program-image writer only writes outputs that are stale.
extern bool programImageWriteMarker;
// File time of "ProgramImagesLog.txt"; -1 when none.
extern int programReferenceTime;

// Any output may be null; no pixels on return means failure. The pixels are the caller's
// (R_StaticRelease). depth is in/out: normal-map operations make it bump.
void R_RunImageProgram(const char* text, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                       int* depth);
// The canonical text of the program at the lexer's position; no file is read.
const char* R_ReadImageProgramText(hxLexer& src);
// The recursive evaluator; nesting is the current depth of programs.
bool R_EvalImageProgram(hxLexer& src, uint8_t** pixels, int* width, int* height, uint32_t* timestamp, int* depth,
                        int nesting = 0);

// "imageStats <lo> <hi>"
void ImageStatsCommand(const hxCmdArgs& args);
